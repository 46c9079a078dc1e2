// The twisted arms, the two wave grids and the fountain.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Clock.h"
#include "core/Random.h"
#include "show/Arms.h"
#include "show/Particles.h"
#include "ShowTestSupport.h"

namespace {

double Length(TVector3 v) { return std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z); }

// Object b of every arm lies at distance b from the origin, in both scenes.
TEST_F(FreshShow, ArmObjectsLieAtTheirDistanceFromTheOrigin) {
  for (const int32_t t : {StepTime(8, 0), StepTime(9, 37)}) {
    StageFrame(t);
    for (int k = 0; k < 200; ++k) EXPECT_NEAR(Length(Spheres[k].Position), k % 10 + 1, 1e-5 * (k % 10 + 1)) << k;
  }
  StageFrame(StepTime(10, 12));
  for (int k = 0; k < 100; ++k) EXPECT_NEAR(Length(Cubes[k].Position), k % 10 + 1, 1e-5 * (k % 10 + 1)) << k;
}

TEST_F(FreshShow, SphereArmsShrinkTowardsTheTips) {
  StageFrame(StepTime(8, 5));
  EXPECT_EQ(EnabledSphereCount(), 200);
  EXPECT_EQ(EnabledCubeCount(), 0);
  EXPECT_FLOAT_EQ(Spheres[0].Radius, 1.9f);
  EXPECT_FLOAT_EQ(Spheres[199].Radius, 1.0f);
  for (int k = 0; k < 200; ++k) EXPECT_FALSE(Spheres[k].Emissive);
}

// Only the tip of each arm (cubes 9, 19, ..., 99) glows.
TEST_F(FreshShow, CubeArmsGlowAtTheTips) {
  StageFrame(StepTime(11, 40));
  EXPECT_EQ(EnabledCubeCount(), 100);
  EXPECT_EQ(EnabledSphereCount(), 0);
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(Cubes[k].Emissive, k % 10 == 9) << k;
    EXPECT_FLOAT_EQ(Cubes[k].Size, 2.5f - (k % 10 + 1) / 8.0f) << k;
  }
  EXPECT_EQ(Cubes[99].Emission, 100.0f);
}

// At TimeMs 115200 the turn angle t/40 is 2880 degrees, so the sheet is
// axis-aligned: v outer, u inner, from (-5, -5) to (5, 5).
TEST_F(FreshShow, SphereWaveGridOrderAndCorners) {
  StageFrame(115200);
  EXPECT_EQ(EnabledSphereCount(), 121);
  const struct {
    int Index;
    float X, Y;
  } corners[] = {{0, -5, -5}, {1, -4, -5}, {11, -5, -4}, {120, 5, 5}};
  for (const auto& c : corners) {
    EXPECT_NEAR(Spheres[c.Index].Position.X, c.X, 1e-4f) << c.Index;
    EXPECT_NEAR(Spheres[c.Index].Position.Y, c.Y, 1e-4f) << c.Index;
    EXPECT_LE(std::fabs(Spheres[c.Index].Position.Z), 0.8f);
  }
}

TEST(GridPosition, QuarterTurnAboutTheViewAxis) {
  ExpectVectorNear(GridPosition(1, 0, 0.25f, 90), MakeVector(0, -1, 0.25f), 1e-7f);
  ExpectVectorNear(GridPosition(0, 1, -0.5f, 90), MakeVector(1, 0, -0.5f), 1e-7f);
}

// The wave changes shape every half pattern; its height is the sphere's z.
// Step 64, the last 27 ms of a pattern, counts as a third half and wraps to
// the next variant.
TEST_F(FreshShow, SphereWaveVariantsFollowTheHalfPatterns) {
  const struct {
    int32_t Pattern, Step, Variant;
  } cases[] = {{12, 0, 0}, {12, 31, 0}, {12, 32, 1}, {13, 0, 2}, {13, 32, 3}, {13, 63, 3}, {13, 64, 0}};
  for (const auto& c : cases) {
    const int32_t t = StepTime(c.Pattern, c.Step);
    StageFrame(t);
    EXPECT_EQ(SphereWaveVariant(), c.Variant) << c.Pattern << "/" << c.Step;
    // Sphere 0 is u = v = -5.
    const double a = t / 800.0;
    const double heights[4] = {0.8 * std::sin(a - 10), 0.8 * std::cos(a - 7.5), 0.8 * std::sin(a - 7.5),
                               0.8 * std::cos(a - 5)};
    EXPECT_NEAR(Spheres[0].Position.Z, heights[c.Variant], 1e-6) << c.Pattern << "/" << c.Step;
  }
}

// Every layout shows 25 cells, and its sphere count is the number of cells
// whose entry S + n is above 0.2.
TEST_F(FreshShow, MixedGridShowsTwentyFiveCellsPerLayout) {
  for (int32_t s = 112; s <= 125; ++s) {
    const int32_t pattern = s / 8, step = (s % 8) * 8 + 3;
    StageFrame(StepTime(pattern, step));
    ASSERT_EQ(MixedGridSelector(), s);
    int spheres = 0;
    for (int n = 0; n < 25; ++n) spheres += RandomVectors[n + s].X > 0.2 ? 1 : 0;
    EXPECT_EQ(EnabledSphereCount(), spheres) << "S " << s;
    EXPECT_EQ(EnabledCubeCount(), 25 - spheres) << "S " << s;
  }
}

