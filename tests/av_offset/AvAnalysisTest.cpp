// The arithmetic of av_offset on made-up recordings whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/av_offset/AvAnalysis.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr double UsPerFrame = 1e6 / Rate;

// Deterministic noise in [-0.5, 0.5): a "song" no window of which looks like
// another.
std::vector<float> Noise(size_t n, uint64_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<float>((seed >> 40) / static_cast<double>(1 << 24)) - 0.5f;
  }
  return v;
}

std::vector<float> Slice(const std::vector<float>& v, size_t from, size_t n) {
  return std::vector<float>(v.begin() + from, v.begin() + from + n);
}

// ---- picture changes ----

struct TChangesCase {
  const char* Name;
  std::vector<TPicturePoll> Polls;
  std::vector<TPictureChange> Expected;
};

TEST(PictureChanges, LocatedBetweenTheLastOldAndTheFirstNewLook) {
  const std::vector<TChangesCase> cases = {
      {"one change", {{0, 100, 5}, {2000, 2100, 5}, {4000, 4100, 9}}, {{3050, 2000, 9}}},
      {"no change", {{0, 100, 5}, {2000, 2100, 5}}, {}},
      {"unreadable looks widen it",
       {{0, 100, 5}, {2000, 2100, -1}, {4000, 4100, -1}, {6000, 6100, 9}},
       {{3050, 6000, 9}}},
      {"unreadable first looks", {{0, 100, -1}, {2000, 2100, 5}, {4000, 4200, 6}}, {{3075, 2050, 6}}},
      {"two changes and a step back",
       {{0, 0, 1}, {1000, 1000, 2}, {2000, 2000, 2}, {3000, 3000, 1}},
       {{500, 1000, 2}, {2500, 1000, 1}}},
  };
  for (const TChangesCase& c : cases) {
    const std::vector<TPictureChange> got = FindPictureChanges(c.Polls);
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].TimeUs, c.Expected[i].TimeUs) << c.Name;
      EXPECT_DOUBLE_EQ(got[i].WidthUs, c.Expected[i].WidthUs) << c.Name;
      EXPECT_DOUBLE_EQ(got[i].ShownMs, c.Expected[i].ShownMs) << c.Name;
    }
  }
}

// ---- the play-time line ----

TEST(PlayTimeLine, RecoversAnOffRateClockDespiteLateStamps) {
  const double intercept = 5e9;
  const double ppm = 84.0;  // the sink plays this much slower than nominal
  const double slope = UsPerFrame * (1.0 + ppm * 1e-6);
  std::vector<TSoundStamp> stamps;
  int64_t late = 0;
  for (int64_t i = 0; i < 2000; ++i) {
    const int64_t frame = i * 441 + 17;
    double t = intercept + frame * slope + (i % 2 ? 8.0 : -8.0);  // rounding-sized jitter
    if (i % 7 == 3) {
      t += 500.0 + 40.0 * (i % 50);  // answered late
      ++late;
    }
    stamps.push_back({frame, static_cast<int64_t>(std::llround(t))});
  }
  const TPlayTimeLine line = FitPlayTimes(stamps, Rate);
  EXPECT_EQ(line.Stamps, 2000);
  EXPECT_EQ(line.Outliers, late);
  EXPECT_NEAR(line.RateErrorPpm, ppm, 0.05);
  EXPECT_NEAR(line.InterceptUs, intercept, 2.0);
  EXPECT_NEAR(line.MedianAbsResidualUs, 8.0, 1.0);
  EXPECT_GT(line.MaxAbsResidualUs, 500.0);
}

TEST(PlayTimeLine, NoStampsLeavesTheNominalRate) {
  const TPlayTimeLine line = FitPlayTimes({}, Rate);
  EXPECT_EQ(line.Stamps, 0);
  EXPECT_DOUBLE_EQ(line.UsPerFrame, UsPerFrame);
}

