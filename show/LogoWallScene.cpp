// Patterns 4 and 5: the logo built of mirror balls that swell and pulse, a
// sparkle running through them, before a wall of turning blue cubes.
#include <cmath>

#include "../assets/Assets.h"
#include "../core/Clock.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int LogoWidth = 15;
constexpr int LogoHeight = 7;

bool LogoPixelSet(int storedRow, int column) {
  return LogoBitmap[TgaPixelOffset + storedRow * LogoWidth + column] != 0;
}

// One ball per set pixel, stored rows first (the bitmap stores its bottom row
// first), columns left to right. Column 0 lies at x = +7, the left of the
// picture, as the camera looks along +z.
void PlaceLogoBalls() {
  const auto radius = static_cast<float>((BeatIndex - 64) / 80.0 + 0.75 + BeatPulse * 0.125);
  int k = 0;
  for (int r = 0; r < LogoHeight; ++r)
    for (int c = 0; c < LogoWidth; ++c) {
      if (!LogoPixelSet(r, c)) continue;
      TSphere& ball = Spheres[k];
      ball.Position = MakeVector(static_cast<float>(7 - c), static_cast<float>(r - 3), 0.0f);
      ball.Enabled = true;
      ball.Radius = radius;
      // The sparkle moves one ball down the list every step.
      const bool sparkles = (k + StepInPattern) % 16 == 0;
      ball.Emissive = sparkles;
      ball.Colour = sparkles ? MakeColour(255, 255, 255) : MakeColour(255, 255, 240);
      ball.Emission = 1.0f;
      ++k;
    }
}

// 5 rows of 7 overlapping cubes 2 units behind the logo, tilted 10 degrees per
// row and column and all turning one degree every 30 ms.
void PlaceCubeWall() {
  const float g = static_cast<float>(TimeMs / 30.0);
  int k = 0;
  for (int a = -2; a <= 2; ++a)
    for (int b = -3; b <= 3; ++b) {
      TCube& cube = Cubes[k];
      cube.Position = MakeVector(3.0f * b, 3.0f * a, 2.0f);
      cube.Enabled = true;
      cube.Size = 4.0f;
      cube.Emissive = false;
      cube.Colour = MakeColour(128, 128, 255);
      SetCubeRotation(Cubes, k, 10.0f * b + g, 10.0f * a + g, 0.0f);
      ++k;
    }
}

void PlaceLogoWall() {
  const double t = TimeMs / 5000.0;
  SetSceneView(MakeColour(255, 255, 255), MakeColour(0, 0, 0),
               MakeVector(static_cast<float>(3 * std::sin(t)), static_cast<float>(2 * std::cos(t)), -9.0f),
               MakeVector(0, 0, 0), 60.0f);
  PlaceLogoBalls();
  PlaceCubeWall();
  SetCameraFocus(Camera, 9.7f, 1.0f);
}

}  // namespace

void LogoWallScene() {
  PlaceLogoWall();
  RenderSceneFrame();
}
