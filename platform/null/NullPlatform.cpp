// The template of a backend: every call of the platform interface with what
// it must do, done here without a window or sound. Its music is a silent
// clock that plays, pauses and seeks as music would, so the live show runs on
// it headless; a test can drive its clock and queue its events
// (NullPlatform.h). A new platform starts from a copy of this file.
#include "NullPlatform.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace {

// The silent music: where it stands, and since when it has run from there.
struct TSilentMusic {
  bool Loaded = false;
  bool Playing = false;
  bool Paused = false;
  double BaseMs = 0.0;          // position when it last started or stopped running
  double RunningSinceMs = 0.0;  // PlatformClockMs then
};

TSilentMusic Music;
std::deque<TPlatformEvent> Events;
bool Simulated = false;
double SimulatedMs = 0.0;

double PositionMs() {
  if (!Music.Playing) return 0.0;
  return Music.Paused ? Music.BaseMs : Music.BaseMs + (PlatformClockMs() - Music.RunningSinceMs);
}

void RunFrom(double positionMs) {
  Music.BaseMs = positionMs;
  Music.RunningSinceMs = PlatformClockMs();
}

}  // namespace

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
bool InitPlatform(bool, int, int) {
  Music = TSilentMusic{};
  Events.clear();
  return true;
}

// Release the music, the audio device and the window, in reverse order.
void ShutdownPlatform() {
  Music = TSilentMusic{};
  Events.clear();
}

// Show the picture scaled with hard pixel edges, letterboxed in black. Called
// once per frame; nothing to show here.
void PresentFrame(const uint8_t*) {}

// Windowed runs only: "<PlatformProcessorCount()> cores  FPS: <fps with one
// decimal in the user's locale>" as the window title.
void UpdateFpsTitle(double) {}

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

// Nothing is shown, so nothing is hidden: every frame is drawn.
bool WaitWhilePictureHidden(int32_t) { return false; }

// The finest monotonic clock the platform has, in milliseconds.
double PlatformClockMs() {
  if (Simulated) return SimulatedMs;
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Wait on that clock; the simulated one simply moves on.
void PlatformSleepMs(int32_t ms) {
  if (ms <= 0) return;
  if (Simulated)
    SimulatedMs += ms;
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// PlatformProcessorCount: the processors of the process's affinity mask, not
// all the machine has (platform/linux/, platform/win32/Win32Processors.cpp).

// A desktop creates one worker per allowed processor for every frame.
TRenderWorkers PlatformRenderWorkers() { return {PlatformProcessorCount(), false}; }

// Decode or hand over the MP3 bytes; on failure one line on standard output
// and false (the show then runs silently on the monotonic clock).
bool LoadMusicFromMemory(const void*, uint32_t) {
  Music = TSilentMusic{};
  Music.Loaded = true;
  return true;
}

// Play from the start, looping; a failure prints its line and leaves the
// music silent.
void PlayMusic() {
  if (!Music.Loaded) return;
  Music.Playing = true;
  Music.Paused = false;
  RunFrom(0.0);
}

void PauseMusic() {
  if (!Music.Playing || Music.Paused) return;
  Music.BaseMs = PositionMs();
  Music.Paused = true;
}

void ResumeMusic() {
  if (!Music.Playing || !Music.Paused) return;
  Music.Paused = false;
  RunFrom(Music.BaseMs);
}

// Move by seconds, never before the start; paused music stays paused.
bool SeekMusicBy(double seconds) {
  if (!Music.Playing) return false;
  const double target = std::max(0.0, PositionMs() + 1000.0 * seconds);
  if (Music.Paused)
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
  status.Paused = Music.Paused;
  status.PositionKnown = Music.Playing;
  status.PositionMs = PositionMs();
  status.OutputLatencyMs = 0.0;
  status.ReportPeriodMs = 1.0;
  return status;
}
