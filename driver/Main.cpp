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
#include "LiveLoop.h"

namespace {

bool DumpMode = false;
bool FullScreen = true;

constexpr auto StartPause = std::chrono::milliseconds(1000);
constexpr auto EndPause = std::chrono::milliseconds(1000);
constexpr const char* AudioOffsetVariable = "QUICKSILVER_AUDIO_OFFSET_MS";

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

// Dump runs step a fixed 1/60 s per frame; live runs follow the music as it
// is heard, and run on the monotonic clock alone when no music plays.
int32_t TakeTimeMs() { return DumpMode ? DumpTimeMs(DumpTime) : TakeLiveTimeMs(); }

// Entered through its end test, so a quit request that is already queued ends
// the program without drawing a frame. False when a frame could not be
// completed.
bool RunMainLoop() {
  while (PollEvents() && ShowContinues(TimeMs))
    if (!RunShownFrame(TakeTimeMs(), DumpMode)) return false;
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
  StartLiveClock(AudioOffsetMs());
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
