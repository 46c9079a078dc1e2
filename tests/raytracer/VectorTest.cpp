/*
 * Checks the vector helpers and the cube rotation matrices against values worked out by hand, then
 * checks the matrices by a property that must hold for arbitrary angles. BuildCubeRotation fills
 * Rotation and InverseRotation together from angles in degrees, so the tests look at both after
 * one call. No state is shared, and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "MirrorRaytracer/Scene.h"
#include "MirrorRaytracer/Vector.h"

namespace {

void ExpectVectorNear(TVector3 actual, TVector3 expected, float tolerance) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

TEST(VectorTest, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
  struct Case {
    TVector3 in, out;
  };
  // Dividing the zero vector by its length would give NaN, which fails the near checks. (0, 3, 4)
  // has length 5, hence 0.6 and 0.8.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 3, 4}, {0, 0.6f, 0.8f}},
      {{-2, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) ExpectVectorNear(VecNormalize(c.in), c.out, 1e-7f);
}

TEST(VectorTest, CrossFollowsArgumentOrder) {
  struct Case {
    TVector3 a, b, out;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{2, 3, 4}, {5, 6, 7}, {-3, 6, -3}},
  };
  // Zero tolerance works because products of small whole numbers are exact in float. Swapping the
  // arguments flips the sign, as the first and third cases show.
  for (const Case& c : cases) ExpectVectorNear(VecCross(c.a, c.b), c.out, 0.0f);
}

// Rows of the expected Rotation for angles in degrees.
TEST(VectorTest, CubeRotationTurnsXThenYThenZ) {
  struct Case {
    float ax, ay, az;
    // Column j holds the world direction of local axis j.
    float rows[3][3];
  };
  const Case cases[] = {
      {0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {90, 0, 0, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},  // local +Y along world +Z
      {0, 0, 90, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},  // local +X along world +Y
      {0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      // X first, then Z: local +Y goes to +Z (X turn), and stays there.
      {90, 0, 90, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    TCube cube{};
    BuildCubeRotation(cube, c.ax, c.ay, c.az);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(cube.Rotation.M[i][j], c.rows[i][j], 1e-7f) << c.ax << "," << c.ay << "," << c.az;
        // Compared exactly: the inverse must hold the very same values transposed, not ones
        // computed separately.
        EXPECT_EQ(cube.InverseRotation.M[j][i], cube.Rotation.M[i][j]);
      }
  }
}

TEST(VectorTest, CubeRotationTimesItsInverseIsIdentity) {
  const float angles[][3] = {{12, 34, 56}, {-170, 95.5f, 3}, {359, -45, 720}};
  for (const auto& a : angles) {
    TCube cube{};
    // Set before the call so that an overwritten field would show.
    cube.Size = 7;
    BuildCubeRotation(cube, a[0], a[1], a[2]);
    EXPECT_EQ(cube.Size, 7.0f);  // no other field touched
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // One element of Rotation times InverseRotation. It matches the identity only if the rows
        // have unit length and are perpendicular, which the transpose check alone cannot show.
        float sum = 0;
        for (int k = 0; k < 3; ++k) sum += cube.Rotation.M[i][k] * cube.InverseRotation.M[k][j];
        EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-6f);
      }
  }
}

}  // namespace
