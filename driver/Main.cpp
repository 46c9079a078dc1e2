// Quicksilver Hour: entry, start-up, the live main loop and shutdown.
//
// First argument: none (or anything else) = full screen, "win" = 640x320
// window, "dump" = windowed offline run writing every frame as a TGA file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../assets/Assets.h"
#include "../core/Clock.h"
#include "../core/FrameImages.h"
#include "../core/LiveClock.h"
#include "../platform/Platform.h"
#include "ExitCodes.h"
#include "Frame.h"
#include "FrameDump.h"
#include "Keys.h"

namespace {

bool DumpMode = false;
bool FullScreen = true;

constexpr auto StartPause = std::chrono::milliseconds(1000);
constexpr auto EndPause = std::chrono::milliseconds(1000);
constexpr double SeekStepSeconds = 5.0;
constexpr const char* AudioOffsetVariable = "QUICKSILVER_AUDIO_OFFSET_MS";

TLiveClock LiveClock;
const auto ProgramStart = std::chrono::steady_clock::now();

// Only the first argument counts, compared exactly and case-sensitively.
void ReadArguments(int argc, char** argv) {
  const char* first = argc > 1 ? argv[1] : "";
  DumpMode = std::strcmp(first, "dump") == 0;
  FullScreen = !DumpMode && std::strcmp(first, "win") != 0;
}

// What the sound server and the speakers add beyond the audio path that SDL
// knows of, set by the viewer; 0 when unset or unreadable.
int32_t AudioOffsetMs() {
  const char* text = std::getenv(AudioOffsetVariable);
  int32_t offsetMs = 0;
  if (text && !ParseAudioOffsetMs(text, offsetMs))
    std::fprintf(stderr, "%s must be a whole number of milliseconds from %d to %d; using 0\n", AudioOffsetVariable,
                 -MaxAudioOffsetMs, MaxAudioOffsetMs);
  return offsetMs;
}

// The heard position lies behind the decoder's by the chunk being decoded
// and the device buffer (one chunk), plus the viewer's offset.
void StartLiveClock() {
  const double chunkMs = MusicChunkMs();
  LiveClock = MakeLiveClock({2 * chunkMs + AudioOffsetMs(), chunkMs});
}

double MonotonicMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ProgramStart).count();
}

// Dump runs step a fixed 1/60 s per frame; live runs follow the music as it
// is heard, and run on the monotonic clock alone when no music plays.
int32_t TakeTimeMs() {
  if (DumpMode) return DumpTimeMs(DumpTime);
  const TMusicReport report{IsMusicPlaying(), IsMusicPaused(), static_cast<double>(MusicPositionMs())};
  return StepLiveClock(LiveClock, report, MonotonicMs());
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
    case TKeyAction::Quit: break;
  }
}

// Drains the event queue through the key table; false once the program is to
// end. Keys after a quit request are still applied.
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

// One frame of the show, then what needs the platform: the dump file, the
// picture on screen, the frame rate in the title. False when the frame could
// not be completed.
bool RunFrame() {
  TFrameRequest frame;
  frame.TimeMs = TakeTimeMs();
  frame.CountAsShown = !IsMusicPaused();
  if (!StepFrame(frame)) return false;
  ++FpsFrameCount;
  const uint32_t ticks = PlatformTicks();
  if (DumpMode) WriteFrameFile();  // before the frame is shown
  PresentFrame(Framebuffer);
  if (MeasureFrameRate(ticks)) UpdateFpsTitle(MeasuredFps);
  return true;
}

// Entered through its end test, so a quit request that is already queued ends
// the program without drawing a frame. False when a frame could not be
// completed.
bool RunMainLoop() {
  while (PollEvents() && ShowContinues(TimeMs))
    if (!RunFrame()) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ReadArguments(argc, argv);
  if (!InitPlatform(FullScreen, FrameWidth, FrameHeight)) return ExitPlatformFailed;
  HideMouseCursor();
  StartShow();
  std::this_thread::sleep_for(StartPause);
  if (!DumpMode && LoadMusicFromMemory(MusicData, MusicDataSize)) PlayMusic();
  FpsFrameCount = 0;
  FpsReferenceTicks = PlatformTicks();
  StartLiveClock();
  TimeMs = TakeTimeMs();
  if (!RunMainLoop()) {
    std::fprintf(stderr, "%s\n", WorkerFailedMessage);
    ShutdownPlatform();
    return ExitWorkerFailed;
  }
  std::this_thread::sleep_for(EndPause);
  ShutdownPlatform();
  return ExitOk;
}
