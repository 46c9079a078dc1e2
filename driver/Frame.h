// Start-up and the one frame step of the show. The live loop, the offline
// renderer, the capture tool, the benchmarks and the tests all call these, so
// they cannot drift apart; the live loop adds only what needs a platform (the
// music clock, presenting, the title, the events).
#pragma once

#include <cstdint>
#include <optional>

#include "../core/Clock.h"

// Everything back to program start (the random generator, the clock values
// and frame counters, the particles, the effects' generator, the controls and
// the title fade), then the start-up steps that build the show: the empty
// scene with its defaults, the random vector table, the tuning defaults and
// the opening population. Their order fixes which random numbers each
// receives.
void StartShow();

// What one frame step makes.
struct TFrameRequest {
  int32_t TimeMs = 0;
  // False: the scene still does all its work (placement, particles, random
  // draws) but RenderScene, so later frames see the same state.
  bool Raytrace = true;
  bool PostProcess = true;   // the post-processing chain into Framebuffer
  bool CountAsShown = true;  // false while the music is paused
  // A fixed seed for the effects' generator just before the chain, so that
  // an offline frame is reproducible on its own; none: the noise runs on.
  std::optional<uint32_t> NoiseSeed;
};

// One frame: every object disabled, the clock set from TimeMs, the scene for
// its pattern into RenderBuffer, the post-processing chain into Framebuffer;
// then the frame counted as shown (before the title card) and the dump clock
// advanced by 1/60 s. False when the renderer could not create its worker
// threads: the picture is incomplete.
bool StepFrame(const TFrameRequest& request);

// StepFrame without its post-processing, in its two parts, for a caller that
// runs the chain itself on a kept copy of the frame (the overlapped offline
// replay): the scene into RenderBuffer (false as for StepFrame), then the
// frame counted as shown and the dump clock advanced.
bool StepFrameScene(const TFrameRequest& request);
void EndFrameStep(const TFrameRequest& request);

// Wall-clock milliseconds of the last StepFrame's scene stage (raytracing
// included) and of its post-processing chain; for the benchmarks.
struct TFrameStepTimes {
  double SceneMs = 0.0;
  double PostMs = 0.0;
};
TFrameStepTimes LastFrameStepTimes();

// The number of the last frame of a dump run: the first whose TimeMs has
// reached the end of the show.
int32_t LastShowFrame();

// The line printed when a frame could not be completed.
constexpr const char* WorkerFailedMessage = "Could not create a render worker thread";
