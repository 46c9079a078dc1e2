// Quicksilver Hour: entry, start-up, the live main loop and shutdown.
//
// First argument: none (or anything else) = full screen, "win" = 640x320
// window, "dump" = windowed offline run writing every frame as a TGA file.
#include <chrono>
#include <cstring>
#include <thread>

#include "../assets/Assets.h"
#include "../platform/Platform.h"
#include "Clock.h"
#include "ExitCodes.h"
#include "Frame.h"
#include "FrameDump.h"

namespace {

bool DumpMode = false;
bool FullScreen = true;

constexpr auto StartPause = std::chrono::milliseconds(1000);
constexpr auto EndPause = std::chrono::milliseconds(1000);

// Only the first argument counts, compared exactly and case-sensitively.
void ReadArguments(int argc, char** argv) {
  const char* first = argc > 1 ? argv[1] : "";
  DumpMode = std::strcmp(first, "dump") == 0;
  FullScreen = !DumpMode && std::strcmp(first, "win") != 0;
}

// Dump runs step a fixed 1/60 s per frame; live runs follow the music and
// stand still while it is paused.
int32_t TakeTimeMs() {
  if (DumpMode) return DumpTimeMs(DumpTime);
  if (!IsMusicPaused()) return MusicPositionMs();
  return TimeMs;
}

void RunFrame() {
  DrawFrame(TakeTimeMs());
  ++FpsFrameCount;
  const uint32_t ticks = PlatformTicks();
  if (PatternIndex < 18 && !IsMusicPaused()) ++ShowFrameCount;
  if (DumpMode) WriteFrameFile();  // before the frame is shown
  PresentFrame();
  if (MeasureFrameRate(ticks)) UpdateFpsTitle(MeasuredFps);
  DumpTime += DumpStepMs;
}

// Entered through its end test, so a quit request that is already queued ends
// the program without drawing a frame.
void RunMainLoop() {
  while (PollEvents() && ShowContinues(TimeMs)) RunFrame();
}

}  // namespace

int main(int argc, char** argv) {
  ReadArguments(argc, argv);
  if (!InitPlatform(FullScreen)) return ExitPlatformFailed;
  HideMouseCursor();
  PrepareShow();
  std::this_thread::sleep_for(StartPause);
  if (!DumpMode && LoadMusicFromMemory(MusicData, MusicDataSize)) PlayMusic();
  FpsFrameCount = 0;
  FpsReferenceTicks = PlatformTicks();
  TimeMs = DumpMode ? DumpTimeMs(DumpTime) : MusicPositionMs();
  RunMainLoop();
  std::this_thread::sleep_for(EndPause);
  ShutdownPlatform();
  return ExitOk;
}
