// The particle list: a fixed pool of short-lived particles that fly in straight
// lines from where they were born, shrink and vanish. Each live particle is
// drawn as one sphere of the scene.
#pragma once

#include <cstdint>

#include "../MirrorRaytracer/Vector.h"

struct TParticle {
  TVector3 Start;     // position at birth
  TVector3 Velocity;  // displacement per 500 ms of song time
  float Tint[3];      // red, green, blue as 0..255, kept as floats until drawn
  int32_t Life;       // frames left to live
  int32_t BirthTime;  // TimeMs at the spawn
};

constexpr int ParticleCapacity = 251;

// The live particles are exactly slots 0 .. ParticleCount - 1, in no
// particular order.
extern TParticle Particles[ParticleCapacity];
extern int32_t ParticleCount;

// Appends a particle. With all slots live the particle is refused and false
// returned (the show never fills the pool).
bool SpawnParticle(int32_t life, int32_t birthTime, TVector3 start, TVector3 velocity, float tintRed,
                   float tintGreen, float tintBlue);

// Fills slot i with the last live particle. With fewer than two live
// particles the list simply becomes empty.
void RemoveParticle(int32_t i);

// One frame older: every live particle's Life counts down by one, and those
// that reach 0 are removed.
void AgeParticles();

// Writes one sphere per live particle, from sphere firstSphere upward: at its
// start plus velocity times its age, shrinking from radius 1.5 as its life
// runs out, in its tint, not emissive.
void EmitParticleSpheres(int32_t firstSphere, int32_t timeMs);

// Empties the pool and clears every slot (for tests and tools that replay the
// show from its start).
void ResetParticles();
