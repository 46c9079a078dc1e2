// The show timeline: one scene per frame, chosen by the music pattern, and the
// pieces every raytraced scene shares.
#include <cmath>

#include "../core/Clock.h"
#include "../core/FrameImages.h"
#include "../MirrorRaytracer/Renderer.h"
#include "SceneTable.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;

bool RaytracingEnabled = true;
bool FrameComplete = true;  // the last RenderScene call finished its picture

float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

}  // namespace

// One separate condition per scene, its range of patterns: the ranges of the
// table follow each other without a gap, so exactly one holds for any
// non-negative pattern.
bool ShowFrame() {
  FrameComplete = true;
  const int32_t p = PatternIndex;
  for (const TScene& scene : SceneTable)
    if (p >= scene.FirstPattern && p <= scene.LastPattern) scene.Run();
  return FrameComplete;
}

void ShowFrameWithoutRaytracing() {
  RaytracingEnabled = false;
  ShowFrame();
  RaytracingEnabled = true;
}

void SetSceneView(TRGB skyBottom, TRGB skyTop, TVector3 cameraPosition, TVector3 cameraTarget,
                  float fieldOfView) {
  SetSkyColours(skyBottom.R, skyBottom.G, skyBottom.B, skyTop.R, skyTop.G, skyTop.B);
  InitCamera(Camera, cameraPosition, cameraTarget, MakeVector(0, 1, 0), fieldOfView);
}

void RenderSceneFrame() {
  if (RaytracingEnabled) FrameComplete = RenderScene(RenderBuffer, Spheres, Cubes, Camera);
}

// About Y by yaw, then about X by pitch. The radian angles, the four sines and
// cosines and the four products of them are each held as 32-bit floats before
// the sums are formed.
TVector3 TurnPoint(TVector3 p, float yaw, float pitch) {
  const float yawRadians = static_cast<float>(yaw * DegreesToRadians);
  const float pitchRadians = static_cast<float>(pitch * DegreesToRadians);
  const float sy = Sin(yawRadians), cy = Cos(yawRadians);
  const float sp = Sin(pitchRadians), cp = Cos(pitchRadians);
  const float spsy = sp * sy, spcy = sp * cy, cpsy = cp * sy, cpcy = cp * cy;
  const double x = p.X, y = p.Y, z = p.Z;
  return MakeVector(static_cast<float>(cy * x + sy * z),
                    static_cast<float>(spsy * x + cp * y - spcy * z),
                    static_cast<float>(-cpsy * x + sp * y + cpcy * z));
}

// Turning (x0, h, y0) about Y leaves h in the second component; the grid
// wants it as depth, so the last two components change places.
TVector3 GridPosition(float x0, float y0, float h, float angle) {
  const TVector3 turned = TurnPoint(MakeVector(x0, h, y0), angle, 0.0f);
  return MakeVector(turned.X, turned.Z, turned.Y);
}
