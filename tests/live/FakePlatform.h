// A stand-in for a platform backend, linked into the live-run tests: every
// call is logged by name, keys and quit requests are queued by the test, and
// the music reports what the test sets.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "driver/Platform.h"

struct TFakePlatform {
  std::vector<std::string> Calls;  // every call but the frequent queries, in order
  std::deque<TPlatformEvent> Events;
  TMusicStatus Music;  // what ReportMusic answers
  bool Loaded = false;
  std::vector<double> Seeks;
  int Presented = 0;
  double ClockMs = 0.0;  // PlatformClockMs; PlatformSleepMs moves it on
  int Processors = 3;
  TRenderWorkers Workers{2, false};
  bool Hidden = false;               // what WaitWhilePictureHidden answers
  std::vector<int32_t> HiddenWaitsMs;  // its calls while hidden
};

extern TFakePlatform FakePlatform;

void ResetFakePlatform();
TPlatformEvent KeyDown(TKey key);
TPlatformEvent QuitRequest();