TEST(PlayTimeLine, LocalTimeFollowsAStreamThatRanDry) {
  // The stream stalls 30 ms at frame 100000: later frames play 30 ms later.
  std::vector<TSoundStamp> stamps;
  for (int64_t frame = 0; frame < 200000; frame += 441) {
    const double t = 1e6 + frame * UsPerFrame + (frame >= 100000 ? 30000.0 : 0.0);
    stamps.push_back({frame, static_cast<int64_t>(std::llround(t))});
  }
  double before = 0.0, after = 0.0, none = 0.0;
  ASSERT_TRUE(LocalPlayTimeUs(stamps, UsPerFrame, 50000, 11025, before));
  ASSERT_TRUE(LocalPlayTimeUs(stamps, UsPerFrame, 150000, 11025, after));
  EXPECT_NEAR(before, 1e6 + 50000 * UsPerFrame, 1.0);
  EXPECT_NEAR(after, 1e6 + 150000 * UsPerFrame + 30000.0, 1.0);
  EXPECT_FALSE(LocalPlayTimeUs(stamps, UsPerFrame, 400000, 11025, none));
  // Near the stall, the stamps of the longer side win.
  ASSERT_TRUE(LocalPlayTimeUs(stamps, UsPerFrame, 95000, 11025, before));
  EXPECT_NEAR(before, 1e6 + 95000 * UsPerFrame, 1.0);
}

// ---- finding the recorded sound in the song ----

TEST(SongLag, DirectAndFftSearchesFindTheWindowExactly) {
  const std::vector<float> song = Noise(200000, 7);
  struct TCase {
    int64_t At, Lo, Hi;
    float Gain;
  };
  // Positions in the first and in later FFT blocks, at the ends of the
  // range, and at another level (the sink's volume).
  const std::vector<TCase> cases = {{1000, 900, 1100, 1.0f},     {70000, 69990, 70010, 0.5f},
                                    {150000, 149000, 150000, 2.0f}, {3000, 3000, 3064, 1.0f}};
  for (const TCase& c : cases) {
    std::vector<float> window = Slice(song, c.At, 2048);
    for (float& x : window) x *= c.Gain;
    const TLagScore direct = BestLagDirect(window.data(), 2048, song, c.Lo, c.Hi);
    const TLagScore fft = BestLagFft(window.data(), 2048, song, c.Lo, c.Hi);
    const TLagScore whole = BestLagFft(window.data(), 2048, song, 0, static_cast<int64_t>(song.size()));
    EXPECT_EQ(direct.Lag, c.At);
    EXPECT_EQ(fft.Lag, c.At);
    EXPECT_EQ(whole.Lag, c.At);
    EXPECT_NEAR(direct.Correlation, 1.0, 1e-6);
    EXPECT_NEAR(fft.Correlation, 1.0, 1e-6);
  }
}

TEST(SongLag, ARangeWithoutTheWindowScoresLow) {
  const std::vector<float> song = Noise(100000, 11);
  const std::vector<float> window = Slice(song, 50000, 2048);
  EXPECT_LT(BestLagDirect(window.data(), 2048, song, 10000, 10100).Correlation, 0.2);
  EXPECT_LT(BestLagFft(window.data(), 2048, song, 60000, 90000).Correlation, 0.2);
  EXPECT_EQ(BestLagDirect(window.data(), 2048, song, 99000, 99900).Lag, -1);  // no whole window fits
}

