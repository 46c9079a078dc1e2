#include "LiveRun.h"

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/LiveClock.h"
#include "../effects/Noise.h"
#include "../MirrorRaytracer/Renderer.h"
#include "Frame.h"
#include "FrameDump.h"
#include "Keys.h"
#include "Platform.h"

namespace {

constexpr double SeekStepSeconds = 5.0;
// While the picture is hidden the run looks at its events and its clock this
// often.
constexpr int32_t HiddenWaitMs = 20;

TLiveRunOptions Options;
TLiveClock LiveClock;
void ApplyKeyAction(TKeyAction action) {
  switch (action) {
    case TKeyAction::ToggleMusicPause:
      if (ReportMusic().Paused)
        ResumeMusic();
      else
        PauseMusic();
      break;
    case TKeyAction::SeekMusicBack: SeekMusicBy(-SeekStepSeconds); break;
    case TKeyAction::SeekMusicForward: SeekMusicBy(SeekStepSeconds); break;
    case TKeyAction::None:
    case TKeyAction::Quit: break;
  }
}

// Drains the platform's events through the key table; false once the program
// is to end. Keys after a quit request are still applied.
bool PollEvents() {
  bool running = true;
  TPlatformEvent event;
  while (PollPlatformEvent(event)) {
    if (event.Kind == TPlatformEventKind::Quit) {
      running = false;
      continue;
    }
    const TKeyResult result = HandleKey(Controls, event.Key);
    Controls = result.Controls;
    if (result.Action == TKeyAction::Quit) running = false;
    ApplyKeyAction(result.Action);
  }
  return running;
}

// The live clock takes the platform's own figures every frame: music whose
// position the platform cannot tell counts as no music, so the show runs on
// the monotonic clock instead of standing still.
TMusicReport LiveClockInput(const TMusicStatus& music) {
  LiveClock.Settings = {music.OutputLatencyMs + Options.ViewerOffsetMs, music.ReportPeriodMs};
  return {music.Playing && music.PositionKnown, music.Paused, music.PositionMs};
}

// Dump runs step a fixed 1/60 s per frame; live runs follow the music as it
// is heard, and run on the monotonic clock alone when no music plays.
int32_t TakeTimeMs() {
  if (Options.DumpMode) return DumpTimeMs(DumpTime);
  return StepLiveClock(LiveClock, LiveClockInput(ReportMusic()), PlatformClockMs());
}

void StartMusic() {
  if (Options.Music == TLiveMusic::None) return;
  if (Options.Music == TLiveMusic::Play || LoadMusicFromMemory(Options.MusicBytes, Options.MusicSize)) PlayMusic();
}

// The frame rate is measured in whole milliseconds of the platform's clock,
// and the effects' noise is seeded once from the same ticks.
uint32_t FrameRateTicks() { return static_cast<uint32_t>(static_cast<uint64_t>(PlatformClockMs())); }

TLiveStep RunShownFrame(int32_t timeMs) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.CountAsShown = !ReportMusic().Paused;
  if (!StepFrame(frame)) return TLiveStep::WorkerFailed;
  ++FpsFrameCount;
  const uint32_t ticks = FrameRateTicks();
  if (Options.DumpMode && !WriteFrameFile()) return TLiveStep::FrameFileFailed;
  PresentFrame(Framebuffer);
  if (MeasureFrameRate(ticks)) UpdateFpsTitle(MeasuredFps);
  return TLiveStep::Running;
}

}  // namespace

void UsePlatformRenderWorkers() {
  const TRenderWorkers workers = PlatformRenderWorkers();
  SetRenderWorkers(workers.Count, workers.KeepAlive ? TWorkerLife::KeptAlive : TWorkerLife::PerFrame);
}

void StartLiveRun(const TLiveRunOptions& options) {
  Options = options;
  UsePlatformRenderWorkers();
  StartShow();
  UseNoiseTicks(FrameRateTicks);
  PlatformSleepMs(options.StartPauseMs);
  StartMusic();
  FpsFrameCount = 0;
  FpsReferenceTicks = FrameRateTicks();
  LiveClock = MakeLiveClock({});
  TimeMs = TakeTimeMs();
}

// A hidden picture (a minimised window) costs no frames: the clock goes on,
// so the show still ends on time. A dump run draws every frame.
TLiveStep StepLiveRun() {
  if (!PollEvents() || !ShowContinues(TimeMs)) return TLiveStep::Ended;
  if (!Options.DumpMode && WaitWhilePictureHidden(HiddenWaitMs)) {
    TimeMs = TakeTimeMs();
    return TLiveStep::Running;
  }
  return RunShownFrame(TakeTimeMs());
}
