// Quicksilver Hour on the desktop: entry, start-up, the live main loop and
// shutdown, on whichever desktop backend of the platform interface is linked.
//
// First argument: none (or anything else) = full screen, "win" = 640x320
// window, "dump" = windowed offline run writing every frame as a TGA file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../assets/Assets.h"
#include "../core/FrameImages.h"
#include "../core/LiveClock.h"
#include "ExitCodes.h"
#include "Frame.h"
#include "LiveRun.h"
#include "Platform.h"

namespace {

constexpr int32_t StartPauseMs = 1000;
constexpr int32_t EndPauseMs = 1000;
constexpr const char* AudioOffsetVariable = "QUICKSILVER_AUDIO_OFFSET_MS";

// Only the first argument counts, compared exactly and case-sensitively.
TLiveRunOptions ReadArguments(int argc, char** argv, bool& fullScreen) {
  const char* first = argc > 1 ? argv[1] : "";
  TLiveRunOptions options;
  options.DumpMode = std::strcmp(first, "dump") == 0;
  options.Music = options.DumpMode ? TLiveMusic::None : TLiveMusic::LoadAndPlay;
  options.MusicBytes = MusicData;
  options.MusicSize = MusicDataSize;
  options.StartPauseMs = StartPauseMs;
  fullScreen = !options.DumpMode && std::strcmp(first, "win") != 0;
  return options;
}

// What the sound server and the speakers add beyond the audio path that the
// platform knows of, set by the viewer; 0 when unset or unreadable.
int32_t AudioOffsetMs() {
  const char* text = std::getenv(AudioOffsetVariable);
  int32_t offsetMs = 0;
  if (text && !ParseAudioOffsetMs(text, offsetMs))
    std::fprintf(stderr, "%s must be a whole number of milliseconds from %d to %d; using 0\n", AudioOffsetVariable,
                 -MaxAudioOffsetMs, MaxAudioOffsetMs);
  return offsetMs;
}

volatile std::sig_atomic_t InterruptSignal = 0;

extern "C" void NoteInterrupt(int signal) { InterruptSignal = signal; }

// SIGINT and SIGTERM end the run after the frame in hand (its frame file
// whole), with a status of their own. Installed once the platform runs, in
// place of any handler of its own (SDL's turns them into a window close,
// which would end with 0 as a whole show does).
void CatchInterrupts() {
  std::signal(SIGINT, NoteInterrupt);
  std::signal(SIGTERM, NoteInterrupt);
}

// Entered through its end test, so a quit request that is already queued ends
// the program without drawing a frame.
TLiveStep RunMainLoop() {
  TLiveStep step = TLiveStep::Ended;
  while (InterruptSignal == 0 && (step = StepLiveRun()) == TLiveStep::Running) {
  }
  return step;
}

// What ends the run early, and its status; 0 after a normal end.
int EarlyEndStatus(TLiveStep step) {
  if (step == TLiveStep::WorkerFailed) {
    std::fprintf(stderr, "%s\n", WorkerFailedMessage);
    return ExitWorkerFailed;
  }
  if (step == TLiveStep::FrameFileFailed) return ExitFrameFileFailed;
  if (InterruptSignal != 0) return ExitInterruptedBase + InterruptSignal;
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  bool fullScreen = true;
  TLiveRunOptions options = ReadArguments(argc, argv, fullScreen);
  if (!InitPlatform(fullScreen, FrameWidth, FrameHeight)) return ExitPlatformFailed;
  CatchInterrupts();
  HideMouseCursor();
  options.ViewerOffsetMs = AudioOffsetMs();
  StartLiveRun(options);
  // A run that ends early skips the pause: a failed frame file ends it at
  // once, with everything the platform made released.
  const int status = EarlyEndStatus(RunMainLoop());
  if (status != ExitOk) {
    ShutdownPlatform();
    return status;
  }
  PlatformSleepMs(EndPauseMs);
  ShutdownPlatform();
  return ExitOk;
}
