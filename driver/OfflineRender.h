// Running the show offline exactly as a dump run does: the same start-up, the
// same frame clock (1000/60 ms added per frame, rounded to whole milliseconds)
// and the same state evolution (every scene's placement, particles and random
// draws, ShowFrameCount), but without window or music. Frames that are not
// asked for skip the raytracing and the post-processing; every final frame
// that is asked for starts its post-processing from the given seed, so it is
// reproducible on its own whatever range is rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "../core/Clock.h"
#include "../core/FrameImages.h"
#include "Frame.h"

enum class TRenderStage { Render, Final };

struct TOfflineRequest {
  int32_t From = 0;
  int32_t To = 0;
  int32_t Step = 1;
  TRenderStage Stage = TRenderStage::Final;
  uint32_t Seed = 12345;
};

inline bool IsRequestedFrame(const TOfflineRequest& request, int32_t n) {
  return n >= request.From && n <= request.To && (n - request.From) % request.Step == 0;
}

// What to make of one frame: its raytraced picture, its final picture, both
// or neither (then only its scene logic runs). The final picture's chain
// starts from NoiseSeed when one is given, else from where the noise stands.
struct TFrameWish {
  bool Render = false;
  bool Final = false;
  std::optional<uint32_t> NoiseSeed;

  bool WantsPictures() const { return Render || Final; }
};

// The frame step that makes what the wish asks for at TimeMs timeMs: the
// scene raytraced for either picture, the chain only for the final one.
inline TFrameRequest FrameRequestFor(int32_t timeMs, const TFrameWish& wish) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.Raytrace = wish.WantsPictures();
  frame.PostProcess = wish.Final;
  frame.NoiseSeed = wish.NoiseSeed;
  return frame;
}

// How a replay ended: every frame done, stopped by a delivery, a frame the
// renderer could not complete (WorkerFailedMessage), or, in the overlapped
// replay, no thread to finish the frames on (FinisherFailedMessage).
enum class TReplayEnd { Finished, Stopped, WorkerFailed, FinisherFailed };

// The walk of every replay: the show from start-up, then frame n = 0, 1, ...
// through lastFrame (or the show's last frame) on the dump clock, each made
// by frameStep(n, wish, request), which answers Finished to go on or how the
// replay ended.
template <typename TFrameStep>
TReplayEnd WalkShow(int32_t lastFrame, const std::function<TFrameWish(int32_t)>& wishFor, TFrameStep&& frameStep) {
  StartShow();
  for (int32_t n = 0; n <= lastFrame; ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const TFrameWish wish = wishFor(n);
    const TReplayEnd end = frameStep(n, wish, FrameRequestFor(timeMs, wish));
    if (end != TReplayEnd::Finished) return end;
    if (!ShowContinues(timeMs)) break;
  }
  return TReplayEnd::Finished;
}

// Replays the show from start-up through frame lastFrame (or the show's last
// frame). For every frame with a wish it calls deliver(n, stage, image) once
// per wished stage, the raytraced picture first; after every frame
// progress(n). deliver returning false stops the run.
inline TReplayEnd ReplayShow(int32_t lastFrame, const std::function<TFrameWish(int32_t)>& wishFor,
                       const std::function<bool(int32_t, TRenderStage, const uint8_t*)>& deliver,
                       const std::function<void(int32_t)>& progress = {}) {
  return WalkShow(lastFrame, wishFor, [&](int32_t n, const TFrameWish& wish, const TFrameRequest& frame) {
    if (!StepFrame(frame)) return TReplayEnd::WorkerFailed;
    if (wish.Render && !deliver(n, TRenderStage::Render, RenderBuffer)) return TReplayEnd::Stopped;
    if (wish.Final && !deliver(n, TRenderStage::Final, Framebuffer)) return TReplayEnd::Stopped;
    if (progress) progress(n);
    return TReplayEnd::Finished;
  });
}

// What the request wishes of each frame: the frames From, From + Step, ...
// up to To, in its one stage, a final picture from its seed.
inline std::function<TFrameWish(int32_t)> OfflineWishes(const TOfflineRequest& request) {
  return [request](int32_t n) {
    TFrameWish wish;
    if (!IsRequestedFrame(request, n)) return wish;
    (request.Stage == TRenderStage::Render ? wish.Render : wish.Final) = true;
    if (wish.Final) wish.NoiseSeed = request.Seed;
    return wish;
  };
}

// ReplayShow for the frames From, From + Step, ... up to To, in one stage.
inline TReplayEnd RunShowOffline(const TOfflineRequest& request,
                           const std::function<bool(int32_t, const uint8_t*)>& deliver,
                           const std::function<void(int32_t)>& progress = {}) {
  const auto deliverImage = [&](int32_t n, TRenderStage, const uint8_t* image) { return deliver(n, image); };
  return ReplayShow(request.To, OfflineWishes(request), deliverImage, progress);
}
