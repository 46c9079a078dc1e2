// The live clock against a simulated mixer: reports once per chunk, frames at
// a steady rate, and the disturbances of a real run (late and early reports,
// pause, seeks, the end of the music, a stalled device, no music at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/LiveClock.h"

namespace {

constexpr double ChunkMs = 2048 * 1000.0 / 44100.0;  // 46.44 ms
constexpr double LatencyMs = 2 * ChunkMs;            // chunk + device buffer

// A mixer that decodes one chunk every periodMs from BaseMs on and reports
// the position at the end of what it has decoded; before its first chunk it
// reports BaseMs. Disturbances shift single reports in time.
struct TSimMixer {
  double PeriodMs = ChunkMs;
  double StartMs = 0.0;                // monotonic time of the first chunk
  double BaseMs = 0.0;                 // the music position it starts from
  std::function<double(int)> ShiftMs;  // time shift of report k (may be null)

  double ReportTime(int k) const { return StartMs + k * PeriodMs + (ShiftMs ? ShiftMs(k) : 0.0); }
  // The position reported at time t: the chunks whose reports have come.
  double PositionAt(double t) const {
    if (t < ReportTime(0)) return BaseMs;
    int k = 0;
    while (ReportTime(k + 1) <= t) ++k;
    return BaseMs + (k + 1) * PeriodMs;
  }
  // What the speaker plays at time t: a chunk is heard one device buffer
  // (one chunk) after it was decoded.
  double HeardAt(double t) const { return BaseMs + t - StartMs - PeriodMs; }
};

struct TFrame {
  double NowMs;
  int32_t TimeMs;
};

// Runs frames at fps for durationMs; report(t) gives the inputs at each frame.
std::vector<TFrame> RunFrames(TLiveClock& clock, double fps, double fromMs, double durationMs,
                        const std::function<TMusicReport(double)>& report) {
  std::vector<TFrame> frames;
  for (double t = fromMs; t < fromMs + durationMs; t += 1000.0 / fps)
    frames.push_back({t, StepLiveClock(clock, report(t), t)});
  return frames;
}

std::function<TMusicReport(double)> Playing(const TSimMixer& mixer) {
  return [mixer](double t) { return TMusicReport{true, false, mixer.PositionAt(t)}; };
}

TLiveClock NewClock(double chunkMs = ChunkMs) { return MakeLiveClock({2 * chunkMs, chunkMs}); }

void ExpectNeverBackwards(const std::vector<TFrame>& frames) {
  for (size_t i = 1; i < frames.size(); ++i) ASSERT_GE(frames[i].TimeMs, frames[i - 1].TimeMs) << "frame " << i;
}

// Every step of TimeMs from frame `from` on lies within the frame interval
// plus or minus toleranceMs.
void ExpectStepsFollowFrames(const std::vector<TFrame>& frames, size_t from, double toleranceMs) {
  for (size_t i = std::max<size_t>(from, 1); i < frames.size(); ++i) {
    const double interval = frames[i].NowMs - frames[i - 1].NowMs;
    const double step = frames[i].TimeMs - frames[i - 1].TimeMs;
    ASSERT_NEAR(step, interval, toleranceMs) << "frame " << i << " at " << frames[i].NowMs << " ms";
  }
}

TEST(LiveClock, SteadyReportsGiveEvenStepsAtAnyFrameRate) {
  struct TCase {
    double Fps;
    double ChunkMs;
    double ToleranceMs;  // a report is seen up to a frame late: slower frames jitter more
  };
  for (const TCase& c : {TCase{60, ChunkMs, 1}, TCase{144, ChunkMs, 1}, TCase{60, 93.0, 1}, TCase{144, 93.0, 1},
                         TCase{240, ChunkMs, 1}, TCase{30, ChunkMs, 2}}) {
    SCOPED_TRACE(testing::Message() << c.Fps << " fps, reports every " << c.ChunkMs << " ms");
    TLiveClock clock = NewClock(c.ChunkMs);
    TSimMixer mixer;
    mixer.PeriodMs = c.ChunkMs;
    mixer.StartMs = 3.0;
    const auto frames = RunFrames(clock, c.Fps, 0.0, 20000.0, Playing(mixer));
    ExpectNeverBackwards(frames);
    // From the first frame that shows the music moving, every step is the
    // frame interval to within a millisecond.
    size_t moving = 0;
    while (frames[moving].TimeMs == 0) ++moving;
    ExpectStepsFollowFrames(frames, moving + 1, c.ToleranceMs);
    // What is shown is what is heard, late by at most one frame interval
    // (a report is seen at the first frame after it).
    const TFrame& last = frames.back();
    EXPECT_LE(last.TimeMs, mixer.HeardAt(last.NowMs) + 1.0);
    EXPECT_GE(last.TimeMs, mixer.HeardAt(last.NowMs) - 1000.0 / c.Fps - 1.0);
  }
}

TEST(LiveClock, LateAndEarlyReportsAreAbsorbedWithoutJumps) {
  struct TCase {
    const char* Name;
    double ShiftMs;  // of report 100 (4.6 s in)
  };
  for (const TCase& c : {TCase{"late", 30.0}, TCase{"very late", 45.0}, TCase{"early", -30.0}}) {
    SCOPED_TRACE(c.Name);
    TLiveClock clock = NewClock();
    TSimMixer mixer;
    mixer.ShiftMs = [&c](int k) { return k == 100 ? c.ShiftMs : 0.0; };
    const auto frames = RunFrames(clock, 60, 0.0, 12000.0, Playing(mixer));
    ExpectNeverBackwards(frames);
    for (size_t i = 1; i < frames.size(); ++i) {
      const double step = frames[i].TimeMs - frames[i - 1].TimeMs;
      ASSERT_LE(step, 1000.0 / 60 * (1 + LiveClockMaxSlew) + 1.0) << "no jump forward, frame " << i;
    }
    // Back on the undisturbed course a few seconds later.
    TLiveClock undisturbed = NewClock();
    TSimMixer steady;
    const auto reference = RunFrames(undisturbed, 60, 0.0, 12000.0, Playing(steady));
    EXPECT_NEAR(frames.back().TimeMs, reference.back().TimeMs, 2);
  }
}

TEST(LiveClock, PauseFreezesAndResumeGoesOnWithoutAJump) {
  TLiveClock clock = NewClock();
  TSimMixer mixer;
  auto frames = RunFrames(clock, 60, 0.0, 3000.0, Playing(mixer));
  const int32_t atPause = frames.back().TimeMs;
  const double pausedAt = mixer.PositionAt(3000.0);
  // Paused for 2 s: the mixer's position stands.
  const auto paused = RunFrames(clock, 60, 3000.0, 2000.0, [&](double) { return TMusicReport{true, true, pausedAt}; });
  for (const TFrame& f : paused) EXPECT_EQ(f.TimeMs, atPause);
  // Resumed: the mixer goes on from where it stood.
  TSimMixer resumed;
  resumed.BaseMs = pausedAt;
  resumed.StartMs = 5000.0 + ChunkMs;
  const auto after = RunFrames(clock, 60, 5000.0, 3000.0, Playing(resumed));
  frames.insert(frames.end(), after.begin(), after.end());
  ExpectNeverBackwards(frames);
  for (size_t i = 1; i < after.size(); ++i) ASSERT_LE(after[i].TimeMs - after[i - 1].TimeMs, 20) << "frame " << i;
  EXPECT_NEAR(after.back().TimeMs, resumed.HeardAt(after.back().NowMs), 17.0);
}

TEST(LiveClock, SeeksJumpAtOnce) {
  struct TCase {
    const char* Name;
    double SeekAtMs;  // playing from 0 until then
    double SeekToMs;
  };
  for (const TCase& c : {TCase{"back 5 s from 3 s: to 0", 3000.0, 0.0}, TCase{"back 5 s", 9000.0, 4000.0},
                         TCase{"back a little, to 0", 200.0, 0.0}, TCase{"forward 5 s", 3000.0, 8000.0}}) {
    SCOPED_TRACE(c.Name);
    TLiveClock clock = NewClock();
    TSimMixer mixer;
    RunFrames(clock, 60, 0.0, c.SeekAtMs, Playing(mixer));
    // The reported position is the new one at once, then runs on from there.
    TSimMixer sought;
    sought.BaseMs = c.SeekToMs;
    sought.StartMs = c.SeekAtMs + ChunkMs;
    const int32_t first = StepLiveClock(clock, {true, false, c.SeekToMs}, c.SeekAtMs);
    EXPECT_EQ(first, std::max(0, static_cast<int32_t>(std::nearbyint(c.SeekToMs - LatencyMs))));
    const auto after = RunFrames(clock, 60, c.SeekAtMs + 1000.0 / 60, 3000.0, Playing(sought));
    ExpectNeverBackwards(after);
    EXPECT_NEAR(after.back().TimeMs, sought.HeardAt(after.back().NowMs), 17.0);
  }
}

TEST(LiveClock, SeekWhilePausedKeepsThePictureUntilResumedThenJumps) {
  TLiveClock clock = NewClock();
  TSimMixer mixer;
  const int32_t atPause = RunFrames(clock, 60, 0.0, 3000.0, Playing(mixer)).back().TimeMs;
  for (const TFrame& f : RunFrames(clock, 60, 3000.0, 500.0, [](double) { return TMusicReport{true, true, 8000.0}; }))
    EXPECT_EQ(f.TimeMs, atPause);
  EXPECT_EQ(StepLiveClock(clock, {true, false, 8000.0}, 3500.0), static_cast<int32_t>(std::nearbyint(8000.0 - LatencyMs)));
}

TEST(LiveClock, StalledReportsStopTheClockWithinAChunk) {
  TLiveClock clock = NewClock();
  TSimMixer mixer;
  const auto frames = RunFrames(clock, 144, 0.0, 3000.0, [&](double t) {
    return TMusicReport{true, false, mixer.PositionAt(std::min(t, 2000.0))};  // the device stops at 2 s
  });
  const double lastReport = mixer.PositionAt(2000.0);
  ExpectNeverBackwards(frames);
  EXPECT_LE(frames.back().TimeMs, lastReport + ChunkMs - LatencyMs + 0.5);
  // It stood still for the last half second.
  const auto standing = std::find_if(frames.begin(), frames.end(), [](const TFrame& f) { return f.NowMs >= 2500.0; });
  EXPECT_EQ(standing->TimeMs, frames.back().TimeMs);
}

TEST(LiveClock, EndOfMusicAndNoMusicRunOnTheMonotonicClock) {
  // The music ends (no longer playing) at 2 s: the show goes on at real speed.
  TLiveClock clock = NewClock();
  TSimMixer mixer;
  const auto frames = RunFrames(clock, 60, 0.0, 4000.0, [&](double t) {
    return t < 2000.0 ? TMusicReport{true, false, mixer.PositionAt(t)} : TMusicReport{false, false, 0.0};
  });
  ExpectNeverBackwards(frames);
  const auto ended = std::find_if(frames.begin(), frames.end(), [](const TFrame& f) { return f.NowMs >= 2000.0; });
  EXPECT_NEAR(frames.back().TimeMs - ended->TimeMs, frames.back().NowMs - ended->NowMs, 1.0);

  // No music at all: from 0 at the first frame, frozen while paused.
  TLiveClock silent = NewClock();
  const auto run = RunFrames(silent, 60, 500.0, 1000.0, [](double) { return TMusicReport{false, false, 0.0}; });
  EXPECT_EQ(run.front().TimeMs, 0);
  EXPECT_NEAR(run.back().TimeMs, run.back().NowMs - 500.0, 1.0);
  const int32_t held = run.back().TimeMs;
  for (const TFrame& f : RunFrames(silent, 60, 1500.0, 500.0, [](double) { return TMusicReport{false, true, 0.0}; }))
    EXPECT_EQ(f.TimeMs, held);
  const double pausedUntil = 1500.0 + 29 * 1000.0 / 60;  // the last paused frame
  EXPECT_NEAR(StepLiveClock(silent, {false, false, 0.0}, pausedUntil + 100.0), held + 100, 1);
}

TEST(LiveClock, NeverNegativeWhileTheFirstChunksAreOnTheirWay) {
  TLiveClock clock = NewClock();
  TSimMixer mixer;
  mixer.StartMs = 500.0;  // the device takes half a second to start
  const auto frames = RunFrames(clock, 60, 0.0, 1000.0, Playing(mixer));
  for (const TFrame& f : frames) EXPECT_GE(f.TimeMs, 0);
  EXPECT_EQ(frames.front().TimeMs, 0);
  ExpectNeverBackwards(frames);
}

TEST(LiveClock, AudioOffsetAcceptsOnlyWholeMillisecondsInRange) {
  struct TCase {
    const char* Text;
    bool Ok;
    int32_t Ms;
  };
  const TCase cases[] = {{"0", true, 0},       {"120", true, 120},   {"-35", true, -35}, {"+40", true, 40},
                         {"1000", true, 1000}, {"-1000", true, -1000}, {"1001", false, 0}, {"", false, 0},
                         {"12ms", false, 0},   {"1.5", false, 0},    {"abc", false, 0},  {"99999999999999999999", false, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    int32_t ms = 7;
    EXPECT_EQ(ParseAudioOffsetMs(c.Text, ms), c.Ok);
    EXPECT_EQ(ms, c.Ok ? c.Ms : 7) << "a rejected text leaves the offset as it was";
  }
}

}  // namespace
