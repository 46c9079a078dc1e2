// Running the show offline exactly as a dump run does: the same start-up, the
// same frame clock (1000/60 ms added per frame, rounded to whole milliseconds)
// and the same state evolution (every scene's placement, particles and random
// draws, ShowFrameCount), but without window or music. Frames that are not
// asked for skip the raytracing and the post-processing; every final frame
// that is asked for starts its post-processing from the same NoiseState, so it
// is reproducible on its own whatever range is rendered.
#pragma once

#include <cstdint>
#include <functional>

#include "../core/Random.h"
#include "../MirrorRaytracer/Scene.h"
#include "../core/Clock.h"
#include "../driver/Frame.h"
#include "../core/Controls.h"
#include "../effects/EffectBankA.h"
#include "../effects/EffectBankB.h"
#include "../core/FrameImages.h"
#include "../effects/PostProcess.h"
#include "../show/Particles.h"
#include "../show/Scenes.h"
#include "../show/Show.h"

enum class TRenderStage { Render, Final };

struct TOfflineRequest {
  int32_t From = 0;
  int32_t To = 0;
  int32_t Step = 1;
  TRenderStage Stage = TRenderStage::Final;
  uint32_t Seed = 12345;
};

// The title card pattern and after: frames there no longer count as shown.
constexpr int32_t OfflineTitlePattern = 18;

// The frame number of the last frame of a dump run: the first whose TimeMs
// has reached the end of the show.
inline int32_t LastShowFrame() {
  double dumpTime = 0.0;
  int32_t n = 0;
  while (ShowContinues(DumpTimeMs(dumpTime))) {
    dumpTime += DumpStepMs;
    ++n;
  }
  return n;
}

inline bool IsRequestedFrame(const TOfflineRequest& request, int32_t n) {
  return n >= request.From && n <= request.To && (n - request.From) % request.Step == 0;
}

// Everything back to program start, then the start-up steps of the show.
inline void StartShowOffline() {
  ResetRandom();
  ResetClock();
  ResetParticles();
  ResetEffectState();
  Controls = TControls{};
  TitleTextFade = 0.0f;
  PrepareShow();
}

// What to make of one frame: its raytraced picture, its final picture, both
// or neither (then only its scene logic runs).
struct TFrameWish {
  bool Render = false;
  bool Final = false;
};

// Replays the show from start-up through frame lastFrame (or the show's last
// frame). For every frame with a wish it calls deliver(n, stage, image) once
// per wished stage, the raytraced picture first; after every frame
// progress(n). deliver returning false stops the run, and ReplayShow then
// returns false.
inline bool ReplayShow(int32_t lastFrame, const std::function<TFrameWish(int32_t)>& wishFor, uint32_t seed,
                       const std::function<bool(int32_t, TRenderStage, const uint8_t*)>& deliver,
                       const std::function<void(int32_t)>& progress = {}) {
  StartShowOffline();
  DumpTime = 0.0;
  for (int32_t n = 0; n <= lastFrame; ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const TFrameWish wish = wishFor(n);
    DrawFrameScene(timeMs, wish.Render || wish.Final);
    if (wish.Render && !deliver(n, TRenderStage::Render, RenderBuffer)) return false;
    if (wish.Final) {
      EffectsInitialised = true;  // no clock seed: the fixed seed instead
      NoiseState = seed;
      PostProcessFrame();
      if (!deliver(n, TRenderStage::Final, Framebuffer)) return false;
    }
    if (PatternIndex < OfflineTitlePattern) ++ShowFrameCount;
    DumpTime += DumpStepMs;
    if (progress) progress(n);
    if (!ShowContinues(timeMs)) break;
  }
  return true;
}

// ReplayShow for the frames From, From + Step, ... up to To, in one stage.
inline bool RunShowOffline(const TOfflineRequest& request,
                           const std::function<bool(int32_t, const uint8_t*)>& deliver,
                           const std::function<void(int32_t)>& progress = {}) {
  const auto wishFor = [&](int32_t n) {
    TFrameWish wish;
    if (IsRequestedFrame(request, n)) (request.Stage == TRenderStage::Render ? wish.Render : wish.Final) = true;
    return wish;
  };
  const auto deliverImage = [&](int32_t n, TRenderStage, const uint8_t* image) { return deliver(n, image); };
  return ReplayShow(request.To, wishFor, request.Seed, deliverImage, progress);
}
