// The music clock: one time value per frame and the musical position and beat
// envelopes derived from it. Written once per frame by the frame step, read by
// the show, the post-processing chain and the overlays.
#pragma once

#include <cstdint>

// 110 beats per minute. The clock works with whole-millisecond approximations
// of the musical lengths, while the end of the show is exactly 300 beats.
constexpr int32_t BeatMs = 545;
constexpr int32_t BeatPairMs = 1090;
constexpr int32_t StepMs = 136;      // a quarter beat
constexpr int32_t PatternMs = 8727;  // 16 beats
// The pattern where the title card begins: the last scene of the show, and
// from here on frames no longer count as shown.
constexpr int32_t TitleCardPattern = 18;
constexpr double ShowEndMs = 1800000.0 / 11.0;  // 163636.36... ms
constexpr double DumpStepMs = 1000.0 / 60.0;    // dump runs: one frame per 1/60 s
constexpr uint32_t FpsWindowMs = 500;

extern int32_t TimeMs;
extern int32_t PatternIndex;
extern int32_t StepInPattern;
extern int32_t BeatIndex;
extern int32_t BeatPairIndex;
extern float BeatPulse;
extern float BeatPairPulse;

extern double DumpTime;          // frame clock of dump runs, milliseconds
extern int32_t ShowFrameCount;   // frames drawn before the title card while not paused
extern double MeasuredFps;       // frames per second of the last measuring window
extern int32_t FpsFrameCount;    // frames since the last measurement
extern uint32_t FpsReferenceTicks;

struct TClockValues {
  int32_t PatternIndex;
  int32_t StepInPattern;
  int32_t BeatIndex;
  int32_t BeatPairIndex;
  float BeatPulse;
  float BeatPairPulse;
};

// The musical position and envelopes for a song time. Pure.
TClockValues DeriveClockValues(int32_t timeMs);

// Sets TimeMs and every derived global from it.
void SetClock(int32_t timeMs);

// The end test of the main loop: the show goes on while this holds.
inline bool ShowContinues(int32_t timeMs) { return ShowEndMs > static_cast<double>(timeMs); }

// TimeMs of a dump run's frame: the dump clock taken to the nearest integer.
int32_t DumpTimeMs(double dumpTime);

// Everything back to the values before the first frame (for tests and tools).
void ResetClock();

// At the wall-clock time ticks, once at least FpsWindowMs have passed since
// the last measurement: sets MeasuredFps from the frames counted in
// FpsFrameCount over that window (the caller counts each frame before it
// calls this) and starts the next window. True when a measurement was made.
bool MeasureFrameRate(uint32_t ticks);
