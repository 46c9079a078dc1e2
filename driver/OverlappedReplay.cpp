// The replay's main thread draws frame after frame; each drawn frame is kept
// (its picture copied, with what the chain reads of the clock) and handed to
// the finishing thread, which post-processes, delivers and reports it while
// the next one is drawn. Two kept frames take turns: one being finished, the
// other being filled, and a frame is handed over only once the finisher is
// done with the one before.
#include "OverlappedReplay.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "../core/Clock.h"
#include "../core/FrameImages.h"
#include "../effects/Noise.h"
#include "../effects/PostProcess.h"
#include "../MirrorRaytracer/Thread.h"

namespace {

struct TKeptWork {
  int32_t Frame = 0;
  TFrameWish Wish;
  std::vector<uint8_t> Image = std::vector<uint8_t>(FrameBytes);
  TKeptFrame Kept;  // Kept.Rendered is Image
};

struct TFinisher {
  const std::function<bool(int32_t, TRenderStage, const uint8_t*)>& Deliver;
  const std::function<void(int32_t)>& Progress;
  std::mutex Lock;  // the fields below
  std::condition_variable Changed;
  TKeptWork* Waiting = nullptr;  // handed over, not yet taken
  bool Busy = false;             // finishing a frame
  bool Stopped = false;          // a delivery said stop
  bool Closing = false;          // no frame will come
};

// The chain and the deliveries of one kept frame; false when a delivery says
// stop.
bool FinishFrame(TFinisher& finisher, const TKeptWork& work) {
  if (work.Wish.Render && !finisher.Deliver(work.Frame, TRenderStage::Render, work.Image.data())) return false;
  if (work.Wish.Final) {
    if (work.Wish.NoiseSeed) SeedNoise(*work.Wish.NoiseSeed);
    PostProcessKeptFrame(work.Kept);
    if (!finisher.Deliver(work.Frame, TRenderStage::Final, Framebuffer)) return false;
  }
  if (finisher.Progress) finisher.Progress(work.Frame);
  return true;
}

// The finishing thread: takes the frames handed over until the replay
// closes, and none after a delivery said stop.
void RunFinisher(TFinisher& finisher) {
  for (;;) {
    TKeptWork* work = nullptr;
    {
      std::unique_lock<std::mutex> lock(finisher.Lock);
      finisher.Changed.wait(lock, [&] { return finisher.Waiting || finisher.Closing; });
      if (!finisher.Waiting) return;
      work = finisher.Waiting;
      finisher.Waiting = nullptr;
      finisher.Busy = true;
    }
    const bool goOn = FinishFrame(finisher, *work);
    {
      std::lock_guard<std::mutex> lock(finisher.Lock);
      finisher.Busy = false;
      finisher.Stopped = !goOn;
    }
    finisher.Changed.notify_all();
    if (!goOn) return;
  }
}

// The finishing thread as one of the program's own threads, which report a
// refusal of the system instead of throwing as std::thread does. The chain
// needs far less stack than a render worker.
class TFinishingThread : public TThread {
 public:
  explicit TFinishingThread(TFinisher& finisher) : TThread(1024 * 1024), Finisher(finisher) {}
  ~TFinishingThread() override { WaitFor(); }

 protected:
  void Execute() override { RunFinisher(Finisher); }

 private:
  TFinisher& Finisher;
};

// Waits until the finisher is done with what it was given; false when a
// delivery said stop.
bool WaitUntilIdle(TFinisher& finisher, std::unique_lock<std::mutex>& lock) {
  finisher.Changed.wait(lock, [&] { return finisher.Stopped || (!finisher.Busy && !finisher.Waiting); });
  return !finisher.Stopped;
}

// Hands the frame over once the finisher is free; false when a delivery said
// stop. A frame without pictures is not worth waking the finisher for: once
// it is free, its progress is reported here.
bool HandOver(TFinisher& finisher, TKeptWork& work) {
  const bool pictures = work.Wish.WantsPictures();
  {
    std::unique_lock<std::mutex> lock(finisher.Lock);
    if (!WaitUntilIdle(finisher, lock)) return false;
    if (pictures) finisher.Waiting = &work;
  }
  if (pictures)
    finisher.Changed.notify_all();
  else if (finisher.Progress)
    finisher.Progress(work.Frame);
  return true;
}

// The frame just drawn, kept: its picture and the clock values the chain
// reads, taken before the frame step counts it.
void KeepFrame(TKeptWork& work, int32_t n, const TFrameWish& wish) {
  work.Frame = n;
  work.Wish = wish;
  if (!wish.WantsPictures()) return;
  std::copy(RenderBuffer, RenderBuffer + FrameBytes, work.Image.begin());
  work.Kept = TKeptFrame{work.Image.data(), PatternIndex, TitleTextFade, ShowFrameCount};
}

}  // namespace

TReplayEnd ReplayShowOverlapped(int32_t lastFrame, const std::function<TFrameWish(int32_t)>& wishFor,
                                const std::function<bool(int32_t, TRenderStage, const uint8_t*)>& deliver,
                                const std::function<void(int32_t)>& progress) {
  TFinisher finisher{deliver, progress, {}, {}, nullptr, false, false, false};
  TFinishingThread finishing(finisher);
  if (!finishing.Start()) return TReplayEnd::FinisherFailed;
  TKeptWork works[2];
  int turn = 0;
  // The frame's chain runs on the finisher.
  const TReplayEnd end = WalkShow(lastFrame, wishFor, [&](int32_t n, const TFrameWish& wish, const TFrameRequest& frame) {
    if (!StepFrameScene(frame)) return TReplayEnd::WorkerFailed;
    TKeptWork& work = works[turn];
    turn ^= 1;
    KeepFrame(work, n, wish);
    EndFrameStep(frame);
    return HandOver(finisher, work) ? TReplayEnd::Finished : TReplayEnd::Stopped;
  });
  bool stopped;
  {
    std::unique_lock<std::mutex> lock(finisher.Lock);
    stopped = !WaitUntilIdle(finisher, lock);
    finisher.Closing = true;
  }
  finisher.Changed.notify_all();
  finishing.WaitFor();
  return stopped ? TReplayEnd::Stopped : end;
}

TReplayEnd RunShowOfflineOverlapped(const TOfflineRequest& request,
                                    const std::function<bool(int32_t, const uint8_t*)>& deliver,
                                    const std::function<void(int32_t)>& progress) {
  const auto deliverImage = [&](int32_t n, TRenderStage, const uint8_t* image) { return deliver(n, image); };
  return ReplayShowOverlapped(request.To, OfflineWishes(request), deliverImage, progress);
}
