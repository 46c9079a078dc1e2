// The loudness meter against signals of known loudness, and the track's
// level as decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/music/Loudness.h"
#include "tests/music/DecodedMusic.h"

namespace {

constexpr int Rate = 44100;

// A stereo sine with the same amplitude (dBFS) in both channels.
void AppendSine(std::vector<float>& left, std::vector<float>& right, double hz, double dbfs, double seconds,
                double phase = 0) {
  const double amplitude = std::pow(10.0, dbfs / 20);
  const size_t frames = static_cast<size_t>(seconds * Rate);
  for (size_t i = 0; i < frames; ++i) {
    const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / Rate + phase));
    left.push_back(v);
    right.push_back(v);
  }
}

TEST(LoudnessMeter, ReadsReferenceTones) {
  // A 1 kHz tone at -23 dBFS in both channels is -23 LUFS by definition of
  // the scale; at 100 Hz the K-weighting's high-pass takes 1.8 dB away.
  struct TCase {
    double Hz;
    double Dbfs;
    double Lufs;
  };
  for (const TCase& c : {TCase{1000, -23, -23.0}, TCase{1000, -14, -14.0}, TCase{100, -20, -21.8}}) {
    std::vector<float> left, right;
    AppendSine(left, right, c.Hz, c.Dbfs, 5);
    EXPECT_NEAR(IntegratedLoudness(left, right), c.Lufs, 0.1) << c.Hz << " Hz at " << c.Dbfs << " dBFS";
  }
}

TEST(LoudnessMeter, GatesQuietPassagesOut) {
  // Ten seconds at -36, sixty at -23, ten at -36: the quiet parts fall below
  // the relative gate and the reading stays -23. Silence is gated absolutely.
  std::vector<float> left, right;
  AppendSine(left, right, 1000, -36, 10);
  AppendSine(left, right, 1000, -23, 60);
  AppendSine(left, right, 1000, -36, 10);
  left.resize(left.size() + 10 * Rate, 0.0f);
  right.resize(right.size() + 10 * Rate, 0.0f);
  EXPECT_NEAR(IntegratedLoudness(left, right), -23.0, 0.1);
}

TEST(LoudnessMeter, FindsPeaksBetweenSamples) {
  // A quarter-rate sine shifted by 45 degrees never has a sample on its
  // crest: the samples peak 3 dB below the true peak.
  std::vector<float> left, right;
  AppendSine(left, right, Rate / 4.0, -6, 1, M_PI / 4);
  EXPECT_NEAR(SamplePeak(left, right), -9.01, 0.05);
  EXPECT_NEAR(TruePeak(left, right), -6.0, 0.2);
}

TEST(LoudnessMeter, ReadsTheLoudnessRangeOfSteppedTones) {
  // 1 kHz tones, 20 s at each level in turn: the short-term loudness spends
  // most of its time at the levels, so the range is the spread of the
  // levels that pass the relative gate (20 LU under the mean).
  struct TCase {
    std::vector<double> Dbfs;
    double RangeLu;
  };
  const TCase cases[] = {
      {{-20, -30}, 10}, {{-20, -15}, 5}, {{-40, -20}, 20}, {{-50, -35, -20, -35, -50}, 15}, {{-23}, 0}};
  for (const TCase& c : cases) {
    std::vector<float> left, right;
    for (double level : c.Dbfs) AppendSine(left, right, 1000, level, 20);
    EXPECT_NEAR(LoudnessRange(left, right), c.RangeLu, 0.2) << c.Dbfs.size() << " steps from " << c.Dbfs[0] << " dBFS";
  }
}

TEST(LoudnessMeter, FollowsAShortBurstMomentarilyButNotInTheShortTerm) {
  // Ten seconds at -30 dBFS with one second at -20 in the middle: the
  // momentary loudness (400 ms) reaches the burst's -20 LUFS; the
  // short-term loudness (3 s) sees a third of it, 10·log10(1/3 + 2/3·0.1)
  // = -4 LU under it.
  std::vector<float> left, right;
  AppendSine(left, right, 1000, -30, 5);
  AppendSine(left, right, 1000, -20, 1);
  AppendSine(left, right, 1000, -30, 5);
  const long end = static_cast<long>(left.size());
  const std::vector<double> momentary = SlidingLoudness(left, right, 0, end, 4);
  const std::vector<double> shortTerm = SlidingLoudness(left, right, 0, end, 30);
  EXPECT_EQ(momentary.size(), 110u - 3);
  EXPECT_NEAR(*std::max_element(momentary.begin(), momentary.end()), -20.0, 0.1);
  EXPECT_NEAR(*std::min_element(momentary.begin(), momentary.end()), -30.0, 0.1);
  EXPECT_NEAR(*std::max_element(shortTerm.begin(), shortTerm.end()), -24.0, 0.1);
}

TEST(MusicLevel, IsMinus14LufsUnderAMinus1DbTruePeakWithoutClipping) {
  const TDecodedMusic& music = DecodedMusic();
  ASSERT_TRUE(music.Ok);
  const double lufs = IntegratedLoudness(music.Left, music.Right);
  const double truePeak = TruePeak(music.Left, music.Right);
  std::printf("decoded: %.2f LUFS integrated, %.2f dBTP true peak\n", lufs, truePeak);
  EXPECT_NEAR(lufs, -14.0, 1.0);
  EXPECT_LE(truePeak, -1.0);
  int clipped = 0;
  for (int16_t s : music.Pcm) clipped += s == 32767 || s == -32768;
  EXPECT_EQ(clipped, 0);
}

}  // namespace
