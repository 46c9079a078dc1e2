#include "Clock.h"

#include <cmath>

int32_t TimeMs = 0;
int32_t PatternIndex = 0;
int32_t StepInPattern = 0;
int32_t BeatIndex = 0;
int32_t BeatPairIndex = 0;
float BeatPulse = 0.0f;
float BeatPairPulse = 0.0f;

double DumpTime = 0.0;
int32_t ShowFrameCount = 0;
double MeasuredFps = 0.0;
int32_t FpsFrameCount = 0;
uint32_t FpsReferenceTicks = 0;

namespace {

float ClampUnit(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

// 1 at each beat, falling to 0 within about 160 ms. The clamp comes after the
// square, and nothing is squared after it.
float BeatEnvelope(int32_t timeMs) {
  const int32_t r = timeMs % BeatMs;
  float b = static_cast<float>(BeatMs - r) / 272.0f;
  b = b * b - 2.0f;
  return ClampUnit(b);
}

// The two-beat envelope: 1 for 147 ms after each new beat pair, 0 from 320 ms.
float BeatPairEnvelope(int32_t timeMs) {
  const int32_t q = static_cast<int32_t>(std::trunc(timeMs + 6000.0 / 11.0)) % BeatPairMs;
  float p = static_cast<float>(BeatPairMs - q) / 545.0f;
  p = p * p - 2.0f;
  p = ClampUnit(p);
  return p * p;
}

// The picture's beat pulse rests in the last four beats of these patterns.
bool IsPulseBreak(int32_t pattern, int32_t step) {
  return step >= 48 && (pattern == 5 || pattern == 7 || pattern == 15);
}

}  // namespace

TClockValues DeriveClockValues(int32_t timeMs) {
  TClockValues v{};
  v.PatternIndex = timeMs / PatternMs;
  v.StepInPattern = (timeMs % PatternMs) / StepMs;
  v.BeatIndex = timeMs / BeatMs;
  v.BeatPairIndex = (timeMs + BeatMs) / BeatPairMs;
  // Meant: the beat counters restart late in pattern 7, which makes the ring
  // room's wave jump back before the arms scene begins.
  if (v.PatternIndex == 7 && v.StepInPattern > 55) {
    v.BeatIndex = 0;
    v.BeatPairIndex = 0;
  }
  v.BeatPulse = IsPulseBreak(v.PatternIndex, v.StepInPattern) ? 0.0f : BeatEnvelope(timeMs);
  v.BeatPairPulse = BeatPairEnvelope(timeMs);
  return v;
}

void SetClock(int32_t timeMs) {
  const TClockValues v = DeriveClockValues(timeMs);
  TimeMs = timeMs;
  PatternIndex = v.PatternIndex;
  StepInPattern = v.StepInPattern;
  BeatIndex = v.BeatIndex;
  BeatPairIndex = v.BeatPairIndex;
  BeatPulse = v.BeatPulse;
  BeatPairPulse = v.BeatPairPulse;
}

int32_t DumpTimeMs(double dumpTime) { return static_cast<int32_t>(std::nearbyint(dumpTime)); }

void ResetClock() {
  TimeMs = PatternIndex = StepInPattern = BeatIndex = BeatPairIndex = 0;
  BeatPulse = BeatPairPulse = 0.0f;
  DumpTime = 0.0;
  ShowFrameCount = 0;
  MeasuredFps = 0.0;
  FpsFrameCount = 0;
  FpsReferenceTicks = 0;
}

bool MeasureFrameRate(uint32_t ticks) {
  const uint32_t elapsed = ticks - FpsReferenceTicks;
  if (elapsed < FpsWindowMs) return false;
  MeasuredFps = FpsFrameCount * 1000.0 / elapsed;
  FpsFrameCount = 0;
  FpsReferenceTicks = ticks;
  return true;
}
