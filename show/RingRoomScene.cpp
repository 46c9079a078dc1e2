// Patterns 6 and 7: twenty spheres circling on a rolling ring inside a room of
// four large grey cubes; a group of five glows and moves on every 8 steps.
#include <cmath>
#include <numbers>

#include "../core/Clock.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int RingSize = 20;
constexpr double Pi = std::numbers::pi;

// Floor, ceiling, left and right wall; inner faces at y = -3, y = 3, x = -9
// and x = 9. The room is open towards the camera and behind.
constexpr TVector3 RoomCubePositions[4] = {{0, -18, 0}, {0, 18, 0}, {-24, 0, 0}, {24, 0, 0}};

// The ring turns once every 2 pi seconds; its double wave jumps by one radian
// with every beat pair.
void PlaceRing() {
  const double t = TimeMs / 1000.0;
  const int32_t glowingGroup = (StepInPattern / 8) % 4;
  for (int i = 1; i <= RingSize; ++i) {
    TSphere& sphere = Spheres[i];
    const double phi = i * 18 * Pi / 180 + t;
    const double wave = i * 36 * Pi / 180 + t + BeatPairIndex;
    sphere.Position = MakeVector(static_cast<float>(6 * std::sin(phi)), static_cast<float>(2 * std::sin(wave)),
                                 static_cast<float>(6 * std::cos(phi)));
    sphere.Enabled = true;
    sphere.Radius = 1.0f;
    sphere.Colour = MakeColour(225, 225, 255);
    if (i % 4 == glowingGroup) {
      sphere.Colour = MakeColour(255, 255, 255);
      sphere.Emissive = true;
      sphere.Emission = static_cast<float>(1 + 100.0 * BeatPulse);
    } else {
      sphere.Emissive = false;
    }
  }
}

void PlaceRoom() {
  for (int k = 0; k < 4; ++k) {
    TCube& cube = Cubes[k];
    cube.Position = RoomCubePositions[k];
    cube.Enabled = true;
    cube.Size = 30.0f;
    cube.Colour = MakeColour(128, 128, 128);
    SetCubeRotation(Cubes, k, 0.0f, 0.0f, 0.0f);
    cube.Emissive = false;
  }
}

void PlaceRingRoom() {
  const double t = TimeMs / 5000.0;
  SetSceneView(MakeColour(255, 255, 255), MakeColour(64, 64, 128),
               MakeVector(static_cast<float>(4 * std::sin(t)), static_cast<float>(2 * std::cos(t)), -8.0f),
               MakeVector(0, -2, 0), 90.0f);
  PlaceRing();
  PlaceRoom();
  SetCameraFocus(Camera, 4.0f, 0.5f);
}

}  // namespace

void RingRoomScene() {
  PlaceRingRoom();
  RenderSceneFrame();
}
