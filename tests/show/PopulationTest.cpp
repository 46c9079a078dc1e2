// The opening population: counts, ranges, and the exact draws, checked
// against an independent Mersenne Twister.
#include <gtest/gtest.h>

#include <random>

#include "core/Random.h"
#include "ShowTestSupport.h"

namespace {

// Pins down the random stream behind the starting objects. One test counts the numbers drawn, two
// check fixed fields and value ranges after a fresh start, and the last replays the stream on a
// second generator, object by object. The replay needs both generators to share a seed and the
// reference to skip the numbers already spent on the random vectors. Spheres come before cubes, so
// one draw added, dropped or moved shifts everything after it.
constexpr uint64_t RandomVectorDraws = 3ull * RandomVectorCount;
// 250 spheres take 6 draws each (3 colour, 3 position) and 251 cubes take 9 (3 angles more): 1500
// + 2259.
constexpr uint64_t PopulationDraws = 3759;

// The program's generator rebuilt from the standard engine: floor(u·n/2^32).
struct TReferenceRandom {
  std::mt19937 Engine{0};
  TReferenceRandom() { Engine.discard(RandomVectorDraws); }
  // The product needs 64 bits; its upper half lies in 0 to n - 1.
  int32_t Next(int32_t n) { return static_cast<int32_t>((static_cast<uint64_t>(Engine()) * n) >> 32); }
  // Steps of 0.001: a draw of 0 gives -5, 9999 gives 4.999.
  float Coordinate() { return static_cast<float>(Next(10000) / 1000.0 - 5.0); }
};

// Runs the start-up steps singly so that the counter can be read between the vectors and the
// population.
TEST(Population, DrawsExactly3759NumbersAfterTheRandomVectors) {
  ResetRandom();
  InitScene(Spheres, Cubes, Camera);
  FillRandomVectors();
  ASSERT_EQ(RandomDrawCount(), RandomVectorDraws);
  PopulateScene();
  EXPECT_EQ(RandomDrawCount(), RandomVectorDraws + PopulationDraws);
}

TEST_F(FreshShow, HoldsTheGlowingSphereAnd250SpheresAnd251Cubes) {
  ASSERT_EQ(Spheres.size(), 251u);
  ASSERT_EQ(Cubes.size(), 251u);
  const TSphere& glow = Spheres[0];
  EXPECT_TRUE(glow.Emissive);
  EXPECT_EQ(glow.Emission, 1.0f);
  EXPECT_EQ(glow.Radius, 0.1f);
  EXPECT_TRUE(SameColour(glow.Colour, MakeColour(255, 255, 255)));
  ExpectVectorNear(glow.Position, MakeVector(0, 3, 0), 0);
  for (int i = 1; i < 251; ++i) {
    EXPECT_FALSE(Spheres[i].Emissive) << i;
    EXPECT_EQ(Spheres[i].Radius, 0.8f) << i;
  }
  for (const TCube& cube : Cubes) {
    EXPECT_FALSE(cube.Emissive);
    EXPECT_EQ(cube.Size, 0.9f);
  }
}

void ExpectRandomObject(TVector3 position, TRGB colour) {
  for (const float v : {position.X, position.Y, position.Z}) {
    EXPECT_GE(v, -5.0f);
    EXPECT_LE(v, 4.999f);
  }
  for (const uint8_t c : {colour.R, colour.G, colour.B}) EXPECT_GE(c, 128);
}

TEST_F(FreshShow, RandomObjectsStayInTheirRanges) {
  for (int i = 1; i < 251; ++i) ExpectRandomObject(Spheres[i].Position, Spheres[i].Colour);
  for (const TCube& cube : Cubes) ExpectRandomObject(cube.Position, cube.Colour);
}

// Colour bytes drawn blue first, then green, then red; then X, Y, Z. Cubes
// draw their three angles between colour and position.
TEST(Population, DrawsInTheShowsOrder) {
  StartShow();
  TReferenceRandom ref;
  for (int i = 1; i <= 250; ++i) {
    // Declarators are evaluated left to right, which fixes the draw order; as arguments of one
    // call their order would be unspecified.
    const int b = ref.Next(128) + 128, g = ref.Next(128) + 128, r = ref.Next(128) + 128;
    const float x = ref.Coordinate(), y = ref.Coordinate(), z = ref.Coordinate();
    // Stops at the first mismatch, since later objects would only repeat it.
    ASSERT_TRUE(SameColour(Spheres[i].Colour, MakeColour(r, g, b))) << "sphere " << i;
    ASSERT_EQ(Spheres[i].Position.X, x) << "sphere " << i;
    ASSERT_EQ(Spheres[i].Position.Y, y) << "sphere " << i;
    ASSERT_EQ(Spheres[i].Position.Z, z) << "sphere " << i;
  }
  for (int j = 0; j <= 250; ++j) {
    const int b = ref.Next(128) + 128, g = ref.Next(128) + 128, r = ref.Next(128) + 128;
    // Whole degrees, 0 to 359.
    const float ax = ref.Next(360), ay = ref.Next(360), az = ref.Next(360);
    const float x = ref.Coordinate(), y = ref.Coordinate(), z = ref.Coordinate();
    TCube expected{};
    BuildCubeRotation(expected, ax, ay, az);
    ASSERT_TRUE(SameColour(Cubes[j].Colour, MakeColour(r, g, b))) << "cube " << j;
    ASSERT_EQ(Cubes[j].Position.X, x) << "cube " << j;
    ASSERT_EQ(Cubes[j].Position.Y, y) << "cube " << j;
    ASSERT_EQ(Cubes[j].Position.Z, z) << "cube " << j;
    for (int m = 0; m < 3; ++m)
      for (int n = 0; n < 3; ++n) ASSERT_EQ(Cubes[j].Rotation.M[m][n], expected.Rotation.M[m][n]) << "cube " << j;
  }
}

}  // namespace
