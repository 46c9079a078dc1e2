/*
 * Measures a stereo track against the pattern grid and judges the result. MeasureTrackFigures
 * turns pattern numbers into sample ranges and gathers loudness, brightness and colour figures;
 * CheckTargets sets some of them, or differences of two, against limits, and Holds decides each
 * one. The bar spectra are computed once and serve both the scene changes and the ordinary bar
 * lines they are compared with.
 */
#include "TrackFigures.h"

#include <algorithm>
#include <string>

#include "Loudness.h"
#include "BandLevels.h"

namespace {

// The full track has 7320600 frames, so the value fits even where long has 32 bits.
long Frame(int64_t sample) { return static_cast<long>(sample); }

// The bounds are passed on unclamped. The last pattern ends at sample 7312582, inside the 7320600
// frames of a full track.
double SectionLufs(const std::vector<float>& left, const std::vector<float>& right, TSection s) {
  return UngatedLoudness(left, right, Frame(PatternSample(s.First)), Frame(PatternSample(s.End)));
}

double HighBandDb(const std::vector<float>& left, const std::vector<float>& right, TSection s) {
  return ShareAboveDb(PowerSpectrum(left, right, Frame(PatternSample(s.First)), Frame(PatternSample(s.End))), 4000);
}

// The third-octave levels of every bar (four beats) of the patterns.
std::vector<TBandLevels> BarLevels(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<TBandLevels> bars;
  const int64_t frames = static_cast<int64_t>(left.size());
  for (int bar = 0; bar < PatternCount * BarsPerPattern; ++bar) {
    const int64_t first = StepSample(static_cast<int64_t>(bar) * StepsPerBar);
    // A bar ends where the next one starts, so rounding leaves no gap or overlap. The cap matters
    // for a buffer that stops before the last bar does.
    const int64_t end = std::min(frames, StepSample(static_cast<int64_t>(bar + 1) * StepsPerBar));
    bars.push_back(ThirdOctaveLevels(PowerSpectrum(left, right, Frame(first), Frame(end))));
  }
  return bars;
}

// The colour change at a bar line: the bar before it against the bar after it.
double ColourChange(const std::vector<TBandLevels>& bars, int barLine) {
  return MeanLevelDifference(bars[static_cast<size_t>(barLine - 1)], bars[static_cast<size_t>(barLine)]);
}

bool IsSceneChange(int barLine) {
  return barLine % BarsPerPattern == 0 &&
         std::count(SceneChanges, SceneChanges + SceneChangeCount, barLine / BarsPerPattern) > 0;
}

// The median colour change at the bar lines that are not scene changes,
// before the final hit: what an ordinary bar line sounds like.
double OrdinaryColourChange(const std::vector<TBandLevels>& bars) {
  std::vector<double> changes;
  for (int barLine = 1; barLine < FinalPattern * BarsPerPattern; ++barLine)
    if (!IsSceneChange(barLine)) changes.push_back(ColourChange(bars, barLine));
  std::nth_element(changes.begin(), changes.begin() + static_cast<long>(changes.size() / 2), changes.end());
  return changes[changes.size() / 2];
}

// The highest momentary loudness of the windows within [first, first + frames).
double LoudestMoment(const std::vector<float>& left, const std::vector<float>& right, long first, long frames) {
  const std::vector<double> momentary = SlidingLoudness(left, right, first, first + frames, 4);
  // The range must hold at least one window, since the result of max_element is dereferenced.
  return *std::max_element(momentary.begin(), momentary.end());
}

}  // namespace

TTrackFigures MeasureTrackFigures(const std::vector<float>& left, const std::vector<float>& right) {
  TTrackFigures f{};
  const TLoudnessReport loudness = MeasureLoudness(left, right);
  f.IntegratedLufs = loudness.IntegratedLufs;
  f.TruePeakDb = loudness.TruePeakDb;
  f.LoudnessRangeLu = LoudnessRange(left, right);
  for (int p = 0; p < PatternCount; ++p) f.PatternLufs[p] = SectionLufs(left, right, {p, p + 1});
  f.StatementLufs = SectionLufs(left, right, Statement);
  f.BreakdownLufs = SectionLufs(left, right, Breakdown);
  f.FinaleLufs = SectionLufs(left, right, Finale);
  const std::vector<TBandLevels> bars = BarLevels(left, right);
  for (int i = 0; i < SceneChangeCount; ++i) f.SceneChangeDb[i] = ColourChange(bars, SceneChanges[i] * BarsPerPattern);
  f.OrdinaryBarLineDb = OrdinaryColourChange(bars);
  f.StatementHighBandDb = HighBandDb(left, right, Statement);
  f.FinaleHighBandDb = HighBandDb(left, right, Finale);
  // Looks at the two seconds from sample 6927709, where pattern 18 starts; the groove figure
  // covers the whole of pattern 17, so the two ranges meet without sharing a sample.
  f.FinalHitLufs = LoudestMoment(left, right, Frame(PatternSample(FinalPattern)), 2 * SampleRate);
  f.GrooveBeforeHitLufs = LoudestMoment(left, right, Frame(PatternSample(FinalPattern - 1)),
                                        Frame(PatternSample(FinalPattern) - PatternSample(FinalPattern - 1)));
  return f;
}

std::vector<TTargetCheck> CheckTargets(const TTrackFigures& f) {
  // Integrated loudness appears twice to form a range, -15 to -13. Differences are ordered so that
  // the wanted direction is positive: a statement at -12 and a breakdown at -16 give 4, which
  // meets the 3 asked for. PatternLufs and OrdinaryBarLineDb enter no check.
  std::vector<TTargetCheck> checks = {
      {"integrated loudness", f.IntegratedLufs, -13.0, true, "LUFS"},
      {"integrated loudness", f.IntegratedLufs, -15.0, false, "LUFS"},
      {"true peak", f.TruePeakDb, -1.0, true, "dBTP"},
      {"loudness range", f.LoudnessRangeLu, 6.0, false, "LU"},
      {"breakdown (12-13) under the statement (8-11)", f.StatementLufs - f.BreakdownLufs, 3.0, false, "LU"},
      {"finale (16-17) over the statement (8-11)", f.FinaleLufs - f.StatementLufs, 1.0, false, "LU"},
      {"band above 4 kHz in the statement (8-11)", f.StatementHighBandDb, -17.0, false, "dB"},
      {"band above 4 kHz in the finale (16-17)", f.FinaleHighBandDb, -17.0, false, "dB"},
      {"final hit over the loudest moment of pattern 17", f.FinalHitLufs - f.GrooveBeforeHitLufs, 2.0, false, "LU"},
  };
  for (int i = 0; i < SceneChangeCount; ++i)
    checks.push_back({"colour change into pattern " + std::to_string(SceneChanges[i]), f.SceneChangeDb[i], 3.0, false,
                      "dB"});
  return checks;
}

// A value equal to the limit passes either way, and a NaN fails either way because both
// comparisons are false.
bool Holds(const TTargetCheck& check) { return check.AtMost ? check.Value <= check.Limit : check.Value >= check.Limit; }
