#include "Frame.h"

#include "../MirrorRaytracer/Scene.h"
#include "../effects/PostProcess.h"
#include "../show/Scenes.h"
#include "../show/Show.h"
#include "../core/Clock.h"
#include "../core/Controls.h"

void PrepareShow() {
  InitScene(Spheres, Cubes, Camera);
  FillRandomVectors();
  SetDefaultTuningParams(Controls);
  PopulateScene();
}

namespace {

// Scenes enable exactly the objects they show; everything else stays as the
// last writer left it.
void DisableAllObjects() {
  for (TCube& cube : Cubes) cube.Enabled = false;
  for (TSphere& sphere : Spheres) sphere.Enabled = false;
}

}  // namespace

void DrawFrameScene(int32_t timeMs, bool raytrace) {
  DisableAllObjects();
  SetClock(timeMs);
  if (raytrace)
    ShowFrame();
  else
    ShowFrameWithoutRaytracing();
}

void DrawFrame(int32_t timeMs) {
  DrawFrameScene(timeMs);
  PostProcessFrame();
}
