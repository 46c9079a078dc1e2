// The first three scenes: the orbiting cloud, the logo wall and the ring room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/Assets.h"
#include "core/Clock.h"
#include "ShowTestSupport.h"

namespace {

int LogoBallCount() {
  int n = 0;
  for (int i = 0; i < 15 * 7; ++i) n += LogoBitmap[TgaPixelOffset + i] != 0 ? 1 : 0;
  return n;
}

// In patterns 0 and 1 the cloud stands still at five times its entries.
TEST_F(FreshShow, CloudStandsAtFiveTimesItsRandomVectorsInPatterns0And1) {
  for (const int32_t t : {0, 5000, StepTime(1, 64)}) {
    StageFrame(t);
    for (int i = 1; i <= 50; ++i) {
      const TVector3 expected = VecScale(RandomVectors[i], 5.0f);
      ASSERT_EQ(Spheres[i].Position.X, expected.X) << t << " sphere " << i;
      ASSERT_EQ(Spheres[i].Position.Y, expected.Y) << t << " sphere " << i;
      ASSERT_EQ(Spheres[i].Position.Z, expected.Z) << t << " sphere " << i;
    }
    for (int j = 0; j <= 30; ++j) {
      const TVector3 expected = VecScale(RandomVectors[j + 50], 5.0f);
      ASSERT_EQ(Cubes[j].Position.X, expected.X) << t << " cube " << j;
      ASSERT_EQ(Cubes[j].Position.Y, expected.Y) << t << " cube " << j;
      ASSERT_EQ(Cubes[j].Position.Z, expected.Z) << t << " cube " << j;
      ASSERT_EQ(Cubes[j].Size, 0.8f);
    }
  }
}

// From pattern 2 every object revolves about the origin: it leaves its
// resting place but keeps its distance.
TEST_F(FreshShow, CloudRevolvesFromPattern2) {
  StageFrame(StepTime(2, 10));
  int moved = 0;
  for (int i = 1; i <= 50; ++i) {
    const TVector3 rest = VecScale(RandomVectors[i], 5.0f);
    const TVector3 p = Spheres[i].Position;
    EXPECT_NEAR(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z),
                std::sqrt(rest.X * rest.X + rest.Y * rest.Y + rest.Z * rest.Z), 1e-4);
    moved += (p.X != rest.X || p.Y != rest.Y || p.Z != rest.Z) ? 1 : 0;
  }
  EXPECT_GT(moved, 45);
}

struct TGlowCase {
  int32_t TimeMs;
  float Radius;
  TRGB Colour;
};

// Swelling with the beat in patterns 0 and 1, then full size and white.
TEST_F(FreshShow, GlowingSpherePulsesOnlyInPatterns0And1) {
  const TGlowCase cases[] = {
      {0, 2.5f, {255, 255, 255}},                // BeatPulse 1
      {300, 0.0f, {128, 0, 0}},                  // BeatPulse 0
      {StepTime(2, 2), 2.5f, {255, 255, 255}},   // pattern 2, off the beat
  };
  for (const TGlowCase& c : cases) {
    StageFrame(c.TimeMs);
    EXPECT_EQ(Spheres[0].Radius, c.Radius) << c.TimeMs;
    EXPECT_TRUE(SameColour(Spheres[0].Colour, c.Colour)) << c.TimeMs;
    EXPECT_TRUE(Spheres[0].Emissive);
  }
}

struct TSkyCase {
  int32_t Beat;
  uint8_t Bottom, Top;
};

TEST_F(FreshShow, CloudSkyBrightensFromBeat32) {
  const TSkyCase cases[] = {{31, 0, 0}, {32, 0, 0}, {33, 4, 8}, {64, 128, 255}};
  for (const TSkyCase& c : cases) {
    StageFrame(c.Beat * 545);
    ASSERT_EQ(BeatIndex, c.Beat);
    EXPECT_TRUE(SameColour(SkyBottomColour, MakeColour(c.Bottom, c.Bottom, c.Bottom))) << c.Beat;
    EXPECT_TRUE(SameColour(SkyTopColour, MakeColour(c.Top, c.Top, c.Top))) << c.Beat;
  }
}

// One of three interleaved groups of cubes 0 to 49 glows per beat.
TEST_F(FreshShow, CloudCubesFlashInThreeGroups) {
  const struct {
    int32_t Beat;
    int FirstGlowing;
  } cases[] = {{2, 0}, {3, 2}, {4, 1}};
  for (const auto& c : cases) {
    StageFrame(c.Beat * 545 + 200);
    for (int j = 0; j < 50; ++j) {
      const bool glows = j % 3 == c.FirstGlowing;
      EXPECT_EQ(Cubes[j].Emissive, glows) << "beat " << c.Beat << " cube " << j;
      EXPECT_EQ(Cubes[j].Emission, glows ? 10.0f : 0.0f) << "beat " << c.Beat << " cube " << j;
    }
  }
}

TEST_F(FreshShow, CloudSharpensOverTheScene) {
  StageFrame(0);
  EXPECT_EQ(Camera.BlurStrength, 4.5f);
  EXPECT_EQ(Camera.FocusDistance, 5.0f);
  StageFrame(64 * 545);
  EXPECT_EQ(Camera.BlurStrength, 0.5f);
}

// The show's own logo is made of 30 balls.
TEST(LogoBitmap, Has30SetPixels) { EXPECT_EQ(LogoBallCount(), 30); }

