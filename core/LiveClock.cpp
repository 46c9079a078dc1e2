#include "LiveClock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Where the reports put the heard sound at nowMs: the last report carried
// forward on the monotonic clock, but never more than one chunk past it, so a
// stalled device cannot let the picture race ahead of the sound.
double HeardTarget(const TLiveClock& c, double nowMs) {
  const double carried = std::min(nowMs - c.ReportSeenMs, c.Settings.ChunkMs);
  return c.ReportMs + carried - c.Settings.LatencyMs;
}

double Ceiling(const TLiveClock& c) { return c.ReportMs + c.Settings.ChunkMs - c.Settings.LatencyMs; }

// Takes a new report. True when the music moved by itself: back (a seek back
// or a loop; while playing the position only grows) or further from the clock
// than slewing should cover (a seek forward, a resume after seeking).
bool TakeReport(TLiveClock& c, double positionMs, double nowMs, double dt) {
  const bool wentBack = c.Anchored && positionMs < c.ReportMs;
  const bool isNew = !c.Anchored || positionMs != c.ReportMs;
  if (isNew) {
    c.ReportMs = positionMs;
    c.ReportSeenMs = nowMs;
  }
  c.Anchored = true;
  return wentBack || std::abs(HeardTarget(c, nowMs) - (c.ClockMs + dt)) > LiveClockJumpMs;
}

// Runs the clock on by dt, closing part of its gap to the target but never
// faster or slower than the slew limit, never past the stall ceiling and never
// backwards.
void SlewToward(TLiveClock& c, double target, double dt) {
  const double advanced = c.ClockMs + dt;
  const double limit = LiveClockMaxSlew * dt;
  const double correction = std::clamp((target - advanced) * std::min(1.0, dt / LiveClockSlewTimeMs), -limit, limit);
  c.ClockMs = std::max(c.ClockMs, std::min(advanced + correction, Ceiling(c)));
}

// Before the first sound is heard the clock is below 0 and TimeMs shows 0, so
// it can take the target at once without anyone seeing a jump.
void FollowMusic(TLiveClock& c, double positionMs, double nowMs, double dt) {
  if (TakeReport(c, positionMs, nowMs, dt) || c.ClockMs + dt <= 0.0)
    c.ClockMs = HeardTarget(c, nowMs);
  else
    SlewToward(c, HeardTarget(c, nowMs), dt);
}

int32_t TimeMsOf(double clockMs) { return clockMs > 0.0 ? static_cast<int32_t>(std::nearbyint(clockMs)) : 0; }

}  // namespace

bool ParseAudioOffsetMs(const char* text, int32_t& offsetMs) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < -MaxAudioOffsetMs || value > MaxAudioOffsetMs)
    return false;
  offsetMs = static_cast<int32_t>(value);
  return true;
}

TLiveClock MakeLiveClock(TLiveClockSettings settings) {
  TLiveClock clock;
  clock.Settings = settings;
  return clock;
}

int32_t StepLiveClock(TLiveClock& c, const TMusicReport& report, double nowMs) {
  const double dt = c.Started ? nowMs - c.LastNowMs : 0.0;
  c.LastNowMs = nowMs;
  if (!c.Started) {
    c.Started = true;
    c.ClockMs = report.Playing ? report.PositionMs - c.Settings.LatencyMs : 0.0;
  }
  if (report.Paused) {
    c.Anchored = false;  // frozen; the report seen on resuming anchors afresh
  } else if (!report.Playing) {
    c.Anchored = false;  // no music: the monotonic clock alone
    c.ClockMs += dt;
  } else {
    FollowMusic(c, report.PositionMs, nowMs, dt);
  }
  return TimeMsOf(c.ClockMs);
}
