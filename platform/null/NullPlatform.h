// What a test may do to the template backend beyond the platform interface:
// drive its clock, queue events for it, read what it showed and make it
// report what a real platform might (a latency, an unknown position, a
// minimised window, a failure).
#pragma once

#include <string>
#include <vector>

#include "../../driver/Platform.h"

// From now on PlatformClockMs reads a simulated clock that starts at startMs
// and moves only by AdvanceSimulatedClock and PlatformSleepMs, so a test can
// play a live show, pauses and all, without waiting for it. Without this
// call the backend runs on the system's monotonic clock.
void UseSimulatedClock(double startMs);
void AdvanceSimulatedClock(double ms);
// Back to the system's monotonic clock.
void UseSystemClock();

// Queues an event for PollPlatformEvent, as a window or keyboard would.
void QueuePlatformEvent(const TPlatformEvent& event);

// What the backend did and what it reports; InitPlatform keeps the settings
// and clears the record.
struct TNullPlatform {
  // The record: the calls that start, pause and move things, in order
  // ("InitPlatform", "PlatformRenderWorkers", "PlatformSleepMs 1000",
  // "LoadMusicFromMemory", "PlayMusic", "PauseMusic", "ResumeMusic",
  // "SeekMusicBy 5", "ShutdownPlatform"), not the per-frame queries.
  std::vector<std::string> Calls;
  int Presented = 0;              // pictures presented
  std::string Title = "Demo";     // the window title
  std::vector<int32_t> HiddenWaitsMs;  // WaitWhilePictureHidden's calls while hidden

  // The settings.
  bool Hidden = false;            // the picture cannot be seen (a minimised window)
  double PlayFromMs = 0.0;        // where PlayMusic starts the silent music
  bool PositionKnown = true;      // false: the platform cannot tell where the music is
  double OutputLatencyMs = 0.0;   // what ReportMusic says of the path to the speaker
  double ReportPeriodMs = 1.0;
  // The call that fails with its line: "InitPlatform", "LoadMusicFromMemory"
  // or "PlayMusic".
  std::string FailingCall;
};
TNullPlatform& NullPlatform();