TEST(SongMatch, FollowsAJumpAndSkipsSilence) {
  const std::vector<float> song = Noise(300000, 3);
  // 5000 frames of silence, then the song from 20000; 60000 frames later the
  // player skipped 3000 frames (a stream that ran dry and dropped data).
  std::vector<float> recorded(5000, 0.0f);
  const std::vector<float> first = Slice(song, 20000, 60000);
  const std::vector<float> second = Slice(song, 83000, 60000);
  recorded.insert(recorded.end(), first.begin(), first.end());
  recorded.insert(recorded.end(), second.begin(), second.end());
  const TSongMatches m = MatchSong(recorded, song, TMatchOptions{});
  ASSERT_FALSE(m.GaveUp);
  EXPECT_EQ(m.ShiftChanges, 1);
  ASSERT_FALSE(m.Matches.empty());
  EXPECT_EQ(m.Matches.front().Shift, 15000);
  EXPECT_EQ(m.Matches.back().Shift, 18000);
  for (const TSongMatch& match : m.Matches) {
    EXPECT_GE(match.CentreFrame, 5000) << "a silent window was looked up";
    const bool straddles = match.CentreFrame > 65000 - 1024 && match.CentreFrame < 65000 + 1024;
    if (!straddles) {
      EXPECT_GT(match.Correlation, 0.999);
    }
  }
}

TEST(SongMatch, GivesUpOnSoundThatIsNotTheSong) {
  const std::vector<float> song = Noise(100000, 5);
  const std::vector<float> other = Noise(40000, 99);
  const TSongMatches m = MatchSong(other, song, TMatchOptions{});
  EXPECT_TRUE(m.GaveUp);
  EXPECT_TRUE(m.Matches.empty());
}

// ---- offsets ----

// A recording whose frame f is played at 1 s + f / Rate and holds song frame
// f + 44100 (the song one second ahead of the recording).
struct TScene {
  TPlayTimeLine Line;
  TSongMatches Matches;
};

TScene SceneWithShift(int64_t frames) {
  TScene s;
  s.Line.InterceptUs = 1e6;
  s.Line.UsPerFrame = UsPerFrame;
  for (int64_t centre = 1024; centre < frames; centre += 1024) s.Matches.Matches.push_back({centre, 44100, 1.0});
  return s;
}

// The song time heard at moment t (µs) in that scene.
double HeardAt(double t) { return (t - 1e6) / 1000.0 + 1000.0; }

TEST(Offsets, PictureAheadByAFixedAmount) {
  const TScene s = SceneWithShift(441000);  // 10 s
  std::vector<TPictureChange> changes;
  for (double t = 2e6; t < 9e6; t += 50000.0) changes.push_back({t, 2000.0, HeardAt(t) + 80.0});
  const TOffsets o = ComputeOffsets(changes, s.Matches, s.Line, Rate, TOffsetOptions{});
  ASSERT_EQ(o.AtChange.size(), changes.size());
  for (double v : o.AtChange) EXPECT_NEAR(v, 80.0, 1e-6);
  // Each picture stands 50 ms, so over time the offset falls from 80 to 30:
  // a mean of 55.5 with whole-millisecond sampling.
  const TSpread over = Summarize(o.OverTime);
  EXPECT_NEAR(over.Mean, 55.5, 0.01);
  EXPECT_NEAR(over.P05, 33.0, 0.5);
  EXPECT_NEAR(over.P95, 78.0, 0.5);
  EXPECT_EQ(o.Unmatched, 0);
  EXPECT_EQ(o.Blurred, 0);
}

TEST(Offsets, BlurredChangesAndMomentsWithoutSoundAreCounted) {
  const TScene s = SceneWithShift(88200);  // sound for 2 s only (1 s .. 3 s)
  const std::vector<TPictureChange> changes = {
      {1.5e6, 2000.0, HeardAt(1.5e6) + 10.0},   // kept
      {2.0e6, 25000.0, HeardAt(2.0e6) + 10.0},  // located too loosely
      {6.0e6, 2000.0, HeardAt(6.0e6) + 10.0},   // long after the sound
  };
  const TOffsets o = ComputeOffsets(changes, s.Matches, s.Line, Rate, TOffsetOptions{});
  ASSERT_EQ(o.AtChange.size(), 1u);
  EXPECT_NEAR(o.AtChange[0], 10.0, 1e-6);
  EXPECT_EQ(o.Blurred, 1);
  EXPECT_EQ(o.Unmatched, 1);
}

