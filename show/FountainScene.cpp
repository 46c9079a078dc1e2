// Patterns 16 and 17: a glowing ball racing along a looping path on a squashed
// ellipsoid, shedding five mirror-ball particles every frame, before a huge
// grey cube.
#include "../core/Clock.h"
#include "../core/Random.h"
#include "Particles.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int SpawnsPerFrame = 5;
constexpr int32_t ParticleLife = 40;
constexpr int32_t PastelPattern = 17;  // random pastel particles; grey before

// The ball's path closes every 3.96 s: the direction of RandomVectors entry 0
// turned by twice as much yaw as pitch, scaled to 6 and stretched to semi-axes
// 9, 3 and 6.
TVector3 BallPosition() {
  const auto g = static_cast<float>(TimeMs / 11.0);
  const TVector3 e = TurnPoint(RandomVectors[0], 2.0f * g, g);
  TVector3 w = VecScale(VecNormalize(e), 6.0f);
  w.Y = w.Y * 0.5f;
  w.X = w.X * 1.5f;
  return w;
}

void PlaceBall(TVector3 position) {
  TSphere& ball = Spheres[0];
  ball.Position = position;
  ball.Enabled = true;
  ball.Radius = 2.0f;
  ball.Colour = MakeColour(255, 255, 255);
  ball.Emissive = true;
  ball.Emission = 10.0f;
}

// Sideways and in depth by less than half a unit, downwards by up to 2.475
// units per 500 ms. Three separate draws in this order.
TVector3 RandomParticleVelocity() {
  const auto x = static_cast<float>(Random(100) / 100.0 - 0.5);
  const auto y = static_cast<float>(-Random(100) / 40.0);
  const auto z = static_cast<float>(Random(100) / 100.0 - 0.5);
  return MakeVector(x, y, z);
}

// Pattern 16: one grey level drawn first, then the velocity (four draws).
// Pattern 17: the velocity, then each channel its own (six draws).
void SpawnBallParticle(TVector3 start) {
  if (PatternIndex == PastelPattern) {
    const TVector3 velocity = RandomParticleVelocity();
    const auto red = static_cast<float>(160 + Random(96));
    const auto green = static_cast<float>(160 + Random(96));
    const auto blue = static_cast<float>(160 + Random(96));
    SpawnParticle(ParticleLife, TimeMs, start, velocity, red, green, blue);
  } else {
    const int32_t q = Random(56);
    const TVector3 velocity = RandomParticleVelocity();
    const auto grey = static_cast<float>(200 + q);
    SpawnParticle(ParticleLife, TimeMs, start, velocity, grey, grey, grey);
  }
}

void PlaceBackgroundCube() {
  TCube& cube = Cubes[0];
  cube.Position = MakeVector(0, 0, 80);
  cube.Enabled = true;
  cube.Size = 120.0f;
  cube.Colour = MakeColour(128, 128, 128);
  SetCubeRotation(Cubes, 0, 10.0f, 10.0f, 10.0f);
  cube.Emissive = false;
}

void PlaceFountain() {
  SetSceneView(MakeColour(210, 195, 195), MakeColour(64, 52, 52), MakeVector(0, -2, -12), MakeVector(0, -2, 0),
               50.0f);
  const TVector3 ball = BallPosition();
  PlaceBall(ball);
  for (int n = 0; n < SpawnsPerFrame; ++n) SpawnBallParticle(ball);
  AgeParticles();
  EmitParticleSpheres(1, TimeMs);  // sphere 0 is the ball
  PlaceBackgroundCube();
  SetCameraFocus(Camera, 8.0f, 0.2f);
}

}  // namespace

void FountainScene() {
  PlaceFountain();
  RenderSceneFrame();
}
