/*
 * Checks that scene objects are stored and numbered as they are added, and that the random
 * generator repeats a known sequence. The scene tests hand their own arrays and camera to free
 * functions, then read back returned indices and stored fields. Sky colours, generator state, draw
 * count and RandomVectors are shared by the whole process instead. The generator tests therefore
 * call ResetRandom before drawing and again at the end, so the next user starts from the first
 * output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/Random.h"
#include "MirrorRaytracer/Scene.h"

namespace {

// Everything starts out different from the defaults (three spheres, two cubes, a zeroed camera,
// sky 1 to 6), so the checks can pass only if InitScene overwrites it.
TEST(SceneTest, InitSceneSetsDefaults) {
  TSphereArray spheres(3);
  TCubeArray cubes(2);
  TCamera camera{};
  SetSkyColours(1, 2, 3, 4, 5, 6);
  InitScene(spheres, cubes, camera);
  EXPECT_TRUE(spheres.empty());
  EXPECT_TRUE(cubes.empty());
  EXPECT_EQ(camera.Position.Z, -5.0f);
  EXPECT_EQ(camera.Target.Z, 0.0f);
  EXPECT_EQ(camera.Up.Y, 1.0f);
  EXPECT_EQ(camera.FieldOfView, 60.0f);
  EXPECT_EQ(camera.FocusDistance, 5.0f);
  EXPECT_EQ(camera.BlurStrength, 0.0f);
  EXPECT_EQ(SkyBottomColour.R, 180);
  EXPECT_EQ(SkyBottomColour.G, 210);
  EXPECT_EQ(SkyBottomColour.B, 245);
  EXPECT_EQ(SkyTopColour.R, 255);
  EXPECT_EQ(SkyTopColour.G, 255);
  EXPECT_EQ(SkyTopColour.B, 255);
}

// Sphere and cube calls are interleaved on purpose: one counter shared by both arrays would return
// 0, 1, 2, 3, 4 instead of 0, 0, 1, 1, 2.
TEST(SceneTest, AddersNumberEachArrayIndependently) {
  TSphereArray spheres;
  TCubeArray cubes;
  EXPECT_EQ(AddSphere(spheres, MakeVector(1, 2, 3), 0.5f, MakeColour(10, 20, 30)), 0);
  EXPECT_EQ(AddCube(cubes, MakeVector(0, 0, 0), 2, MakeColour(1, 1, 1), 0, 0, 90), 0);
  EXPECT_EQ(AddEmissiveSphere(spheres, MakeVector(4, 5, 6), 1.5f, MakeColour(7, 8, 9), 2.5f), 1);
  EXPECT_EQ(AddCube(cubes, MakeVector(1, 0, 0), 3, MakeColour(2, 2, 2), 0, 0, 0), 1);
  EXPECT_EQ(AddSphere(spheres, MakeVector(0, 0, 0), 1, MakeColour(0, 0, 0)), 2);

  // Taken only after the last sphere is added, because growing the vector may move its elements
  // and leave a reference dangling.
  const TSphere& mirror = spheres[0];
  EXPECT_EQ(mirror.Position.Y, 2.0f);
  EXPECT_EQ(mirror.Radius, 0.5f);
  EXPECT_EQ(mirror.Colour.G, 20);
  EXPECT_FALSE(mirror.Emissive);
  EXPECT_EQ(mirror.Emission, 0.0f);
  EXPECT_TRUE(mirror.Enabled);
  const TSphere& glow = spheres[1];
  EXPECT_TRUE(glow.Emissive);
  EXPECT_EQ(glow.Emission, 2.5f);
  EXPECT_TRUE(glow.Enabled);
  EXPECT_EQ(spheres[0].Position.Z, 3.0f);  // earlier elements keep their values

  EXPECT_FALSE(cubes[0].Emissive);
  EXPECT_TRUE(cubes[0].Enabled);
  // 90° about Z puts −sin 90° = −1 in row 0, column 1; the tolerance absorbs rounding.
  EXPECT_NEAR(cubes[0].Rotation.M[0][1], -1.0f, 1e-7f);  // built from the angles
  EXPECT_EQ(cubes[1].Size, 3.0f);
}

// The fast search names an object by 24 bits of index: a scene that would
// need more is refused where it is built, with a line that says so.
TEST(SceneTest, AFullSceneRefusesOneObjectMore) {
  {
    // Starts one below the limit, so the first add takes the last index, 16777215, and the next
    // must be refused. The inner block frees this large array before the equally long cube array
    // is allocated.
    TSphereArray spheres(MaxSceneObjects - 1);
    EXPECT_EQ(AddSphere(spheres, MakeVector(0, 0, 0), 1.0f, MakeColour(1, 2, 3)), MaxSceneObjects - 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddSphere(spheres, MakeVector(0, 0, 0), 1.0f, MakeColour(1, 2, 3)), -1);
    EXPECT_EQ(AddEmissiveSphere(spheres, MakeVector(0, 0, 0), 1.0f, MakeColour(1, 2, 3), 1.0f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A scene holds at most 16777216 spheres; one more was refused\n"
              "A scene holds at most 16777216 spheres; one more was refused\n");
    EXPECT_EQ(spheres.size(), static_cast<size_t>(MaxSceneObjects));
  }
  TCubeArray cubes(MaxSceneObjects);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddCube(cubes, MakeVector(0, 0, 0), 1.0f, MakeColour(1, 2, 3), 0, 0, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A scene holds at most 16777216 cubes; one more was refused\n");
  EXPECT_EQ(cubes.size(), static_cast<size_t>(MaxSceneObjects));
}

TEST(SceneTest, SetCubeRotationIgnoresIndicesOutOfRange) {
  TCubeArray cubes;
  AddCube(cubes, MakeVector(0, 0, 0), 2, MakeColour(1, 1, 1), 10, 20, 30);
  const TCubeArray before = cubes;
  // −1 is below the range, 1 equals the array's size and so is the first index past its end, and
  // 1000 is far beyond it.
  for (int index : {-1, 1, 1000}) {
    SetCubeRotation(cubes, index, 45, 45, 45);
    EXPECT_EQ(std::memcmp(&cubes[0], &before[0], sizeof(TCube)), 0) << index;
  }
  // The new angles replace the old 10, 20, 30 rather than adding to them; otherwise M[1][0] would
  // not be sin 90° = 1. The inverse of a rotation is its transpose, so the same 1 appears there at
  // [0][1].
  SetCubeRotation(cubes, 0, 0, 0, 90);
  EXPECT_NEAR(cubes[0].Rotation.M[1][0], 1.0f, 1e-7f);
  EXPECT_NEAR(cubes[0].InverseRotation.M[0][1], 1.0f, 1e-7f);
}

TEST(SceneTest, InitCameraKeepsFocusSettings) {
  TCamera camera{};
  SetCameraFocus(camera, 7.5f, 0.8f);
  InitCamera(camera, MakeVector(1, 2, 3), MakeVector(4, 5, 6), MakeVector(0, 0, 1), 75);
  EXPECT_EQ(camera.Position.X, 1.0f);
  EXPECT_EQ(camera.Target.Z, 6.0f);
  EXPECT_EQ(camera.Up.Z, 1.0f);
  EXPECT_EQ(camera.FieldOfView, 75.0f);
  EXPECT_EQ(camera.FocusDistance, 7.5f);
  EXPECT_EQ(camera.BlurStrength, 0.8f);
}

// The first four outputs u of MT19937 seeded with 0 are the published
// reference values 2357136044, 2546248239, 3071714933, 3626093760; Random(n)
// is floor(u·n / 2^32) of them.
TEST(RandomTest, ScalesTheMersenneTwisterOutputsToTheBound) {
  struct Case {
    int32_t bounds[4];
    int32_t expected[4];
  };
  // In the first row, 2357136044 · 2000 / 2^32 = 1097.6 gives 1097. The bound 1 can only yield 0
  // but still uses up an output, or the third draw would not be 5.
  const Case cases[] = {
      {{2000, 1, 7, 2147483647}, {1097, 0, 5, 1813046879}},
      // The largest bound keeps all but the lowest bit of each output.
      {{2147483647, 2147483647, 2147483647, 2147483647}, {1178568021, 1273124118, 1535857465, 1813046879}},
      {{1000, 1000, 1000, 1000}, {548, 592, 715, 844}},
      {{3, 3, 3, 3}, {1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    ResetRandom();  // every case starts from the first output again
    EXPECT_EQ(RandomDrawCount(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Random(c.bounds[i]), c.expected[i]) << "draw " << i;
    EXPECT_EQ(RandomDrawCount(), 4u);
  }
  ResetRandom();
}

TEST(RandomTest, RandomVectorsHoldOneMillionAndOneEntriesDrawnXYZ) {
  ResetRandom();
  FillRandomVectors();
  ASSERT_EQ(RandomVectors.size(), 1000001u);
  EXPECT_EQ(RandomDrawCount(), 3u * 1000001u);
  // Entry 0 takes the first three draws: Random(2000) = 1097, 1185, 1430.
  EXPECT_EQ(RandomVectors[0].X, static_cast<float>(1097 / 1000.0 - 1.0));
  EXPECT_EQ(RandomVectors[0].Y, static_cast<float>(1185 / 1000.0 - 1.0));
  EXPECT_EQ(RandomVectors[0].Z, static_cast<float>(1430 / 1000.0 - 1.0));
  // Components are k/1000 − 1 with k from 0 to 1999, hence the range −1 to 0.999. The stride
  // samples 101 entries instead of checking a million.
  for (size_t i = 0; i < RandomVectors.size(); i += 9973) {
    EXPECT_GE(RandomVectors[i].X, -1.0f);
    EXPECT_LE(RandomVectors[i].Z, 0.999f);
  }
  ResetRandom();
  // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back.
  RandomVectors.clear();
  RandomVectors.shrink_to_fit();
}

}  // namespace

// The generator is MT19937 itself: single draws and batches, interleaved
// across several renewals of the state, give std::mt19937's outputs.
TEST(RandomTest, SingleDrawsAndBatchesFollowStdMt19937) {
  ResetRandom();
  std::mt19937 expected(0);
  // Each call advances the reference generator, so it must run exactly once per draw under test.
  // The product needs 64 bits before the shift keeps its upper half.
  const auto scaled = [&expected](int32_t n) {
    return static_cast<int32_t>((static_cast<uint64_t>(expected()) * static_cast<uint64_t>(n)) >> 32);
  };
  uint8_t batch[1500];
  uint64_t draws = 0;
  // The state holds 624 outputs, so these sizes end batches at varying places around a renewal,
  // and 1500 spans more than two states. Size 0 must draw nothing. With the seven single draws the
  // total is 4011.
  for (size_t size : {size_t{1}, size_t{623}, size_t{1500}, size_t{7}, size_t{624}, size_t{0}, size_t{1249}}) {
    ASSERT_EQ(Random(1000), scaled(1000));
    RandomBytes(12, batch, size);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(batch[i], scaled(12)) << "batch of " << size << ", draw " << i;
    draws += 1 + size;
  }
  EXPECT_EQ(RandomDrawCount(), draws);
  // 256 is the largest bound whose results, 0 to 255, still fit a byte.
  RandomBytes(256, batch, 1);
  EXPECT_EQ(batch[0], scaled(256));
  ResetRandom();
}
