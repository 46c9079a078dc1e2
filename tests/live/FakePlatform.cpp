/*
 * Answers the platform calls from one global record instead of a window, a sound device or real
 * time. A test sets fields and queues events beforehand, then reads back what the calls left
 * there; the record outlives a test, so it has to be reset between them.
 */
#include "FakePlatform.h"

TFakePlatform FakePlatform;

// Assigning a fresh object also drops queued events and restores defaults such as 3 processors.
void ResetFakePlatform() { FakePlatform = TFakePlatform{}; }

TPlatformEvent KeyDown(TKey key) { return {TPlatformEventKind::KeyDown, key}; }
TPlatformEvent QuitRequest() { return {TPlatformEventKind::Quit, TKey::Other}; }

bool InitPlatform(bool, int, int) {
  FakePlatform.Calls.push_back("InitPlatform");
  return true;
}
void ShutdownPlatform() { FakePlatform.Calls.push_back("ShutdownPlatform"); }
void PresentFrame(const uint8_t*) { ++FakePlatform.Presented; }
void UpdateFpsTitle(double) { FakePlatform.Calls.push_back("UpdateFpsTitle"); }

bool PollPlatformEvent(TPlatformEvent& event) {
  // An empty queue leaves the event untouched.
  if (FakePlatform.Events.empty()) return false;
  event = FakePlatform.Events.front();
  FakePlatform.Events.pop_front();
  return true;
}

void HideMouseCursor() { FakePlatform.Calls.push_back("HideMouseCursor"); }
double PlatformClockMs() { return FakePlatform.ClockMs; }
void PlatformSleepMs(int32_t ms) {
  FakePlatform.Calls.push_back("PlatformSleepMs " + std::to_string(ms));
  // Returns at once: at 100 ms, a sleep of 20 makes the clock read 120.
  FakePlatform.ClockMs += ms;
}
int PlatformProcessorCount() { return FakePlatform.Processors; }

bool WaitWhilePictureHidden(int32_t maxWaitMs) {
  if (!FakePlatform.Hidden) return false;
  // Records the wait without moving the clock.
  FakePlatform.HiddenWaitsMs.push_back(maxWaitMs);
  return true;
}

TRenderWorkers PlatformRenderWorkers() {
  FakePlatform.Calls.push_back("PlatformRenderWorkers");
  return FakePlatform.Workers;
}

bool LoadMusicFromMemory(const void*, uint32_t) {
  FakePlatform.Calls.push_back("LoadMusicFromMemory");
  FakePlatform.Loaded = true;
  return true;
}

void PlayMusic() {
  FakePlatform.Calls.push_back("PlayMusic");
  // Without an earlier load, the call is logged but nothing plays.
  if (FakePlatform.Loaded) FakePlatform.Music.Playing = true;
}

void PauseMusic() {
  FakePlatform.Calls.push_back("PauseMusic");
  FakePlatform.Music.Paused = true;
}

void ResumeMusic() {
  FakePlatform.Calls.push_back("ResumeMusic");
  FakePlatform.Music.Paused = false;
}

bool SeekMusicBy(double seconds) {
  // Logged even when the result is false; the reported position stays put.
  FakePlatform.Seeks.push_back(seconds);
  return FakePlatform.Music.PositionKnown;
}

TMusicStatus ReportMusic() { return FakePlatform.Music; }