// The last 16 steps of pattern 15 keep the layout of steps 40 to 47.
TEST_F(FreshShow, MixedGridFreezesItsLayoutAtTheEnd) {
  for (const int32_t step : {47, 48, 56, 64}) {
    StageFrame(StepTime(15, step));
    EXPECT_EQ(MixedGridSelector(), 125) << step;
  }
  StageFrame(StepTime(15, 39));
  EXPECT_EQ(MixedGridSelector(), 124);
}

// At TimeMs 122400 the turn angle t/20 is 6120 degrees, so the grid is
// axis-aligned: u is the outer loop, cell 0 is (-4, -4), cell 1 (-4, -2).
// Sphere colours come from the sphere's own index.
TEST_F(FreshShow, MixedGridCellsRunUOuter) {
  StageFrame(122400);
  const int32_t s = MixedGridSelector();
  const auto placedAt = [&](int cell) {
    int i = 0, j = 0;
    for (int n = 0; n < cell; ++n) (RandomVectors[n + s].X > 0.2 ? i : j) += 1;
    return RandomVectors[cell + s].X > 0.2 ? Spheres[i].Position : Cubes[j].Position;
  };
  EXPECT_NEAR(placedAt(0).X, -4, 1e-4f);
  EXPECT_NEAR(placedAt(0).Y, -4, 1e-4f);
  EXPECT_NEAR(placedAt(1).X, -4, 1e-4f);
  EXPECT_NEAR(placedAt(1).Y, -2, 1e-4f);
  EXPECT_NEAR(placedAt(5).X, -2, 1e-4f);
  EXPECT_NEAR(placedAt(5).Y, -4, 1e-4f);
  const TVector3& rv = RandomVectors[1];
  EXPECT_TRUE(SameColour(Spheres[1].Colour,
                         MakeColour(static_cast<uint8_t>(std::fabs(rv.X) * 127 + 127),
                                    static_cast<uint8_t>(std::fabs(rv.Y) * 127 + 127),
                                    static_cast<uint8_t>(std::fabs(rv.Z) * 127 + 127))));
}

class Fountain : public FreshShow {
 protected:
  void SetUp() override {
    FreshShow::SetUp();
    ResetParticles();
  }
  void TearDown() override { ResetParticles(); }
};

// The first frame with an empty list: five particles born at the ball, aged
// once, drawn as spheres 1 to 5 just under full size.
TEST_F(Fountain, FirstFrameShedsFiveParticlesAtTheBall) {
  StageFrame(StepTime(16, 0));
  ASSERT_EQ(ParticleCount, 5);
  EXPECT_EQ(EnabledSphereCount(), 6);
  EXPECT_EQ(EnabledCubeCount(), 1);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(Particles[k - 1].Life, 39);
    ExpectVectorNear(Spheres[k].Position, Spheres[0].Position, 0);
    EXPECT_NEAR(Spheres[k].Radius, 1.4990625f, 1e-6f);
    EXPECT_FALSE(Spheres[k].Emissive);
  }
  EXPECT_TRUE(Spheres[0].Emissive);
  EXPECT_EQ(Spheres[0].Emission, 10.0f);
  EXPECT_FALSE(Cubes[0].Emissive);
}

// The ball runs on an ellipsoid with semi-axes 9, 3 and 6.
TEST_F(Fountain, BallStaysOnItsEllipsoid) {
  for (int32_t t = StepTime(16, 0); t < StepTime(16, 0) + 4000; t += 333) {
    StageFrame(t);
    const TVector3 p = Spheres[0].Position;
    EXPECT_NEAR(p.X * p.X / 81.0 + p.Y * p.Y / 9.0 + p.Z * p.Z / 36.0, 1.0, 1e-5) << t;
  }
}

struct TFountainDraws {
  int32_t Pattern;
  uint64_t Draws;
  int MinChannel;
  bool Grey;
};

// Pattern 16 draws 4 numbers per particle and makes greys of 200 to 255;
// pattern 17 draws 6 and makes pastels of 160 to 255 per channel.
TEST_F(Fountain, DrawsAndTintsPerPattern) {
  const TFountainDraws cases[] = {{16, 20, 200, true}, {17, 30, 160, false}};
  for (const TFountainDraws& c : cases) {
    ResetParticles();
    const uint64_t before = RandomDrawCount();
    StageFrame(StepTime(c.Pattern, 9));
    EXPECT_EQ(RandomDrawCount() - before, c.Draws) << "pattern " << c.Pattern;
    bool allGrey = true;
    for (int k = 1; k <= 5; ++k) {
      const TRGB colour = Spheres[k].Colour;
      for (const uint8_t ch : {colour.R, colour.G, colour.B}) EXPECT_GE(ch, c.MinChannel);
      allGrey = allGrey && colour.R == colour.G && colour.G == colour.B;
    }
    EXPECT_EQ(allGrey, c.Grey) << "pattern " << c.Pattern;
  }
}

// With five spawns a frame and a life of 40 frames the list settles at 195
// particles after ageing; they stay in the list under the title card.
TEST_F(Fountain, ListSettlesAt195AndOutlivesTheScene) {
  double dumpTime = StepTime(17, 0);
  for (int frame = 0; frame < 60; ++frame, dumpTime += DumpStepMs) StageFrame(DumpTimeMs(dumpTime));
  EXPECT_EQ(ParticleCount, 195);
  EXPECT_EQ(EnabledSphereCount(), 196);
  StageFrame(157086);
  EXPECT_EQ(ParticleCount, 195);
  EXPECT_EQ(EnabledSphereCount(), 0);
}

}  // namespace
