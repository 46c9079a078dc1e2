/*
 * Checks the two single-object intersection routines, for a sphere and for a turned cube, against
 * distances and normals worked out by hand. The table tests shoot one ray per row at an object of
 * half-extent 1 centred on the origin, so expected values can be read off the coordinates. The
 * output variables are filled with a marker before each call, which shows whether a miss wrote to
 * them. Two further tests move and resize the object, which the tables cannot cover. The tests
 * share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "MirrorRaytracer/Intersect.h"

namespace {

TSphere UnitSphereAtOrigin() { return TSphere{MakeVector(0, 0, 0), 1.0f, MakeColour(255, 255, 255), false, 0, true}; }

// The rotation is built even when the angles are all 0, so turned and unturned cubes take the same
// path through IntersectCube.
TCube CubeAtOrigin(float size, float ax, float ay, float az) {
  TCube cube{};
  cube.Size = size;
  cube.Enabled = true;
  BuildCubeRotation(cube, ax, ay, az);
  return cube;
}

// No valid result can equal this: accepted distances are positive, and the components of a unit
// normal lie between -1 and 1.
constexpr float Untouched = -123.0f;

TEST(IntersectSphereTest, Cases) {
  struct Case {
    const char* name;
    TVector3 origin, direction;
    bool hit;
    // Counted in multiples of direction, not in units of length. Rows with hit false put 0 here,
    // which is not compared.
    float t;
  };
  const Case cases[] = {
      {"from outside", {0, 0, -5}, {0, 0, 1}, true, 4},
      {"from the centre takes the exit", {0, 0, 0}, {0, 0, 1}, true, 1},
      {"sphere behind the origin", {0, 0, 2}, {0, 0, 1}, false, 0},
      {"grazing, disc exactly 0", {1, 0, -5}, {0, 0, 1}, true, 5},
      {"just past the rim", {1.0001f, 0, -5}, {0, 0, 1}, false, 0},
      {"non-unit direction counts in its multiples", {0, 0, -5}, {0, 0, 2}, true, 2},
      // From the centre along (0,0,1000) the exit lies at exactly
      // T = 0.001f, which is refused (strict); 999 puts it just beyond.
      {"exit at exactly 0.001 refused", {0, 0, 0}, {0, 0, 1000}, false, 0},
      {"exit just past 0.001", {0, 0, 0}, {0, 0, 999}, true, 1.0f / 999.0f},
      {"entry at exactly 0.001 refused, exit taken", {0, 0, -2}, {0, 0, 1000}, true, 0.003f},
  };
  const TSphere sphere = UnitSphereAtOrigin();
  for (const Case& c : cases) {
    // Set afresh for each row, so that a distance left by an earlier hit cannot pass for this
    // row's result.
    float t = Untouched;
    EXPECT_EQ(IntersectSphere(TRay{c.origin, c.direction}, sphere, t), c.hit) << c.name;
    EXPECT_FLOAT_EQ(t, c.hit ? c.t : Untouched) << c.name;
  }
}

TEST(IntersectSphereTest, UsesPositionAndRadius) {
  // The ray starts at x = 3 and would miss a sphere of radius 2 left at the origin. The near side
  // is at z = 10 - 2 = 8; a radius of 1 would give 9.
  const TSphere sphere{MakeVector(3, 0, 10), 2.0f, MakeColour(0, 0, 0), true, 1, false};
  float t = Untouched;
  ASSERT_TRUE(IntersectSphere(TRay{MakeVector(3, 0, 0), MakeVector(0, 0, 1)}, sphere, t));
  EXPECT_FLOAT_EQ(t, 8.0f);  // Enabled is the caller's business
}

TEST(IntersectCubeTest, Cases) {
  struct Case {
    const char* name;
    float angles[3];
    TVector3 origin, direction;
    bool hit;
    float t;
    // The outward normal of the face that was met, in world space. It is not turned against the
    // ray: leaving from the centre along +x gives (1, 0, 0).
    TVector3 normal;
  };
  // With half-edge 1, a cube turned by 45 degrees has its edge at distance sqrt(2), hence T = 5 -
  // 1.41421356. In the tolerance rows the ray meets y = -1 at x = -0.99995, close enough to count
  // as the x face, or at x = -0.9998, which is not.
  const Case cases[] = {
      // Parallel to the x and y slabs and inside both: they bound nothing.
      {"axis-aligned, from the front", {0, 0, 0}, {0, 0, -5}, {0, 0, 1}, true, 4, {0, 0, -1}},
      {"along x", {0, 0, 0}, {-5, 0, 0}, {1, 0, 0}, true, 4, {-1, 0, 0}},
      {"along y", {0, 0, 0}, {0, 5, 0}, {0, -1, 0}, true, 4, {0, 1, 0}},
      {"from inside takes the exit", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 1, {1, 0, 0}},
      {"parallel and outside the y slab", {0, 0, 0}, {-5, 1.5f, 0}, {1, 0, 0}, false, 0, {}},
      {"start on a face plane counts as inside the slab", {0, 0, 0}, {-5, 1, 0}, {1, 0, 0}, true, 4, {-1, 0, 0}},
      {"cube behind the origin", {0, 0, 0}, {0, 0, 5}, {0, 0, 1}, false, 0, {}},
      {"misses beside", {0, 0, 0}, {-5, 3, 0}, {1, -0.1f, 0}, false, 0, {}},
      {"turned 90 degrees about z", {0, 0, 90}, {0, -5, 0}, {0, 1, 0}, true, 4, {0, -1, 0}},
      {"turned 45 degrees about z meets an edge", {0, 0, 45}, {-5, 0, 0}, {1, 0, 0}, true, 5 - 1.41421356f,
       {-0.70710678f, -0.70710678f, 0}},
      // At an edge every axis within 0.0001 of the largest qualifies; x wins.
      {"edge goes to the x face", {0, 0, 0}, {-5, -5, 0}, {1, 1, 0}, true, 4, {-1, 0, 0}},
      {"y face within the tolerance still counts as x", {0, 0, 0}, {-5, -5.00005f, 0}, {1, 1, 0}, true, 4.00005f,
       {-1, 0, 0}},
      {"y face beyond the tolerance", {0, 0, 0}, {-5, -5.0002f, 0}, {1, 1, 0}, true, 4.0002f, {0, -1, 0}},
      // From the centre along (0,0,1000) the exit lies at exactly
      // T = 0.001f, which the cube test accepts (unlike the sphere test).
      {"exit at exactly 0.001 accepted", {0, 0, 0}, {0, 0, 0}, {0, 0, 1000}, true, 0.001f, {0, 0, 1}},
      {"exit before 0.001 refused", {0, 0, 0}, {0, 0, 0}, {0, 0, 1001}, false, 0, {}},
      {"entry at exactly 0.001 accepted", {0, 0, 0}, {0, 0, -2}, {0, 0, 1000}, true, 0.001f, {0, 0, -1}},
      // The x slab spans T 4..6 and the y slab 2..4: touching intervals hit.
      {"slab intervals touching at an edge", {0, 0, 0}, {-5, -3, 0}, {1, 1, 0}, true, 4, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const TCube cube = CubeAtOrigin(2, c.angles[0], c.angles[1], c.angles[2]);
    float t = Untouched;
    TVector3 normal{Untouched, Untouched, Untouched};
    EXPECT_EQ(IntersectCube(TRay{c.origin, c.direction}, cube, t, normal), c.hit) << c.name;
    if (c.hit) {
      // Loose enough for the rounding of the rotation, yet finer than the 0.00005 that separates
      // the first tolerance row from a plain 4.
      EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
      EXPECT_NEAR(normal.X, c.normal.X, 1e-6f) << c.name;
      EXPECT_NEAR(normal.Y, c.normal.Y, 1e-6f) << c.name;
      EXPECT_NEAR(normal.Z, c.normal.Z, 1e-6f) << c.name;
    } else {
      // Exact comparison is right here, as the marker must come back without any arithmetic done
      // on it.
      EXPECT_EQ(t, Untouched) << c.name;
      EXPECT_EQ(normal.X, Untouched) << c.name;
    }
  }
}

// Edge 4 means half-edge 2, so the near face is at z = 8. The ray at (1.9, -1.9) passes just
// inside the sides and would miss with a half-edge of 1; taking the full edge as the half would
// give T = 6.
TEST(IntersectCubeTest, UsesPositionAndHalfEdge) {
  TCube cube = CubeAtOrigin(4, 0, 0, 0);
  cube.Position = MakeVector(0, 0, 10);
  float t = Untouched;
  TVector3 normal{};
  ASSERT_TRUE(IntersectCube(TRay{MakeVector(1.9f, -1.9f, 0), MakeVector(0, 0, 1)}, cube, t, normal));
  EXPECT_FLOAT_EQ(t, 8.0f);
  EXPECT_EQ(normal.Z, -1.0f);
}

}  // namespace
