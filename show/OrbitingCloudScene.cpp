// Patterns 0 to 3: fifty spheres and 31 cubes of the population hang in a
// cloud around a pulsing light; from pattern 2 on each revolves on its own
// random axis and the sky brightens.
#include <algorithm>
#include <cmath>

#include "../core/Clock.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int LastCloudSphere = 50;
constexpr int LastCloudCube = 30;
constexpr int LastFlashingCube = 49;  // cubes 31 to 49 flash unseen

// Black until beat 32, then 8 brighter per beat; the bottom half as bright.
void SetCloudSky() {
  const int32_t v = std::max(0, (BeatIndex - 32) * 8);
  const auto w = static_cast<uint8_t>(std::min(v, 255));
  const auto half = static_cast<uint8_t>(v / 2);
  SetSceneView(MakeColour(half, half, half), MakeColour(w, w, w), MakeVector(0, 2, -8),
               MakeVector(0, 0, 0), 60.0f);
}

// The turn factor s grows with the song time once the cloud revolves.
float TurnFactor(double perMs, float speed) {
  if (PatternIndex <= 1) return 0.0f;
  return static_cast<float>(TimeMs / perMs * speed);
}

// The point p turned by s times the entry's Z (yaw) and Y (pitch), degrees.
TVector3 Revolve(TVector3 p, const TVector3& axis, float s) {
  return TurnPoint(p, s * axis.Z, s * axis.Y);
}

void PlaceCloudSpheres() {
  for (int i = 1; i <= LastCloudSphere; ++i) {
    const TVector3& axis = RandomVectors[i + 10];
    const float s = TurnFactor(30.0, axis.X);
    const TVector3 p = VecScale(RandomVectors[i], 5.0f);
    Spheres[i].Position = Revolve(p, axis, s);
    Spheres[i].Enabled = true;
  }
}

void PlaceCloudCubes() {
  for (int j = 0; j <= LastCloudCube; ++j) {
    const TVector3& axis = RandomVectors[j + 510];
    const float s = TurnFactor(10.0, axis.X);
    const TVector3 p = VecScale(RandomVectors[j + 50], 5.0f);
    Cubes[j].Position = Revolve(p, axis, s);
    Cubes[j].Enabled = true;
    Cubes[j].Size = 0.8f;
  }
}

// Sphere 0 circles the cloud; in patterns 0 and 1 it swells and reddens with
// every beat, later it stays full size and white.
void PlaceGlowingSphere() {
  const double t = TimeMs / 1000.0;
  TSphere& light = Spheres[0];
  light.Enabled = true;
  light.Position = MakeVector(static_cast<float>(5 * std::sin(t + BeatIndex)),
                              static_cast<float>(5 * std::cos(t + BeatIndex)),
                              static_cast<float>(3 * std::sin(t) - 2));
  if (PatternIndex < 2) {
    light.Radius = 2.5f * BeatPulse;
    const auto red = static_cast<uint8_t>(std::min(255, 128 + static_cast<int>(128.0 * BeatPulse)));
    const auto other = static_cast<uint8_t>(255.0 * BeatPulse);
    light.Colour = MakeColour(red, other, other);
  } else {
    light.Radius = 2.5f;
    light.Colour = MakeColour(255, 255, 255);
  }
}

// One of three interleaved groups glows per beat.
void FlashCubes() {
  for (int j = 0; j <= LastFlashingCube; ++j) {
    const bool glows = (j + 1 + BeatIndex) % 3 == 0;
    Cubes[j].Emissive = glows;
    Cubes[j].Emission = glows ? 10.0f : 0.0f;
  }
}

void PlaceOrbitingCloud() {
  SetCloudSky();
  PlaceCloudSpheres();
  PlaceCloudCubes();
  PlaceGlowingSphere();
  FlashCubes();
  // Out of focus at the start, sharp by beat 64.
  SetCameraFocus(Camera, 5.0f, 4.5f - BeatIndex * 0.0625f);
}

}  // namespace

void OrbitingCloudScene() {
  PlaceOrbitingCloud();
  RenderSceneFrame();
}
