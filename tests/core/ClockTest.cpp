// The music clock: every derived value for the edge times of the show.
#include <gtest/gtest.h>

#include "core/Clock.h"

namespace {

struct TClockCase {
  int32_t TimeMs;
  int32_t Pattern, Step, Beat, BeatPair;
  float BeatPulse, BeatPairPulse;
};

// The envelopes are compared exactly where they are clamped (0 and 1) and to
// a thousandth of their value elsewhere, so the smallest pulse is above 0.
const TClockCase ClockCases[] = {
    {0, 0, 0, 0, 0, 1.0f, 0.0f},
    {73, 0, 0, 0, 0, 1.0f, 0.0f},             // clamped at 1
    {74, 0, 0, 0, 0, 0.99850f, 0.0f},          // just below 1
    {160, 0, 1, 0, 0, 0.003474f, 0.0f},
    {161, 0, 1, 0, 0, 0.0f, 0.0f},
    {545, 0, 4, 1, 1, 1.0f, 1.0f},             // a new beat and a new beat pair
    {618, 0, 4, 1, 1, 1.0f, 1.0f},
    {691, 0, 5, 1, 1, 0.15183f, 1.0f},
    {692, 0, 5, 1, 1, 0.14106f, 0.98774f},
    {706, 0, 5, 1, 1, 0.0f, 0.82014f},
    {864, 0, 6, 1, 1, 0.0f, 0.0000017333f},   // the last pulse above 0
    {865, 0, 6, 1, 1, 0.0f, 0.0f},
    {1634, 0, 12, 2, 1, 0.0f, 0.0f},
    {1635, 0, 12, 3, 2, 1.0f, 1.0f},
    {8726, 0, 64, 16, 8, 1.0f, 0.0f},
    {8727, 1, 0, 16, 8, 1.0f, 0.0f},
    // Pattern 7: the beat pulse rests from step 48, the counters restart at 56.
    {67616, 7, 47, 124, 62, 1.0f, 0.0f},
    {67617, 7, 48, 124, 62, 0.0f, 0.0f},
    {68704, 7, 55, 126, 63, 0.0f, 0.0f},
    {68705, 7, 56, 0, 0, 0.0f, 0.0f},
    {69815, 7, 64, 0, 0, 0.0f, 0.0f},
    {69816, 8, 0, 128, 64, 1.0f, 0.0f},
    // Patterns 5 and 15: the pulse rests on a beat, the counters keep counting.
    {50163, 5, 48, 92, 46, 0.0f, 0.0f},
    {137885, 15, 51, 253, 127, 0.0f, 1.0f},  // the beat-pair pulse goes on
};

void ExpectEnvelope(float got, float want) {
  if (want == 0.0f || want == 1.0f)
    EXPECT_EQ(got, want);
  else
    EXPECT_NEAR(got, want, want * 1e-3f);
}

TEST(Clock, DerivesPositionAndEnvelopes) {
  for (const TClockCase& c : ClockCases) {
    SCOPED_TRACE(c.TimeMs);
    const TClockValues v = DeriveClockValues(c.TimeMs);
    EXPECT_EQ(v.PatternIndex, c.Pattern);
    EXPECT_EQ(v.StepInPattern, c.Step);
    EXPECT_EQ(v.BeatIndex, c.Beat);
    EXPECT_EQ(v.BeatPairIndex, c.BeatPair);
    ExpectEnvelope(v.BeatPulse, c.BeatPulse);
    ExpectEnvelope(v.BeatPairPulse, c.BeatPairPulse);
  }
}

TEST(Clock, BeatPulseOutsideTheBreaksRepeatsEveryBeat) {
  // In a pattern without a break, every beat starts with the same shape.
  for (int32_t beat : {1, 2, 40, 200}) {
    SCOPED_TRACE(beat);
    const int32_t start = beat * BeatMs;
    EXPECT_EQ(DeriveClockValues(start).BeatPulse, 1.0f);
    EXPECT_EQ(DeriveClockValues(start + 74).BeatPulse, DeriveClockValues(74).BeatPulse);
    EXPECT_EQ(DeriveClockValues(start + 161).BeatPulse, 0.0f);
  }
}

TEST(Clock, SetClockWritesTheGlobals) {
  SetClock(68705);
  EXPECT_EQ(TimeMs, 68705);
  EXPECT_EQ(PatternIndex, 7);
  EXPECT_EQ(StepInPattern, 56);
  EXPECT_EQ(BeatIndex, 0);
  EXPECT_EQ(BeatPairIndex, 0);
  ResetClock();
  EXPECT_EQ(TimeMs, 0);
  EXPECT_EQ(BeatPulse, 0.0f);
}

TEST(Clock, EndTestComparesAgainstThreeHundredBeats) {
  EXPECT_TRUE(ShowContinues(0));
  EXPECT_TRUE(ShowContinues(163636));
  EXPECT_FALSE(ShowContinues(163637));
}

TEST(Clock, DumpFramesTakeTheirTimeToTheNearestMillisecond) {
  // Frame n of a dump run: n·1000/60 accumulated, ties to even.
  const int32_t expected[] = {0, 17, 33, 50, 67, 83, 100};
  double dumpTime = 0.0;
  for (int32_t want : expected) {
    EXPECT_EQ(DumpTimeMs(dumpTime), want);
    dumpTime += DumpStepMs;
  }
  EXPECT_EQ(DumpTimeMs(0.5), 0);
  EXPECT_EQ(DumpTimeMs(1.5), 2);
}

TEST(Clock, FrameRateIsMeasuredOverWindowsOfAtLeast500ms) {
  ResetClock();
  FpsReferenceTicks = 1000;
  for (int i = 0; i < 30; ++i) {
    ++FpsFrameCount;
    EXPECT_FALSE(MeasureFrameRate(1000 + 16 * i)) << "window not yet full at frame " << i;
  }
  EXPECT_EQ(MeasuredFps, 0.0);
  ++FpsFrameCount;
  EXPECT_TRUE(MeasureFrameRate(1500));
  EXPECT_DOUBLE_EQ(MeasuredFps, 31 * 1000.0 / 500.0);
  EXPECT_EQ(FpsFrameCount, 0);
  EXPECT_EQ(FpsReferenceTicks, 1500u);
}

}  // namespace
