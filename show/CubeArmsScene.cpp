// Patterns 10 and 11: ten twisting arms of turning white cubes with glowing
// tips.
#include <cmath>

#include "../core/Clock.h"
#include "Arms.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int CubeArmCount = 10;

void PlaceCubeArms() {
  const double t = TimeMs / 5000.0;
  SetSceneView(MakeColour(16, 32, 64), MakeColour(255, 255, 255),
               MakeVector(static_cast<float>(4 * std::sin(t)), static_cast<float>(2 * std::cos(t)), -14.0f),
               MakeVector(0, 0, 0), 45.0f);
  int k = 0;
  for (int a = 1; a <= CubeArmCount; ++a)
    for (int b = 1; b <= ObjectsPerArm; ++b) {
      TCube& cube = Cubes[k];
      cube.Position = ArmPosition(a, b, ArmTwist(b, 4000.0, 20.0));
      cube.Enabled = true;
      cube.Size = static_cast<float>(2.5 - b / 8.0);
      cube.Colour = MakeColour(255, 255, 255);
      cube.Emissive = b == ObjectsPerArm;
      cube.Emission = 100.0f;
      SetCubeRotation(Cubes, k, 10.0f * b, 10.0f * b, 0.0f);
      ++k;
    }
  // A blur strength of 0 switches the depth-of-field pass off.
  SetCameraFocus(Camera, 11.0f, 0.0f);
}

}  // namespace

void CubeArmsScene() {
  PlaceCubeArms();
  RenderSceneFrame();
}
