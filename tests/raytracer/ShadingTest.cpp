#include <gtest/gtest.h>

#include <cmath>

#include "MirrorRaytracer/Shading.h"

namespace {

// The sky colours are globals: every test starts and ends with the defaults.
class ShadingTest : public testing::Test {
 protected:
  void SetUp() override { SetSkyColours(180, 210, 245, 255, 255, 255); }
  void TearDown() override { SetSkyColours(180, 210, 245, 255, 255, 255); }

  struct TResult {
    float Distance;
    TRGB Colour;
  };

  TResult Trace(TVector3 origin, TVector3 direction, int depth = 0, float weight = 1.0f) const {
    TResult result{-1.0f, MakeColour(1, 2, 3)};
    TraceRay(TRay{origin, direction}, Spheres, Cubes, depth, weight, result.Distance, result.Colour);
    return result;
  }

  int AddMirrorSphere(TVector3 position, float radius, TRGB colour) {
    return AddSphere(Spheres, position, radius, colour);
  }

  TSphereArray Spheres;
  TCubeArray Cubes;
};

#define EXPECT_RGB(colour, r, g, b)  \
  do {                               \
    EXPECT_EQ((colour).R, r);        \
    EXPECT_EQ((colour).G, g);        \
    EXPECT_EQ((colour).B, b);        \
  } while (false)

TEST_F(ShadingTest, SkyGradientRoundsHalvesToEven) {
  struct Case {
    TVector3 direction;
    TRGB expected;
  };
  const Case cases[] = {
      {{0, 1, 0}, {255, 255, 255}},
      {{0, -1, 0}, {180, 210, 245}},
      {{0, 0, 1}, {218, 232, 250}},  // 217.5 -> 218, 232.5 -> 232, 250
      {{1, 0, 0}, {218, 232, 250}},
  };
  for (const Case& c : cases) {
    const TResult r = Trace(MakeVector(0, 0, 0), c.direction);
    EXPECT_RGB(r.Colour, c.expected.R, c.expected.G, c.expected.B);
    EXPECT_EQ(r.Distance, 1000.0f);
  }
}

TEST_F(ShadingTest, SkyColoursCanFlip) {
  SetSkyColours(255, 255, 255, 0, 0, 0);
  EXPECT_RGB(Trace(MakeVector(0, 0, 0), MakeVector(0, -1, 0)).Colour, 255, 255, 255);
  EXPECT_RGB(Trace(MakeVector(0, 0, 0), MakeVector(0, 1, 0)).Colour, 0, 0, 0);
  EXPECT_RGB(Trace(MakeVector(0, 0, 0), MakeVector(0, 0.5f, 0.8660254f)).Colour, 64, 64, 64);  // 63.75
}

TEST_F(ShadingTest, CutOffAtDepthTenOrLowWeight) {
  AddEmissiveSphere(Spheres, MakeVector(0, 0, 5), 1, MakeColour(200, 100, 50), 1);
  struct Case {
    int depth;
    float weight;
    bool cut;
  };
  const Case cases[] = {{10, 1.0f, true}, {11, 1.0f, true}, {9, 1.0f, false},
                        {0, 0.049f, true}, {0, 0.05f, false}, {9, 0.05f, false}};
  for (const Case& c : cases) {
    const TResult r = Trace(MakeVector(0, 0, 0), MakeVector(0, 0, 1), c.depth, c.weight);
    if (c.cut) {
      EXPECT_RGB(r.Colour, 0, 0, 0);
      EXPECT_EQ(r.Distance, 1000.0f);
    } else {
      EXPECT_RGB(r.Colour, 200, 100, 50);
      EXPECT_EQ(r.Distance, 4.0f);
    }
  }
}

TEST_F(ShadingTest, EmissiveObjectsGlowClampedAtWhite) {
  struct Case {
    float emission;
    TRGB expected;
  };
  const Case cases[] = {{2.0f, {255, 200, 100}}, {0.5f, {100, 50, 25}}, {0.0f, {0, 0, 0}}, {1e20f, {255, 255, 255}}};
  for (const Case& c : cases) {
    Spheres.clear();
    Cubes.clear();
    AddEmissiveSphere(Spheres, MakeVector(0, 0, 0), 1, MakeColour(200, 100, 50), c.emission);
    const TResult r = Trace(MakeVector(0, 0, -5), MakeVector(0, 0, 1));
    EXPECT_RGB(r.Colour, c.expected.R, c.expected.G, c.expected.B);
    EXPECT_EQ(r.Distance, 4.0f);

    // Cubes glow the same way.
    Spheres.clear();
    AddCube(Cubes, MakeVector(0, 0, 0), 2, MakeColour(200, 100, 50), 0, 0, 0);
    Cubes[0].Emissive = true;
    Cubes[0].Emission = c.emission;
    const TResult rc = Trace(MakeVector(0, 0, -5), MakeVector(0, 0, 1));
    EXPECT_RGB(rc.Colour, c.expected.R, c.expected.G, c.expected.B);
    EXPECT_EQ(rc.Distance, 4.0f);
  }
}

// A mirror sphere seen straight on sends the ray straight back into an even
// sky, so the reflected colour is known.
TEST_F(ShadingTest, MirrorsTintTheReflectedColour) {
  struct Case {
    TRGB sky, mirror, expected;
  };
  const Case cases[] = {
      {{200, 100, 40}, {255, 255, 255}, {200, 100, 40}},  // white reflects unchanged
      {{255, 255, 255}, {0, 0, 0}, {13, 13, 13}},         // 5 %: 12.75
      {{200, 100, 40}, {0, 0, 0}, {10, 5, 2}},
      {{255, 255, 255}, {255, 0, 128}, {255, 13, 134}},  // 0.05 + 0.95·128/255
  };
  for (const Case& c : cases) {
    SetSkyColours(c.sky.R, c.sky.G, c.sky.B, c.sky.R, c.sky.G, c.sky.B);
    Spheres.clear();
    AddMirrorSphere(MakeVector(0, 0, 0), 1, c.mirror);
    const TResult r = Trace(MakeVector(0, 0, -5), MakeVector(0, 0, 1));
    EXPECT_RGB(r.Colour, c.expected.R, c.expected.G, c.expected.B);
    EXPECT_EQ(r.Distance, 4.0f);  // the first hit, not the reflected ray's
  }
}

// The reflection leaves the surface along the mirrored direction: a cube
// turned 45° about X shows the ray an edge whose lower face (the y face, which
// wins over z at the edge) sends a horizontal ray straight down.
TEST_F(ShadingTest, ReflectionFollowsTheSurfaceNormal) {
  SetSkyColours(10, 20, 30, 250, 240, 230);
  AddCube(Cubes, MakeVector(0, 0, 5), 2, MakeColour(255, 255, 255), 45, 0, 0);
  const TResult r = Trace(MakeVector(0, 0, 0), MakeVector(0, 0, 1));
  EXPECT_RGB(r.Colour, 10, 20, 30);
  EXPECT_NEAR(r.Distance, 5 - std::sqrt(2.0f), 1e-5f);

  THit hit;
  ASSERT_TRUE(FindNearestHit(TRay{MakeVector(0, 0, 0), MakeVector(0, 0, 1)}, Spheres, Cubes, hit));
  const TRay out = ReflectedRay(TRay{MakeVector(0, 0, 0), MakeVector(0, 0, 1)}, hit, Spheres);
  EXPECT_NEAR(out.Direction.Y, -1.0f, 1e-6f);
  EXPECT_NEAR(out.Direction.Z, 0.0f, 1e-6f);
  // 0.0001 off the edge-on surface along the outward normal (0, -0.707, -0.707).
  EXPECT_NEAR(out.Origin.Y, -0.0001f * 0.70710678f, 1e-7f);
}

TEST_F(ShadingTest, ParallelMirrorsEndBlackAtDepthTen) {
  AddCube(Cubes, MakeVector(0, 0, 3), 2, MakeColour(255, 255, 255), 0, 0, 0);
  AddCube(Cubes, MakeVector(0, 0, -3), 2, MakeColour(255, 255, 255), 0, 0, 0);
  const TResult r = Trace(MakeVector(0, 0, 0), MakeVector(0, 0, 1));
  EXPECT_RGB(r.Colour, 0, 0, 0);
  EXPECT_EQ(r.Distance, 2.0f);
}

TEST_F(ShadingTest, MirrorRoomFromInsideReflectsBackIn) {
  // A ray inside a mirror cube meets its walls from inside; the outward normal
  // sends it back in, so along an axis it bounces between opposite walls.
  AddCube(Cubes, MakeVector(0, 0, 0), 4, MakeColour(255, 255, 255), 0, 0, 0);
  const TResult r = Trace(MakeVector(0, 0, 0), MakeVector(0, 0, 1));
  EXPECT_RGB(r.Colour, 0, 0, 0);
  EXPECT_EQ(r.Distance, 2.0f);
}

TEST_F(ShadingTest, NearestHitTiesGoToTheEarlierCandidate) {
  const TRGB red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  struct Case {
    const char* name;
    float sphere0, sphere1, cube0, cube1;  // radius or size; 0: absent, <0: disabled
    TRGB expected;
    float distance;
  };
  // Sphere radius r and cube size 2r at the origin are both first met at 5 − r.
  const Case cases[] = {
      {"sphere before cube at the same distance", 1, 0, 2, 0, red, 4},
      {"lower sphere index wins a tie", 1, 1, 0, 0, red, 4},
      {"lower cube index wins a tie", 0, 0, 2, 2, green, 4},
      {"a later sphere wins when strictly nearer", 1, 1.5f, 0, 0, green, 3.5f},
      {"a cube wins when strictly nearer", 1, 0, 2.5f, 0, green, 3.75f},
      {"disabled objects are ignored", -2, 1, -3, 0, green, 4},
      {"the second cube wins when nearer", 0, 0, 2, 3, blue, 3.5f},
  };
  for (const Case& c : cases) {
    Spheres.clear();
    Cubes.clear();
    const auto addSphere = [this](float radius, TRGB colour) {
      if (radius == 0) return;
      AddEmissiveSphere(Spheres, MakeVector(0, 0, 0), std::fabs(radius), colour, 1);
      Spheres.back().Enabled = radius > 0;
    };
    const auto addCube = [this](float size, TRGB colour) {
      if (size == 0) return;
      AddCube(Cubes, MakeVector(0, 0, 0), std::fabs(size), colour, 0, 0, 0);
      Cubes.back().Emissive = true;
      Cubes.back().Emission = 1;
      Cubes.back().Enabled = size > 0;
    };
    addSphere(c.sphere0, red);
    addSphere(c.sphere1, green);
    addCube(c.cube0, green);
    addCube(c.cube1, blue);
    const TResult r = Trace(MakeVector(0, 0, -5), MakeVector(0, 0, 1));
    EXPECT_RGB(r.Colour, c.expected.R, c.expected.G, c.expected.B);
    EXPECT_FLOAT_EQ(r.Distance, c.distance) << c.name;
  }
}

TEST(PrimaryRayTest, DirectionsOfTheDefaultAndATurnedCamera) {
  TCamera standard{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60, 5, 0};
  // Looking straight down with +Z as up: right is −X, upward is +Z.
  TCamera down{MakeVector(0, 3, 0), MakeVector(0, -7, 0), MakeVector(0, 0, 2), 60, 5, 0};
  struct Case {
    const TCamera* camera;
    int x, y;
    TVector3 expected;
  };
  // sx = (X·0.00625 − 0.996875)·2t, sy = (0.997222222222222 − Y·0.0111111111111111)·t,
  // t = tan 30°; direction = normalised F + Rt·sx + U·sy.
  const Case cases[] = {
      {&standard, 0, 0, {0.706245f, 0.353246f, 0.613543f}},      // column 0 looks towards +X
      {&standard, 160, 80, {-0.003601f, 0.062424f, 0.998043f}},  // above the view axis
      {&standard, 319, 159, {-0.724780f, -0.279713f, 0.629646f}},
      {&standard, 0, 159, {0.724780f, -0.279713f, 0.629646f}},
      {&down, 0, 0, {0.706245f, -0.613543f, 0.353246f}},
  };
  for (const Case& c : cases) {
    const TVector3 d = PrimaryRayDirection(*c.camera, c.x, c.y);
    EXPECT_NEAR(d.X, c.expected.X, 2e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(d.Y, c.expected.Y, 2e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(d.Z, c.expected.Z, 2e-6f) << c.x << "," << c.y;
  }
}

TEST(PrimaryRayTest, FieldOfViewScalesTheScreen) {
  // With a 90° field of view t = 1: pixel (0, 0) has sx = −1.99375, sy = 0.997222.
  const TCamera camera{MakeVector(0, 0, 0), MakeVector(0, 0, 1), MakeVector(0, 1, 0), 90, 5, 0};
  const TVector3 d = PrimaryRayDirection(camera, 0, 0);
  const float length = std::sqrt(1.99375f * 1.99375f + 0.997222f * 0.997222f + 1.0f);
  EXPECT_NEAR(d.X, 1.99375f / length, 2e-6f);
  EXPECT_NEAR(d.Y, 0.997222f / length, 2e-6f);
  EXPECT_NEAR(d.Z, 1.0f / length, 2e-6f);
}

}  // namespace
