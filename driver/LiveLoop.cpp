/*
 * Takes a live frame from key events and the music's position to the picture on screen. PollEvents
 * updates the shared Controls and steers the music, TakeLiveTimeMs combines the music's report
 * with the monotonic clock, and RunShownFrame draws and presents the frame for the time it is
 * given. StartLiveClock must come before the first TakeLiveTimeMs, which steps the clock built
 * there.
 */
#include "LiveLoop.h"

#include <chrono>

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/LiveClock.h"
#include "../platform/Platform.h"
#include "Frame.h"
#include "FrameDump.h"
#include "Keys.h"

namespace {

constexpr double SeekStepSeconds = 5.0;

TLiveClock LiveClock;
const auto ProgramStart = std::chrono::steady_clock::now();

double MonotonicMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ProgramStart).count();
}

void ApplyKeyAction(TKeyAction action) {
  switch (action) {
    case TKeyAction::ToggleMusicPause:
      if (IsMusicPaused())
        ResumeMusic();
      else
        PauseMusic();
      break;
    case TKeyAction::SeekMusicBack: SeekMusicBy(-SeekStepSeconds); break;
    case TKeyAction::SeekMusicForward: SeekMusicBy(SeekStepSeconds); break;
    case TKeyAction::None:
    // PollEvents has already cleared its running flag for Quit, so nothing is left to do.
    case TKeyAction::Quit: break;
  }
}

}  // namespace

bool PollEvents() {
  bool running = true;
  TPlatformEvent event;
  while (PollPlatformEvent(event)) {
    if (event.Kind == TPlatformEventKind::Quit) {
      running = false;
      continue;
    }
    const TKeyResult result = HandleKey(Controls, event.KeyCode);
    Controls = result.Controls;
    if (result.Action == TKeyAction::Quit) running = false;
    ApplyKeyAction(result.Action);
  }
  return running;
}

void StartLiveClock(int32_t viewerOffsetMs) {
  // The two delays add up: 40 ms of output latency and a viewer offset of 100 give 140.
  LiveClock = MakeLiveClock({MusicOutputLatencyMs() + viewerOffsetMs, MusicChunkMs()});
}

int32_t TakeLiveTimeMs() {
  const TMusicReport report{IsMusicPlaying(), IsMusicPaused(), static_cast<double>(MusicPositionMs())};
  return StepLiveClock(LiveClock, report, MonotonicMs());
}

bool RunShownFrame(int32_t timeMs, bool writeFrameFile) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.CountAsShown = !IsMusicPaused();
  if (!StepFrame(frame)) return false;
  ++FpsFrameCount;
  // Read before the file is written and the picture presented, so this reading leaves out the time
  // they take.
  const uint32_t ticks = PlatformTicks();
  if (writeFrameFile) WriteFrameFile();
  PresentFrame(Framebuffer);
  if (MeasureFrameRate(ticks)) UpdateFpsTitle(MeasuredFps);
  return true;
}
