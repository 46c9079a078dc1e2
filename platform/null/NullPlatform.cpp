// The template of a backend: every call of the platform interface with what
// it must do, done here without a window or sound. Its music is a silent
// clock that plays, pauses and seeks as music would, so the live show runs on
// it headless; a test can drive its clock, queue its events and read what it
// did (NullPlatform.h). A new platform starts from a copy of this file, and
// passes the platform contract (tests/platform/) as this one does.
#include "NullPlatform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

// The silent music: where it stands, and since when it has run from there.
struct TSilentMusic {
  bool Loaded = false;
  bool Playing = false;
  double BaseMs = 0.0;          // position when it last started or stopped running
  double RunningSinceMs = 0.0;  // PlatformClockMs then
};

TNullPlatform State;
TSilentMusic Music;
// Paused by the viewer: with or without music, the show's clock stands.
bool Paused = false;
bool FullScreen = true;
std::deque<TPlatformEvent> Events;
bool Simulated = false;
double SimulatedMs = 0.0;

double PositionMs() {
  if (!Music.Playing) return 0.0;
  return Paused ? Music.BaseMs : Music.BaseMs + (PlatformClockMs() - Music.RunningSinceMs);
}

void RunFrom(double positionMs) {
  Music.BaseMs = positionMs;
  Music.RunningSinceMs = PlatformClockMs();
}

void Record(const std::string& call) { State.Calls.push_back(call); }

// A failure's line: the fixed message of the call, then the platform's own
// reason (here always the same).
bool Fails(const char* call) { return State.FailingCall == call; }
void ReportFailure(const char* message) {
  std::printf("%s%s\n", message, "simulated failure");
  std::fflush(stdout);
}

}  // namespace

TNullPlatform& NullPlatform() { return State; }

void UseSimulatedClock(double startMs) {
  Simulated = true;
  SimulatedMs = startMs;
}

void AdvanceSimulatedClock(double ms) { SimulatedMs += std::max(0.0, ms); }

void UseSystemClock() { Simulated = false; }

void QueuePlatformEvent(const TPlatformEvent& event) { Events.push_back(event); }

// Open the window or screen: full screen at the desktop's size, else a window
// of 2 x pictureWidth by 2 x pictureHeight, titled "Demo". On failure print
// one line on standard output saying what failed, release what was made and
// return false: the program then ends with status 1.
bool InitPlatform(bool fullScreen, int, int) {
  State.Calls.clear();
  State.Presented = 0;
  State.Title = "Demo";
  State.HiddenWaitsMs.clear();
  Music = TSilentMusic{};
  Paused = false;
  FullScreen = fullScreen;
  Events.clear();
  Record("InitPlatform");
  if (Fails("InitPlatform")) {
    ReportFailure("Window could not be created! Null error: ");
    return false;
  }
  return true;
}

// Release the music, the audio device and the window, in reverse order.
void ShutdownPlatform() {
  Record("ShutdownPlatform");
  Music = TSilentMusic{};
  Paused = false;
  Events.clear();
}

// Show the picture scaled with hard pixel edges, letterboxed in black. Called
// once per frame; here it is only counted.
void PresentFrame(const uint8_t*) { ++State.Presented; }

// Windowed runs only: FpsTitle with PlatformProcessorCount() and the user's
// decimal separator as the window title (here the C locale's point).
void UpdateFpsTitle(double fps) {
  if (!FullScreen) State.Title = FpsTitle(PlatformProcessorCount(), fps, ".");
}

// Drain the platform's own queue: a closed window is a Quit, a key pressed is
// a KeyDown with its key (KeyForCharacter for the keys that type a
// character, the named keys by their codes). Here: what a test queued.
bool PollPlatformEvent(TPlatformEvent& event) {
  if (Events.empty()) return false;
  event = Events.front();
  Events.pop_front();
  return true;
}

void HideMouseCursor() {}

// Hidden (a minimised window): wait up to maxWaitMs for something to change;
// here the wait is recorded and the simulated clock moves on by it.
bool WaitWhilePictureHidden(int32_t maxWaitMs) {
  if (!State.Hidden) return false;
  State.HiddenWaitsMs.push_back(maxWaitMs);
  if (Simulated) SimulatedMs += std::max(0, maxWaitMs);
  return true;
}

// The finest monotonic clock the platform has, in milliseconds.
double PlatformClockMs() {
  if (Simulated) return SimulatedMs;
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Wait on that clock; the simulated one simply moves on.
void PlatformSleepMs(int32_t ms) {
  Record("PlatformSleepMs " + std::to_string(ms));
  if (ms <= 0) return;
  if (Simulated)
    SimulatedMs += ms;
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// PlatformProcessorCount: the processors of the process's affinity mask, not
// all the machine has (platform/linux/, platform/win32/Win32Processors.cpp).

// A desktop creates one worker per allowed processor for every frame.
TRenderWorkers PlatformRenderWorkers() {
  Record("PlatformRenderWorkers");
  return {PlatformProcessorCount(), false};
}

// Decode or hand over the MP3 bytes; on failure one line on standard output
// and false (the show then runs silently on the monotonic clock).
bool LoadMusicFromMemory(const void*, uint32_t) {
  Record("LoadMusicFromMemory");
  Music = TSilentMusic{};
  if (Fails("LoadMusicFromMemory")) {
    ReportFailure("Failed to load music from memory! Null error: ");
    return false;
  }
  Music.Loaded = true;
  return true;
}

// Play from the start, looping; a failure prints its line and leaves the
// music silent.
void PlayMusic() {
  Record("PlayMusic");
  if (!Music.Loaded) return;
  if (Fails("PlayMusic")) {
    ReportFailure("Failed to play music! Null error: ");
    return;
  }
  Music.Playing = true;
  RunFrom(State.PlayFromMs);
}

// Pausing holds the music where it is; without music it still holds the
// show's clock (ReportMusic says Paused), as the viewer expects.
void PauseMusic() {
  Record("PauseMusic");
  if (Paused) return;
  Music.BaseMs = PositionMs();
  Paused = true;
}

void ResumeMusic() {
  Record("ResumeMusic");
  if (!Paused) return;
  Paused = false;
  RunFrom(Music.BaseMs);
}

// Move by seconds, never before the start; paused music stays paused.
bool SeekMusicBy(double seconds) {
  char call[48];
  std::snprintf(call, sizeof call, "SeekMusicBy %g", seconds);
  Record(call);
  if (!Music.Playing || !State.PositionKnown) return false;
  const double target = std::max(0.0, PositionMs() + 1000.0 * seconds);
  if (Paused)
    Music.BaseMs = target;
  else
    RunFrom(target);
  return true;
}

// The position as the platform last reported it, how much later it is heard
// and how often the report moves, from the device's own figures. This clock
// is exact at every call and nothing plays it.
TMusicStatus ReportMusic() {
  TMusicStatus status;
  status.Playing = Music.Playing;
  status.Paused = Paused;
  status.PositionKnown = Music.Playing && State.PositionKnown;
  status.PositionMs = status.PositionKnown ? PositionMs() : 0.0;
  status.OutputLatencyMs = State.OutputLatencyMs;
  status.ReportPeriodMs = State.ReportPeriodMs;
  return status;
}
