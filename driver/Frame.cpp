/*
 * Resets the program's global state, builds the show and advances it one frame at a time. A step
 * runs the scene, then the post-processing if asked for, then the counters, all on globals that
 * StartShow must have set up first. StepFrameScene followed by EndFrameStep makes the same step
 * without the chain and leaves StepTimes alone.
 */
#include "Frame.h"

#include <chrono>

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/Random.h"
#include "../effects/Noise.h"
#include "../effects/PostProcess.h"
#include "../MirrorRaytracer/Scene.h"
#include "../show/Particles.h"
#include "../show/Scenes.h"
#include "../show/Show.h"

namespace {

TFrameStepTimes StepTimes;

using TStepClock = std::chrono::steady_clock;

double MillisecondsSince(TStepClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TStepClock::now() - start).count();
}

void ResetToProgramStart() {
  ResetRandom();
  ResetClock();
  ResetParticles();
  ResetEffectState();
  Controls = TControls{};
  TitleTextFade = 0.0f;
}

// Scenes enable exactly the objects they show; everything else stays as the
// last writer left it.
void DisableAllObjects() {
  for (TCube& cube : Cubes) cube.Enabled = false;
  for (TSphere& sphere : Spheres) sphere.Enabled = false;
}

bool DrawScene(const TFrameRequest& request) {
  DisableAllObjects();
  SetClock(request.TimeMs);
  if (request.Raytrace) return ShowFrame();
  ShowFrameWithoutRaytracing();
  return true;
}

void RunPostProcessing(const TFrameRequest& request) {
  if (request.NoiseSeed) SeedNoise(*request.NoiseSeed);
  PostProcessFrame();
}

}  // namespace

void StartShow() {
  ResetToProgramStart();
  InitScene(Spheres, Cubes, Camera);
  FillRandomVectors();
  SetDefaultTuningParams(Controls);
  PopulateScene();
}

bool StepFrame(const TFrameRequest& request) {
  const TStepClock::time_point sceneStart = TStepClock::now();
  // An incomplete picture does not cut the step short: the chain and the counters still run, and
  // the result is returned last.
  const bool complete = DrawScene(request);
  StepTimes.SceneMs = MillisecondsSince(sceneStart);
  const TStepClock::time_point postStart = TStepClock::now();
  if (request.PostProcess) RunPostProcessing(request);
  StepTimes.PostMs = request.PostProcess ? MillisecondsSince(postStart) : 0.0;
  EndFrameStep(request);
  return complete;
}

bool StepFrameScene(const TFrameRequest& request) { return DrawScene(request); }

void EndFrameStep(const TFrameRequest& request) {
  if (PatternIndex < TitleCardPattern && request.CountAsShown) ++ShowFrameCount;
  DumpTime += DumpStepMs;
}

TFrameStepTimes LastFrameStepTimes() { return StepTimes; }

int32_t LastShowFrame() {
  double dumpTime = 0.0;
  int32_t n = 0;
  // Repeats EndFrameStep's additions on a local clock, so it meets the same rounded times without
  // touching DumpTime. If the show ended at 40 ms, the times 0, 17, 33, 50 would give 3.
  while (ShowContinues(DumpTimeMs(dumpTime))) {
    dumpTime += DumpStepMs;
    ++n;
  }
  return n;
}
