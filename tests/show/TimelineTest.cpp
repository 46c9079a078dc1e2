// Which scene runs when, TurnPoint, and fields that persist between scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "assets/Assets.h"
#include "assets/music/TrackFigures.h"
#include "core/FrameImages.h"
#include "show/SceneTable.h"
#include "ShowTestSupport.h"

namespace {

struct TDispatchCase {
  int32_t TimeMs;
  const char* Scene;
  TRGB SkyBottom, SkyTop;
  int Spheres, Cubes;
};

// Each scene recognised by its sky and the number of objects it enables.
// Around the edges of every range, including both edges the show's music
// marks: 34907/34908 and 157085/157086.
const TDispatchCase DispatchCases[] = {
    {0, "cloud", {0, 0, 0}, {0, 0, 0}, 51, 31},
    {34907, "cloud", {128, 128, 128}, {255, 255, 255}, 51, 31},
    {52362, "ring", {255, 255, 255}, {64, 64, 128}, 20, 4},
    {69816, "sphere arms", {16, 32, 48}, {255, 255, 255}, 200, 0},
    {87269, "sphere arms", {16, 32, 48}, {255, 255, 255}, 200, 0},
    {87270, "cube arms", {16, 32, 64}, {255, 255, 255}, 0, 100},
    {104724, "sphere wave", {255, 255, 255}, {0, 0, 16}, 121, 0},
    {139632, "fountain", {210, 195, 195}, {64, 52, 52}, 6, 1},
    {157085, "fountain", {210, 195, 195}, {64, 52, 52}, 6, 1},
};

class Dispatch : public FreshShow, public ::testing::WithParamInterface<TDispatchCase> {};

TEST_P(Dispatch, RunsTheSceneOfThePattern) {
  const TDispatchCase& c = GetParam();
  StageFrame(c.TimeMs);
  EXPECT_TRUE(SameColour(SkyBottomColour, c.SkyBottom)) << c.Scene;
  EXPECT_TRUE(SameColour(SkyTopColour, c.SkyTop)) << c.Scene;
  EXPECT_EQ(EnabledSphereCount(), c.Spheres) << c.Scene;
  EXPECT_EQ(EnabledCubeCount(), c.Cubes) << c.Scene;
}

INSTANTIATE_TEST_SUITE_P(Patterns, Dispatch, ::testing::ValuesIn(DispatchCases));

// The logo wall: one ball per set pixel of the logo and a wall of 35 cubes.
TEST_F(FreshShow, LogoWallRunsFromPattern4To5) {
  int balls = 0;
  for (int i = 0; i < 15 * 7; ++i) balls += LogoBitmap[TgaPixelOffset + i] != 0 ? 1 : 0;
  for (const int32_t t : {34908, 52361}) {
    StageFrame(t);
    EXPECT_TRUE(SameColour(SkyBottomColour, MakeColour(255, 255, 255)));
    EXPECT_TRUE(SameColour(SkyTopColour, MakeColour(0, 0, 0)));
    EXPECT_EQ(EnabledSphereCount(), balls) << t;
    EXPECT_EQ(EnabledCubeCount(), 35) << t;
  }
}

// The mixed grid shares its sky with the logo wall; it shows 25 cells in all.
TEST_F(FreshShow, MixedGridRunsFromPattern14To15) {
  for (const int32_t t : {122178, 139631}) {
    StageFrame(t);
    EXPECT_TRUE(SameColour(SkyTopColour, MakeColour(0, 0, 0)));
    EXPECT_EQ(EnabledSphereCount() + EnabledCubeCount(), 25) << t;
  }
}

// From 157086 on, pattern 19 included, the title card replaces the picture
// and no object is enabled.
TEST_F(FreshShow, TitleCardRunsFromPattern18On) {
  for (const int32_t t : {157086, 165818, 200000}) {
    StageFrame(157085);  // the fountain first, so there is something to switch off
    StageFrame(t);
    EXPECT_EQ(EnabledSphereCount(), 0) << t;
    EXPECT_EQ(EnabledCubeCount(), 0) << t;
  }
  StageFrame(157086);
  for (int i = 0; i < FrameBytes; ++i) ASSERT_EQ(RenderBuffer[i], 255) << "byte " << i;
}

struct TTurnCase {
  TVector3 Point;
  float Yaw, Pitch;
  TVector3 Expected;
};

// The pattern of frame n of a dump run, its clock stepped as the show steps it.
int32_t PatternOfFrame(int32_t n) {
  double dumpTime = 0.0;
  for (int32_t i = 0; i < n; ++i) dumpTime += DumpStepMs;
  return DeriveClockValues(DumpTimeMs(dumpTime)).PatternIndex;
}

// Every pattern belongs to exactly one scene, in show order, and every
// scene's benchmark block (60 frames, the default) lies inside it.
TEST(SceneTable, ScenesFollowEachOtherAndAreMeasuredInside) {
  constexpr int32_t BlockFrames = 60;
  int32_t next = 0;
  std::set<std::string> names;
  for (const TScene& scene : SceneTable) {
    SCOPED_TRACE(scene.Name);
    EXPECT_TRUE(names.insert(scene.Name).second) << "names are unique";
    EXPECT_EQ(scene.FirstPattern, next);
    EXPECT_GE(scene.LastPattern, scene.FirstPattern);
    for (const int32_t n : {scene.BenchFrame, scene.BenchFrame + BlockFrames - 1}) {
      const int32_t p = PatternOfFrame(n);
      EXPECT_TRUE(p >= scene.FirstPattern && p <= scene.LastPattern) << "frame " << n << " is in pattern " << p;
    }
    next = scene.LastPattern == LastOfShow ? LastOfShow : scene.LastPattern + 1;
  }
  EXPECT_EQ(next, LastOfShow) << "the last scene runs to the end of the show";
  EXPECT_EQ(SceneTable[SceneCount - 1].FirstPattern, TitleCardPattern);
}

// The music is composed to the scenes: it changes colour where a scene
// begins, and its final hit is the title card's pattern, the last one the
// show reaches.
TEST(SceneTable, TheMusicChangesWhereTheScenesChange) {
  std::vector<int> sceneStarts;
  for (int32_t i = 1; i < SceneCount; ++i) sceneStarts.push_back(SceneTable[i].FirstPattern);
  EXPECT_EQ(sceneStarts, std::vector<int>(std::begin(SceneChanges), std::end(SceneChanges)));
  EXPECT_EQ(FinalPattern, SceneTable[SceneCount - 1].FirstPattern);
  EXPECT_EQ(PatternCount, FinalPattern + 1);
  EXPECT_EQ(DeriveClockValues(static_cast<int32_t>(ShowEndMs)).PatternIndex, FinalPattern);
}

TEST(TurnPoint, QuarterTurnsAndNoTurn) {
  const TTurnCase cases[] = {
      {{1, 0, 0}, 90, 0, {0, 0, -1}},
      {{0, 0, 1}, 0, 90, {0, -1, 0}},
      {{0, 1, 0}, 0, 90, {0, 0, 1}},
      {{0.3f, -0.7f, 2.5f}, 0, 0, {0.3f, -0.7f, 2.5f}},
  };
  for (const TTurnCase& c : cases) ExpectVectorNear(TurnPoint(c.Point, c.Yaw, c.Pitch), c.Expected, 1e-7f);
  const TVector3 same = TurnPoint(MakeVector(0.3f, -0.7f, 2.5f), 0, 0);
  EXPECT_EQ(same.X, 0.3f);
  EXPECT_EQ(same.Y, -0.7f);
  EXPECT_EQ(same.Z, 2.5f);
}

// Yaw about Y first, then pitch about X: checked against a double-precision
// rotation in that order (the other order gives a different point).
TEST(TurnPoint, YawBeforePitch) {
  const double yaw = 30 * M_PI / 180, pitch = 45 * M_PI / 180;
  const double x1 = 1 * std::cos(yaw) + 3 * std::sin(yaw), z1 = 3 * std::cos(yaw) - 1 * std::sin(yaw);
  const TVector3 expected = MakeVector(static_cast<float>(x1), static_cast<float>(2 * std::cos(pitch) - z1 * std::sin(pitch)),
                                       static_cast<float>(2 * std::sin(pitch) + z1 * std::cos(pitch)));
  ExpectVectorNear(TurnPoint(MakeVector(1, 2, 3), 30, 45), expected, 1e-6f);
}

// Scenes write only their own fields: after the sphere arms, a seek back to
// pattern 2 shows the cloud spheres white, with the arms' radii and no glow,
// and not the population's pastel colours.
TEST_F(FreshShow, SeekingBackKeepsWhatTheLastSceneWrote) {
  const TRGB populationColour = Spheres[1].Colour;
  ASSERT_FALSE(SameColour(populationColour, MakeColour(255, 255, 255)));
  StageFrame(StepTime(8, 0));
  StageFrame(StepTime(2, 5));
  for (int i = 1; i <= 50; ++i) {
    const int b = i % 10 + 1;  // sphere i is object b of its arm
    EXPECT_TRUE(Spheres[i].Enabled);
    EXPECT_TRUE(SameColour(Spheres[i].Colour, MakeColour(255, 255, 255))) << i;
    EXPECT_FLOAT_EQ(Spheres[i].Radius, 2.0f - b / 10.0f) << i;
    EXPECT_FALSE(Spheres[i].Emissive) << i;
  }
  // Objects the cloud does not name stay disabled whatever the arms set.
  for (int i = 51; i < 200; ++i) EXPECT_FALSE(Spheres[i].Enabled) << i;
}

}  // namespace
