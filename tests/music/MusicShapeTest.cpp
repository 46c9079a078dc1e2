// The track's shape, measured on the decoded file: its loudness ranges
// widely, the breakdown falls well under the first statement of the theme
// and the finale rises over it, the loud sections are bright, every scene
// change is heard as a change of colour and the final hit lands above the
// groove before it.
#include <gtest/gtest.h>

#include <cstdio>

#include "assets/music/TrackFigures.h"
#include "tests/music/DecodedMusic.h"

namespace {

const TTrackFigures& Figures() {
  static const TTrackFigures figures = MeasureTrackFigures(DecodedMusic().Left, DecodedMusic().Right);
  return figures;
}

TEST(MusicShape, ReachesItsLoudnessAndBrightnessTargets) {
  ASSERT_TRUE(DecodedMusic().Ok);
  const TTrackFigures& f = Figures();
  struct TCase {
    const char* What;
    double Value;
    double AtLeast;
  };
  const TCase cases[] = {
      {"loudness range, LU", f.LoudnessRangeLu, 6},
      {"breakdown (12-13) under the statement (8-11), LU", f.StatementLufs - f.BreakdownLufs, 3},
      {"finale (16-17) over the statement (8-11), LU", f.FinaleLufs - f.StatementLufs, 1},
      {"band above 4 kHz against all in the statement, dB", f.StatementHighBandDb, -17},
      {"band above 4 kHz against all in the finale, dB", f.FinaleHighBandDb, -17},
      {"final hit over the loudest moment of pattern 17, LU", f.FinalHitLufs - f.GrooveBeforeHitLufs, 2},
  };
  for (const TCase& c : cases) {
    std::printf("%-52s %6.2f (at least %g)\n", c.What, c.Value, c.AtLeast);
    EXPECT_GE(c.Value, c.AtLeast) << c.What;
  }
}

TEST(MusicShape, ChangesColourAtEverySceneChange) {
  ASSERT_TRUE(DecodedMusic().Ok);
  for (int i = 0; i < SceneChangeCount; ++i) {
    std::printf("into pattern %2d: %5.2f dB\n", SceneChanges[i], Figures().SceneChangeDb[i]);
    EXPECT_GE(Figures().SceneChangeDb[i], 3.0) << "into pattern " << SceneChanges[i];
  }
}

}  // namespace
