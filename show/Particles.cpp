/*
 * Keeps the live particles packed at the front of one fixed array and turns them into scene
 * spheres. Drawing does not step positions but computes them afresh from start, velocity and birth
 * time. Life is counted in frames instead, and sets only the radius and the moment of removal.
 */
#include "Particles.h"

#include <cmath>

#include "../MirrorRaytracer/Scene.h"

TParticle Particles[ParticleCapacity];
int32_t ParticleCount = 0;

namespace {

constexpr double MovementPeriodMs = 500.0;
constexpr float FullLife = 40.0f;
constexpr float FullRadius = 1.5f;

// Nearly full size while young, shrinking ever faster as Life runs out.
float ParticleRadius(int32_t life) {
  // Life 40 gives 1.5, 20 gives 1.125 and 4 gives 0.285. Squaring drops the sign, so a Life above
  // 40 also gives less than full size.
  float s = life / FullLife;
  s = 1.0f - s;
  s = s * s;
  s = 1.0f - s;
  return FullRadius * s;
}

// Truncated toward zero, low 8 bits.
uint8_t TintByte(float tint) { return static_cast<uint8_t>(static_cast<int32_t>(std::trunc(tint)) & 0xFF); }

}  // namespace

bool SpawnParticle(int32_t life, int32_t birthTime, TVector3 start, TVector3 velocity, float tintRed,
                   float tintGreen, float tintBlue) {
  if (ParticleCount >= ParticleCapacity) return false;
  Particles[ParticleCount] = TParticle{start, velocity, {tintRed, tintGreen, tintBlue}, life, birthTime};
  ++ParticleCount;
  return true;
}

void RemoveParticle(int32_t i) {
  if (ParticleCount < 2) {
    ParticleCount = 0;
    return;
  }
  // If i is the last live slot this copies it onto itself, and the lower count alone removes it.
  Particles[i] = Particles[ParticleCount - 1];
  --ParticleCount;
}

// Downward, so the particle moved into slot i comes from a slot already aged.
void AgeParticles() {
  for (int32_t i = ParticleCount - 1; i >= 0; --i) {
    --Particles[i].Life;
    if (Particles[i].Life < 1) RemoveParticle(i);
  }
}

void EmitParticleSpheres(int32_t firstSphere, int32_t timeMs) {
  for (int32_t j = 0; j < ParticleCount; ++j) {
    const TParticle& particle = Particles[j];
    TSphere& sphere = Spheres[firstSphere + j];
    // Age is in movement periods: 250 ms after birth it is 0.5, so half the velocity is added.
    const auto age = static_cast<float>((timeMs - particle.BirthTime) / MovementPeriodMs);
    const TVector3& s = particle.Start;
    const TVector3& v = particle.Velocity;
    sphere.Position = MakeVector(static_cast<float>(s.X + static_cast<double>(age) * v.X),
                                 static_cast<float>(s.Y + static_cast<double>(age) * v.Y),
                                 static_cast<float>(s.Z + static_cast<double>(age) * v.Z));
    sphere.Radius = ParticleRadius(particle.Life);
    sphere.Colour = MakeColour(TintByte(particle.Tint[0]), TintByte(particle.Tint[1]), TintByte(particle.Tint[2]));
    // Spheres beyond the last live particle are not touched here.
    sphere.Emissive = false;
    sphere.Enabled = true;
  }
}

void ResetParticles() {
  for (TParticle& particle : Particles) particle = TParticle{};
  ParticleCount = 0;
}
