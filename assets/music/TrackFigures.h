// The figures that say whether the track has its shape: how far its
// loudness ranges, how the breakdown and the finale stand against the first
// statement of the theme, how much the colour changes at each scene change,
// how bright the loud sections are and how hard the final hit lands. The
// report prints them against their targets; the tests check the targets on
// the decoded file.
#pragma once

#include <string>
#include <vector>

#include "Timing.h"

// The patterns where the picture cuts to a new scene.
constexpr int SceneChanges[] = {4, 6, 8, 10, 12, 14, 16, 18};
constexpr int SceneChangeCount = sizeof SceneChanges / sizeof SceneChanges[0];

// The sections compared: [first, end) in patterns.
struct TSection {
  int First;
  int End;
};
constexpr TSection Statement = {8, 12};  // the theme and its answer
constexpr TSection Breakdown = {12, 14};
constexpr TSection Finale = {16, 18};

struct TTrackFigures {
  double IntegratedLufs;
  double TruePeakDb;
  double LoudnessRangeLu;
  double PatternLufs[PatternCount];  // each pattern without gating
  double StatementLufs;
  double BreakdownLufs;
  double FinaleLufs;
  // Third-octave change from the 4 beats before each scene change to the 4
  // after, and its median at the other bar lines before the final hit.
  double SceneChangeDb[SceneChangeCount];
  double OrdinaryBarLineDb;
  // Energy above 4 kHz relative to all of it.
  double StatementHighBandDb;
  double FinaleHighBandDb;
  // The final hit's loudest momentary loudness within two seconds of its
  // start, and the loudest momentary loudness of the pattern before it.
  double FinalHitLufs;
  double GrooveBeforeHitLufs;
};

TTrackFigures MeasureTrackFigures(const std::vector<float>& left, const std::vector<float>& right);

// One target: a figure (or a difference of two) that must reach a limit.
struct TTargetCheck {
  std::string What;
  double Value;
  double Limit;
  bool AtMost;  // the value must not exceed the limit; else it must reach it
  const char* Unit;
};
std::vector<TTargetCheck> CheckTargets(const TTrackFigures& figures);
bool Holds(const TTargetCheck& check);
