// The track against the picture's clock, measured on the decoded stream:
// a kick starts on every beat outside the breaks and the breakdown, within
// 2 ms of its exact time n·6000/11 ms; those beats have none; the stop is
// quiet; the final hit lands on the title card and its tail is gone before
// the show ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/music/Instruments.h"
#include "tests/music/DecodedMusic.h"

namespace {

constexpr int Rate = 44100;
constexpr int FinalBeat = 288;  // the title card: pattern 18
constexpr int ToleranceFrames = 88;  // 2 ms
// Normalised correlation with a kick's attack: above KickPresent a kick is
// there, below KickAbsent there is none.
constexpr double KickPresent = 0.7;
constexpr double KickAbsent = 0.5;

int64_t ExactBeatFrame(int beat) { return std::llround(beat * 60.0 / 110.0 * Rate); }

// The beats without a kick: the picture's breaks, where it switches its beat
// pulse off (the last four beats of patterns 5, 7 and 15), and the
// breakdown: no kick in pattern 12, half time in pattern 13 (a kick on the
// first and third beat of each bar, none on the second and fourth).
bool WithoutKick(int beat) {
  const int pattern = beat / 16;
  const int inPattern = beat % 16;
  if ((pattern == 5 || pattern == 7 || pattern == 15) && inPattern >= 12) return true;
  return pattern == 12 || (pattern == 13 && inPattern % 2 == 1);
}

const std::vector<double>& Mono() {
  static const std::vector<double> mono = [] {
    const TDecodedMusic& music = DecodedMusic();
    std::vector<double> m(music.Left.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (music.Left[i] + music.Right[i]);
    return m;
  }();
  return mono;
}

double MeanSquare(const std::vector<double>& x, int64_t first, int64_t end) {
  first = std::max<int64_t>(first, 0);
  end = std::min<int64_t>(end, static_cast<int64_t>(x.size()));
  double sum = 0;
  for (int64_t i = first; i < end; ++i) sum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
  return end > first ? sum / static_cast<double>(end - first) : 0;
}

double Db(double meanSquare) { return 10 * std::log10(meanSquare + 1e-20); }

// The first 25 ms of the synthesizer's two kicks (soft and punchy): the
// click and the pitch sweep that make the kick's attack.
std::vector<std::vector<double>> KickTemplates() {
  std::vector<std::vector<double>> templates;
  for (float tone : {0.0f, 1.0f}) {
    TVoice voice{};
    RenderNote(TNote{TPart::Kick, 0, 0, 0, 1.0f, tone, 0, 0, 1}, voice);
    templates.emplace_back(voice.Left.begin(), voice.Left.begin() + Rate / 40);
  }
  return templates;
}

struct TKickMatch {
  int64_t Lag;         // frames from the exact beat to where the kick starts
  double Correlation;  // normalised: 1 is the kick alone, unchanged
};

// Finds the kick near a beat by matched filtering: the offset, within
// 10 ms either way, at which the decoded sound looks most like a kick's
// attack.
TKickMatch FindKick(int beat) {
  static const std::vector<std::vector<double>> templates = KickTemplates();
  const std::vector<double>& x = Mono();
  const int64_t at = ExactBeatFrame(beat);
  TKickMatch best{0, -1};
  for (const std::vector<double>& t : templates) {
    const int64_t length = static_cast<int64_t>(t.size());
    double templateEnergy = 0;
    for (double v : t) templateEnergy += v * v;
    for (int64_t lag = -Rate / 100; lag <= Rate / 100; ++lag) {
      const int64_t first = at + lag;
      if (first < 0 || first + length > static_cast<int64_t>(x.size())) continue;
      double dot = 0, energy = 0;
      for (int64_t k = 0; k < length; ++k) {
        const double v = x[static_cast<size_t>(first + k)];
        dot += v * t[static_cast<size_t>(k)];
        energy += v * v;
      }
      const double c = energy > 0 ? dot / std::sqrt(energy * templateEnergy) : 0;
      if (c > best.Correlation) best = {lag, c};
    }
  }
  return best;
}

TEST(MusicSync, AKickStartsOnEveryBeatOutsideTheBreaksAndTheBreakdown) {
  ASSERT_TRUE(DecodedMusic().Ok);
  int64_t worst = 0;
  double weakest = 1;
  for (int beat = 0; beat <= FinalBeat; ++beat) {
    if (WithoutKick(beat)) continue;
    const TKickMatch kick = FindKick(beat);
    EXPECT_GT(kick.Correlation, KickPresent) << "no kick at beat " << beat;
    EXPECT_LE(std::llabs(kick.Lag), ToleranceFrames) << "beat " << beat;
    worst = std::max<int64_t>(worst, std::llabs(kick.Lag));
    weakest = std::min(weakest, kick.Correlation);
  }
  std::printf("kicks: worst offset %.2f ms, weakest match %.2f\n", worst * 1000.0 / Rate, weakest);
}

TEST(MusicSync, TheBreaksAndTheBreakdownHaveNoKickWhereTheyDropIt) {
  double strongest = 0;
  int dropped = 0;
  for (int beat = 0; beat < FinalBeat; ++beat) {
    if (!WithoutKick(beat)) continue;
    ++dropped;
    const TKickMatch kick = FindKick(beat);
    EXPECT_LT(kick.Correlation, KickAbsent) << "beat " << beat;
    strongest = std::max(strongest, kick.Correlation);
  }
  // 3 breaks of 4 beats, all 16 beats of pattern 12, 8 of pattern 13.
  EXPECT_EQ(dropped, 36);
  std::printf("beats without kick: strongest kick-like match %.2f\n", strongest);
}

TEST(MusicSync, TheLastTwoBeatsOfPattern7AreAStop) {
  // Only the echoes of the fill remain: far below the pattern around them.
  const std::vector<double>& mono = Mono();
  const double stop = Db(MeanSquare(mono, ExactBeatFrame(126) + Rate / 20, ExactBeatFrame(128)));
  const double groove = Db(MeanSquare(mono, ExactBeatFrame(112), ExactBeatFrame(124)));
  std::printf("stop %.1f dB below the groove\n", groove - stop);
  EXPECT_LT(stop, groove - 20);
}

TEST(MusicSync, TheFinalHitFadesToSilenceBeforeTheShowEnds) {
  const std::vector<double>& mono = Mono();
  const int64_t showEnd = Rate * 1636 / 10;  // 163.6 s
  double peak = 0;
  for (size_t i = static_cast<size_t>(showEnd); i < mono.size(); ++i) peak = std::max(peak, std::fabs(mono[i]));
  EXPECT_LT(peak, 1e-3) << "level after 163.6 s";
  // The hit itself is loud: its first second is as loud as the groove before it.
  const double hit = Db(MeanSquare(mono, ExactBeatFrame(FinalBeat), ExactBeatFrame(FinalBeat) + Rate));
  const double groove = Db(MeanSquare(mono, ExactBeatFrame(FinalBeat - 16), ExactBeatFrame(FinalBeat)));
  EXPECT_GT(hit, groove - 6);
}

}  // namespace
