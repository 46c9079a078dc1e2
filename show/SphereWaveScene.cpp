// Patterns 12 and 13: a close-up 11 by 11 sheet of white spheres turning
// about the view axis with a travelling wave that changes shape every half
// pattern.
#include <cmath>

#include "../core/Clock.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int WaveHalfWidth = 5;  // u, v = -5 to 5

// Wave height at grid point (u, v) in shape m, radians.
float WaveHeight(int m, int u, int v) {
  const double t = TimeMs / 800.0;
  switch (m) {
    case 0: return static_cast<float>(0.8 * std::sin(t + u + v));
    case 1: return static_cast<float>(0.8 * std::cos(t + 0.5 * u + v));
    case 2: return static_cast<float>(0.8 * std::sin(t + u + 0.5 * v));
    default: return static_cast<float>(0.8 * std::cos(t + 0.5 * u + 0.5 * v));
  }
}

void PlaceSphereWave() {
  SetSceneView(MakeColour(255, 255, 255), MakeColour(0, 0, 16), MakeVector(0, 0, -3.8f), MakeVector(0, 0, 0),
               60.0f);
  const int32_t m = SphereWaveVariant();
  const auto angle = static_cast<float>(TimeMs / 40.0);
  int k = 0;
  for (int v = -WaveHalfWidth; v <= WaveHalfWidth; ++v)
    for (int u = -WaveHalfWidth; u <= WaveHalfWidth; ++u) {
      TSphere& sphere = Spheres[k];
      sphere.Position = GridPosition(static_cast<float>(u), static_cast<float>(v), WaveHeight(m, u, v), angle);
      sphere.Enabled = true;
      sphere.Radius = 1.0f;
      sphere.Colour = MakeColour(255, 255, 255);
      sphere.Emissive = false;
      ++k;
    }
  SetCameraFocus(Camera, 3.0f, 2.0f);
}

}  // namespace

// 0 and 1 in the halves of pattern 12, 2 and 3 in those of pattern 13. Step
// 64, the last 27 ms of a pattern, already counts as the next half.
int32_t SphereWaveVariant() { return (2 * PatternIndex + StepInPattern / 32) % 4; }

void SphereWaveScene() {
  PlaceSphereWave();
  RenderSceneFrame();
}
