// Patterns 8 and 9: twenty twisting arms of white mirror spheres that shrink
// towards the tips.
#include <cmath>

#include "../core/Clock.h"
#include "Arms.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int SphereArmCount = 20;

void PlaceSphereArms() {
  // The camera circles an ellipse once every 10 pi seconds; at TimeMs 0 it stands at (0, 2, -12).
  const double t = TimeMs / 5000.0;
  SetSceneView(MakeColour(16, 32, 48), MakeColour(255, 255, 255),
               MakeVector(static_cast<float>(4 * std::sin(t)), static_cast<float>(2 * std::cos(t)), -12.0f),
               MakeVector(0, 0, 0), 60.0f);
  // Slots fill arm by arm from sphere 0, so SphereArmCount * ObjectsPerArm must stay within the
  // 251 created.
  int k = 0;
  for (int a = 1; a <= SphereArmCount; ++a)
    for (int b = 1; b <= ObjectsPerArm; ++b) {
      TSphere& sphere = Spheres[k];
      sphere.Position = ArmPosition(a, b, ArmTwist(b, 3000.0, 40.0));
      sphere.Enabled = true;
      // 1.9 at b = 1, then 0.1 less per sphere.
      sphere.Radius = static_cast<float>(2.0 - b / 10.0);
      sphere.Colour = MakeColour(255, 255, 255);
      // Needed because sphere 0 is created emissive and RingRoomScene leaves others glowing.
      sphere.Emissive = false;
      ++k;
    }
  SetCameraFocus(Camera, 5.0f, 0.2f);
}

}  // namespace

void SphereArmsScene() {
  PlaceSphereArms();
  RenderSceneFrame();
}