TEST(Offsets, HeardTimeFollowsTheLineAndTheShift) {
  TScene s = SceneWithShift(441000);
  s.Line.UsPerFrame = UsPerFrame * (1.0 + 100e-6);  // a slow sink clock
  double heard = 0.0;
  // At 1 s + 4 s of slow frames, frame 176400 plays: song frame 220500 = 5 s.
  ASSERT_TRUE(HeardSongMs(s.Matches, s.Line, Rate, 1e6 + 176400 * s.Line.UsPerFrame, 4096, heard));
  EXPECT_NEAR(heard, 5000.0, 1e-6);
  EXPECT_FALSE(HeardSongMs(TSongMatches{}, s.Line, Rate, 2e6, 4096, heard));
}

// ---- the reference's log ----

TEST(ReferenceLog, AudibleTimesReplaceThePrintedOnes) {
  const std::vector<TReferenceDraw> draws = {{300, 300.1, 300.3, 1000, 1200}, {325, 325.0, 325.4, 26000, 26100}};
  const std::vector<TPictureChange> changes = {{1500, 2000, 300}, {27000, 2000, 325}, {40000, 2000, 351}};
  int64_t unknown = 0;
  const std::vector<TPictureChange> got = ApplyReferenceLog(changes, draws, unknown);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_DOUBLE_EQ(got[0].ShownMs, 300.2);
  EXPECT_DOUBLE_EQ(got[1].ShownMs, 325.2);
  EXPECT_DOUBLE_EQ(got[1].TimeUs, 27000);
  EXPECT_EQ(unknown, 1);
  const std::vector<double> delays = PictureDelays(changes, draws);
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_DOUBLE_EQ(delays[0], 0.4);   // 1500 - 1100 us
  EXPECT_DOUBLE_EQ(delays[1], 0.95);  // 27000 - 26050 us
}

// ---- the monitor check ----

TEST(ArrivalLeads, FirstBlockOfEachRenderingAgainstTheLine) {
  // Renderings of five 88-frame blocks, handed out together 0.1 ms after
  // their first frame plays; the renderings are 440 frames (10 ms) apart.
  TPlayTimeLine line;
  line.InterceptUs = 0.0;
  line.UsPerFrame = UsPerFrame;
  std::vector<TSoundStamp> arrivals;
  for (int64_t rendering = 0; rendering < 20; ++rendering)
    for (int64_t block = 0; block < 5; ++block) {
      const int64_t first = rendering * 440;
      arrivals.push_back({first + block * 88, static_cast<int64_t>(std::llround(first * UsPerFrame + 100.0))});
    }
  const std::vector<double> leads = ArrivalLeads(arrivals, line, 1000.0);
  ASSERT_EQ(leads.size(), 19u);  // the first rendering has no pause before it
  for (double lead : leads) EXPECT_NEAR(lead, 0.1, 0.001);
  // A line that puts the playing 2 ms late shows as arrivals before playing.
  line.InterceptUs = 2000.0;
  for (double lead : ArrivalLeads(arrivals, line, 1000.0)) EXPECT_NEAR(lead, -1.9, 0.001);
}

// ---- statistics ----

TEST(Spread, PercentilesAndRobustError) {
  std::vector<double> values;
  for (int i = 1; i <= 101; ++i) values.push_back(i);
  values.push_back(1e6);  // one wild value
  const TSpread s = Summarize(values);
  EXPECT_EQ(s.Count, 102);
  EXPECT_DOUBLE_EQ(s.Median, 51.5);
  EXPECT_NEAR(s.P25, 26.25, 1e-9);
  EXPECT_NEAR(s.P75, 76.75, 1e-9);
  // The error comes from the interquartile range, not from the wild value.
  EXPECT_NEAR(s.MedianError, 1.2533 * (76.75 - 26.25) / 1.349 / std::sqrt(102.0), 1e-9);
  EXPECT_GT(s.StdDev, 1e4);
  EXPECT_DOUBLE_EQ(Percentile({2.0, 4.0}, 50.0), 3.0);
  EXPECT_EQ(Summarize({}).Count, 0);
}

}  // namespace