// Stored rows come bottom-first: ball 0 is the first set pixel of the bottom
// row, at y = -3, and the last ball lies in the top row, at y = +3. One ball
// per set pixel and 35 cubes.
TEST_F(FreshShow, LogoBallsFollowTheStoredRows) {
  StageFrame(StepTime(4, 3));
  const int balls = LogoBallCount();
  EXPECT_EQ(EnabledSphereCount(), balls);
  EXPECT_EQ(EnabledCubeCount(), 35);
  int firstColumn = 0;
  while (LogoBitmap[TgaPixelOffset + firstColumn] == 0) ++firstColumn;
  ExpectVectorNear(Spheres[0].Position, MakeVector(7.0f - firstColumn, -3, 0), 0);
  EXPECT_EQ(Spheres[balls - 1].Position.Y, 3.0f);
  EXPECT_FALSE(Spheres[balls].Enabled);
}

// The sparkle runs down the list one ball per step.
TEST_F(FreshShow, LogoSparkleMovesOneBallPerStep) {
  const struct {
    int32_t Step;
    std::vector<int> Glowing;
  } cases[] = {{0, {0, 16}}, {1, {15}}, {2, {14}}};
  for (const auto& c : cases) {
    StageFrame(StepTime(4, c.Step));
    for (int k = 0; k < LogoBallCount(); ++k) {
      const bool glows = std::find(c.Glowing.begin(), c.Glowing.end(), k) != c.Glowing.end();
      EXPECT_EQ(Spheres[k].Emissive, glows) << "step " << c.Step << " ball " << k;
      EXPECT_TRUE(SameColour(Spheres[k].Colour, glows ? MakeColour(255, 255, 255) : MakeColour(255, 255, 240)));
    }
  }
}

// The balls swell from 0.75 at beat 64 and pulse with the beat, except in the
// last 16 steps of pattern 5, where the pulse rests.
TEST_F(FreshShow, LogoBallsSwellAndPulse) {
  StageFrame(34908);  // beat 64, BeatPulse 1
  EXPECT_FLOAT_EQ(Spheres[0].Radius, 0.875f);
  StageFrame(StepTime(5, 60));
  EXPECT_EQ(BeatPulse, 0.0f);
  EXPECT_FLOAT_EQ(Spheres[0].Radius, (BeatIndex - 64) / 80.0f + 0.75f);
}

// The middle cube of the wall (a = 0, b = 0, cube 17) sits at (0, 0, 2)
// turned by (g, g, 0).
TEST_F(FreshShow, LogoWallCubesTurnTogether) {
  const int32_t t = StepTime(4, 20);
  StageFrame(t);
  const TCube& middle = Cubes[17];
  ExpectVectorNear(middle.Position, MakeVector(0, 0, 2), 0);
  const auto g = static_cast<float>(t / 30.0);
  TCube expected{};
  BuildCubeRotation(expected, g, g, 0);
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 3; ++n) EXPECT_EQ(middle.Rotation.M[m][n], expected.Rotation.M[m][n]);
  ExpectVectorNear(Cubes[0].Position, MakeVector(-9, -6, 2), 0);
  ExpectVectorNear(Cubes[34].Position, MakeVector(9, 6, 2), 0);
}

// Five spheres glow, those whose index leaves the 8-step group's remainder.
TEST_F(FreshShow, RingGlowGroupMovesEvery8Steps) {
  const struct {
    int32_t Step;
    int FirstGlowing;
  } cases[] = {{0, 4}, {8, 1}, {15, 1}, {16, 2}, {24, 3}};
  for (const auto& c : cases) {
    StageFrame(StepTime(6, c.Step));
    int glowing = 0;
    for (int i = 1; i <= 20; ++i) {
      const bool glows = i % 4 == c.FirstGlowing % 4;
      EXPECT_EQ(Spheres[i].Emissive, glows) << "step " << c.Step << " sphere " << i;
      glowing += Spheres[i].Emissive ? 1 : 0;
    }
    EXPECT_EQ(glowing, 5);
    EXPECT_FALSE(Spheres[0].Enabled);
  }
}

TEST_F(FreshShow, RingGlowFlaresWithTheBeat) {
  StageFrame(StepTime(6, 0));  // 52362: a beat starts 47 ms earlier, BeatPulse 1
  ASSERT_EQ(BeatPulse, 1.0f);
  EXPECT_EQ(Spheres[4].Emission, 101.0f);
  StageFrame(StepTime(7, 48));  // the pulse rests; group 2 glows
  ASSERT_TRUE(Spheres[2].Emissive);
  EXPECT_EQ(Spheres[2].Emission, 1.0f);
}

// The ring has radius 6; the room is four grey cubes of edge 30.
TEST_F(FreshShow, RingCirclesInsideTheRoom) {
  StageFrame(StepTime(7, 3));
  for (int i = 1; i <= 20; ++i) {
    const TVector3 p = Spheres[i].Position;
    EXPECT_NEAR(std::hypot(p.X, p.Z), 6.0, 1e-5);
    EXPECT_LE(std::fabs(p.Y), 2.0f);
  }
  const TVector3 room[4] = {{0, -18, 0}, {0, 18, 0}, {-24, 0, 0}, {24, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    ExpectVectorNear(Cubes[k].Position, room[k], 0);
    EXPECT_EQ(Cubes[k].Size, 30.0f);
  }
  EXPECT_EQ(EnabledCubeCount(), 4);
}

}  // namespace
