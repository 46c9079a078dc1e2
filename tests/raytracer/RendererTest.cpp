#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "driver/Platform.h"
#include "core/Numeric.h"
#include "MirrorRaytracer/DepthOfField.h"
#include "MirrorRaytracer/ReferenceRenderer.h"
#include "MirrorRaytracer/Renderer.h"
#include "MirrorRaytracer/Shading.h"

namespace {

using TImage = std::vector<uint8_t>;

TEST(DepthOfFieldTest, RadiusGrowsWithDistanceFromFocus) {
  const TCamera camera{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60, 5, 1};
  struct Case {
    float distance;
    int radius;
  };
  const Case cases[] = {
      {5.0f, 0}, {5.4f, 0}, {5.5f, 0},  // 0.5 rounds to even 0
      {4.4f, 1},                        // either side of the focus
      {6.5f, 2},                        // 1.5 rounds to even 2
      {7.5f, 2},                        // 2.5 rounds to even 2
      {7.6f, 3}, {10.4f, 5}, {10.6f, 5}, {1000.0f, 5}, {1e30f, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(BlurRadius(c.distance, camera), c.radius) << c.distance;
}

// Sharp everywhere (every pixel at the focus) except where a test puts other
// distances; pixel values hash the position so that any wrong neighbour shows.
class DepthOfFieldImageTest : public testing::Test {
 protected:
  DepthOfFieldImageTest() : Image(FrameBytes), Depths(FrameWidth * FrameHeight, 5.0f) {
    for (int y = 0; y < FrameHeight; ++y)
      for (int x = 0; x < FrameWidth; ++x) {
        uint8_t* p = &Image[Offset(x, y)];
        p[0] = static_cast<uint8_t>(x * 7 + y * 13);
        p[1] = static_cast<uint8_t>(x * x + 3 * y);
        p[2] = static_cast<uint8_t>((x ^ y) * 5);
      }
    Original = Image;
  }

  static size_t Offset(int x, int y) { return static_cast<size_t>(y) * FrameStride + x * 3; }

  // The average of the original over the disc given by its row half-widths
  // (HalfWidths[|dy|]), inside the image only, rounded as the blur rounds.
  TRGB DiscAverage(int cx, int cy, const std::vector<int>& halfWidths) const {
    const int r = static_cast<int>(halfWidths.size()) - 1;
    int sum[3] = {0, 0, 0}, count = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -halfWidths[std::abs(dy)]; dx <= halfWidths[std::abs(dy)]; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (x < 0 || x >= FrameWidth || y < 0 || y >= FrameHeight) continue;
        for (int c = 0; c < 3; ++c) sum[c] += Original[Offset(x, y) + c];
        ++count;
      }
    const float inv = 1.0f / static_cast<float>(count);
    return MakeColour(static_cast<uint8_t>(RoundHalfEven(sum[0] * static_cast<double>(inv))),
                      static_cast<uint8_t>(RoundHalfEven(sum[1] * static_cast<double>(inv))),
                      static_cast<uint8_t>(RoundHalfEven(sum[2] * static_cast<double>(inv))));
  }

  TImage Image, Original;
  std::vector<float> Depths;
  TCamera Camera{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60, 5, 1};
};

// Half-widths of the discs dx² + dy² ≤ r²: 81 pixels for r = 5, 5 for r = 1.
const std::vector<int> DiscRadius5 = {5, 4, 4, 4, 3, 0};
const std::vector<int> DiscRadius1 = {1, 0};

TEST_F(DepthOfFieldImageTest, BlursDiscsAndClipsThemAtTheEdges) {
  struct Case {
    const char* name;
    int x, y;
    float distance;
    const std::vector<int>* disc;
  };
  const Case cases[] = {
      {"corner, 26 of 81 pixels", 0, 0, 1000, &DiscRadius5},
      {"opposite corner", 319, 159, 1000, &DiscRadius5},
      {"interior, 81 pixels", 100, 80, 1000, &DiscRadius5},
      {"top edge", 200, 2, 1000, &DiscRadius5},
      {"radius 1: the pixel and its four side neighbours", 50, 50, 6.0f, &DiscRadius1},
  };
  for (const Case& c : cases) Depths[c.y * FrameWidth + c.x] = c.distance;
  // Neighbours of the blurred pixels stay sharp, so the blur must read the
  // copy: (101, 80) lies inside the disc of (100, 80) and is blurred itself.
  Depths[80 * FrameWidth + 101] = 1000;

  ApplyDepthOfField(Image.data(), Depths.data(), Camera);

  for (const Case& c : cases) {
    const TRGB expected = DiscAverage(c.x, c.y, *c.disc);
    const uint8_t* p = &Image[Offset(c.x, c.y)];
    EXPECT_EQ(p[0], expected.R) << c.name;
    EXPECT_EQ(p[1], expected.G) << c.name;
    EXPECT_EQ(p[2], expected.B) << c.name;
  }
  const TRGB neighbour = DiscAverage(101, 80, DiscRadius5);
  EXPECT_EQ(Image[Offset(101, 80)], neighbour.R);
  // Everything at the focus is untouched.
  int changed = 0;
  for (int y = 0; y < FrameHeight; ++y)
    for (int x = 0; x < FrameWidth; ++x)
      if (Depths[y * FrameWidth + x] == 5.0f)
        changed += std::memcmp(&Image[Offset(x, y)], &Original[Offset(x, y)], 3) != 0;
  EXPECT_EQ(changed, 0);
}

TEST_F(DepthOfFieldImageTest, CornerDiscHolds26Pixels) {
  // Only the 26 pixels of the clipped corner disc are 255; if any other pixel
  // were summed or any of them missed, the average would not be 255 and 10.
  const int rowWidths[] = {6, 5, 5, 5, 4, 1};  // dy = 0..5, dx = 0..width−1
  std::fill(Image.begin(), Image.end(), 0);
  for (int dy = 0; dy < 6; ++dy)
    for (int dx = 0; dx < rowWidths[dy]; ++dx) Image[Offset(dx, dy)] = 255;
  Image[Offset(0, 0) + 1] = 255;  // green only at the corner: 255/26 = 9.8
  Depths[0] = 1000;
  ApplyDepthOfField(Image.data(), Depths.data(), Camera);
  EXPECT_EQ(Image[0], 255);
  EXPECT_EQ(Image[1], 10);
}

TEST_F(DepthOfFieldImageTest, WeakBlurLeavesTheImageAlone) {
  std::fill(Depths.begin(), Depths.end(), 1000.0f);
  for (float strength : {0.0f, 0.0099f, -1.0f}) {
    Camera.BlurStrength = strength;
    ApplyDepthOfField(Image.data(), Depths.data(), Camera);
    EXPECT_EQ(Image, Original) << strength;
  }
  Camera.BlurStrength = 0.01f;  // 995 · 0.01 = 9.95: r = 5 everywhere
  ApplyDepthOfField(Image.data(), Depths.data(), Camera);
  for (const auto& [x, y] : {std::pair{160, 80}, std::pair{0, 0}, std::pair{318, 7}}) {
    const TRGB expected = DiscAverage(x, y, DiscRadius5);
    EXPECT_EQ(Image[Offset(x, y) + 0], expected.R) << x << "," << y;
    EXPECT_EQ(Image[Offset(x, y) + 1], expected.G) << x << "," << y;
    EXPECT_EQ(Image[Offset(x, y) + 2], expected.B) << x << "," << y;
  }
  EXPECT_NE(Image, Original);
}

// Many overlapping objects: mirror and emissive spheres, turned mirror and
// emissive cubes, a disabled one of each, seen by a camera with blur.
void BuildBusyScene(TSphereArray& spheres, TCubeArray& cubes, TCamera& camera) {
  std::mt19937 rng(12345);
  const auto uniform = [&rng](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f;
  };
  const auto colour = [&rng]() {
    return MakeColour(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  };
  for (int i = 0; i < 9; ++i) {
    const TVector3 p = MakeVector(uniform(-4, 4), uniform(-2.5f, 2.5f), uniform(-1, 6));
    if (i % 4 == 3)
      AddEmissiveSphere(spheres, p, uniform(0.3f, 1.0f), colour(), uniform(0.5f, 2.0f));
    else
      AddSphere(spheres, p, uniform(0.4f, 1.4f), colour());
  }
  for (int i = 0; i < 6; ++i) {
    const TVector3 p = MakeVector(uniform(-4, 4), uniform(-2.5f, 2.5f), uniform(-1, 6));
    AddCube(cubes, p, uniform(0.5f, 1.8f), colour(), uniform(0, 360), uniform(0, 360), uniform(0, 360));
    if (i % 3 == 2) {
      cubes.back().Emissive = true;
      cubes.back().Emission = uniform(0.5f, 2.0f);
    }
  }
  spheres[1].Enabled = false;
  cubes[2].Enabled = false;
  // A mirror floor below everything.
  AddCube(cubes, MakeVector(0, -13, 2), 20, MakeColour(200, 220, 255), 0, 15, 0);
  camera = TCamera{MakeVector(0.5f, 1.5f, -7), MakeVector(0, 0, 2), MakeVector(0, 1, 0), 60, 0, 0};
  SetCameraFocus(camera, 8, 0.7f);
}

TEST(RenderSceneTest, SameBytesForAnyWorkerCount) {
  TSphereArray spheres;
  TCubeArray cubes;
  TCamera camera;
  BuildBusyScene(spheres, cubes, camera);
  TImage reference(FrameBytes, 0xCD);
  RenderReferenceImage(reference.data(), spheres, cubes, camera);

  // The picture is not trivial: reflections, glows, sky and blur all show.
  int distinctRows = 0;
  for (int y = 1; y < FrameHeight; ++y)
    distinctRows += std::memcmp(&reference[y * FrameStride], &reference[(y - 1) * FrameStride], FrameStride) != 0;
  EXPECT_GT(distinctRows, 100);

  const TSphereArray spheresBefore = spheres;
  for (int workers : {1, 2, 3, 7, 161, 0}) {
    TImage image(FrameBytes, 0xCD);  // rows nobody writes would keep this
    EXPECT_TRUE(RenderSceneWithWorkers(workers, image.data(), spheres, cubes, camera)) << workers << " workers";
    EXPECT_EQ(image, reference) << workers << " workers";
  }
  TImage image(FrameBytes, 0xCD);
  EXPECT_TRUE(RenderScene(image.data(), spheres, cubes, camera));
  EXPECT_EQ(image, reference) << PlatformProcessorCount() << " logical processors";
  // The scene is only read.
  ASSERT_EQ(spheres.size(), spheresBefore.size());
  EXPECT_EQ(std::memcmp(spheres.data(), spheresBefore.data(), spheres.size() * sizeof(TSphere)), 0);
}

// Frames on workers kept alive between frames; the default (one per logical
// processor, per frame) is put back after each test.
class KeptWorkersTest : public testing::Test {
 protected:
  KeptWorkersTest() : Reference(FrameBytes, 0xCD) {
    BuildBusyScene(Spheres, Cubes, Camera);
    RenderReferenceImage(Reference.data(), Spheres, Cubes, Camera);
    // The rays of a frame do not depend on the workers: every band is traced
    // once, by whichever worker takes it.
    TImage image(FrameBytes, 0xCD);
    EXPECT_TRUE(RenderSceneWithWorkers(3, image.data(), Spheres, Cubes, Camera));
    EXPECT_EQ(image, Reference);
    PerFrameRays = LastRenderTimes().Rays;
  }
  void TearDown() override { SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::PerFrame); }

  // Renders one frame with RenderScene: the reference's bytes, traced with
  // as many rays as per frame, counted as one render.
  void ExpectSameFrame(const char* what) {
    TImage image(FrameBytes, 0xCD);
    const uint64_t renders = LastRenderTimes().Renders;
    EXPECT_TRUE(RenderScene(image.data(), Spheres, Cubes, Camera)) << what;
    EXPECT_EQ(image, Reference) << what;
    EXPECT_EQ(LastRenderTimes().Rays, PerFrameRays) << what;
    EXPECT_EQ(LastRenderTimes().Renders, renders + 1) << what;
  }

  TSphereArray Spheres;
  TCubeArray Cubes;
  TCamera Camera;
  TImage Reference;
  uint64_t PerFrameRays = 0;
};

TEST_F(KeptWorkersTest, SameBytesAsPerFrameForAnyCount) {
  EXPECT_GT(PerFrameRays, static_cast<uint64_t>(FrameWidth * FrameHeight));  // reflections too
  for (int count : {1, 2, 3}) {
    SetRenderWorkers(count, TWorkerLife::KeptAlive);
    for (int frame = 0; frame < 3; ++frame)
      ExpectSameFrame((std::to_string(count) + " kept workers, frame " + std::to_string(frame)).c_str());
  }
}

// Workers added after the first frame, again and again, and workers ending:
// each frame is still traced once, band by band, by the workers of that
// frame. A thread that ran a frame it was not handed (as one added later
// would if it took every frame it had not seen, from the first on) would
// trace nothing in it but count its rays from zero again, or be counted as
// finished twice and let the frame return before another worker is done.
TEST_F(KeptWorkersTest, CountChangingBetweenFrames) {
  const int counts[] = {1, 2, 5, 1, 3, 8, 2, 1, 4, 3, 6, 1, 2, 3, 3, 7};
  for (int round = 0; round < 2; ++round)
    for (int count : counts) {
      SetRenderWorkers(count, TWorkerLife::KeptAlive);
      ExpectSameFrame((std::to_string(count) + " kept workers, round " + std::to_string(round)).c_str());
    }
  // And back to workers per frame.
  SetRenderWorkers(2, TWorkerLife::PerFrame);
  ExpectSameFrame("2 workers per frame");
}

TEST_F(KeptWorkersTest, ExplicitCountUsesTheKeptWorkers) {
  SetRenderWorkers(1, TWorkerLife::KeptAlive);
  for (int workers : {2, 3, 1, 7, 2}) {
    TImage image(FrameBytes, 0xCD);
    EXPECT_TRUE(RenderSceneWithWorkers(workers, image.data(), Spheres, Cubes, Camera)) << workers << " workers";
    EXPECT_EQ(image, Reference) << workers << " workers";
    EXPECT_EQ(LastRenderTimes().Rays, PerFrameRays) << workers << " workers";
  }
}

TEST(RenderSceneTest, EmptySceneShowsTheSkyGradient) {
  const TCamera camera{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60, 5, 0};
  TImage image(FrameBytes, 0xCD);
  ASSERT_TRUE(RenderSceneWithWorkers(2, image.data(), TSphereArray(), TCubeArray(), camera));
  for (int y : {0, 80, 159})
    for (int x : {0, 160, 319}) {
      const TRGB sky = SkyColour(PrimaryRayDirection(camera, x, y));
      const uint8_t* p = &image[static_cast<size_t>(y) * FrameStride + x * 3];
      EXPECT_EQ(p[0], sky.R);
      EXPECT_EQ(p[1], sky.G);
      EXPECT_EQ(p[2], sky.B);
    }
  // The top row looks up more than the bottom row: lighter blue channel gap.
  EXPECT_GT(image[160 * 3 + 0], image[159 * FrameStride + 160 * 3 + 0]);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif

// Virtual memory in use by this process, in bytes.
size_t VirtualMemorySize() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What RenderWithoutAddressSpace found, as its exit status (none of them 3,
// the status with which a program ends when it gives up on a worker).
enum TFailureCheck {
  ReportedFailure = 0,    // false, as it should be
  ReportedComplete = 11,  // true although workers were refused
  CountedAsRender = 12,   // the refused frame changed LastRenderTimes
  BrokenAfterwards = 13,  // the next frame, with the address space back, failed or came out wrong
};

// Renders with far more workers than the address space left allows, then
// with the address space back once more (two workers: kept threads beyond
// the one needed end), and ends the process with what it found.
[[noreturn]] void RenderWithoutAddressSpace(TWorkerLife life) {
  SetRenderWorkers(64, life);
  const TCamera camera{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60, 5, 0};
  TImage image(FrameBytes);
  const uint64_t rendersBefore = LastRenderTimes().Renders;
  rlimit saved;
  getrlimit(RLIMIT_AS, &saved);
  const rlimit limit{VirtualMemorySize() + (16u << 20), saved.rlim_max};
  setrlimit(RLIMIT_AS, &limit);
  const bool complete = RenderSceneWithWorkers(64, image.data(), TSphereArray(), TCubeArray(), camera);
  setrlimit(RLIMIT_AS, &saved);
  if (complete) std::_Exit(ReportedComplete);
  if (LastRenderTimes().Renders != rendersBefore) std::_Exit(CountedAsRender);
  TImage again(FrameBytes, 0xCD), reference(FrameBytes);
  const bool recovered = RenderSceneWithWorkers(2, again.data(), TSphereArray(), TCubeArray(), camera);
  RenderReferenceImage(reference.data(), TSphereArray(), TCubeArray(), camera);
  if (!recovered || again != reference || LastRenderTimes().Renders != rendersBefore + 1) std::_Exit(BrokenAfterwards);
  std::_Exit(ReportedFailure);
}

// When the system refuses worker threads the frame cannot be completed: the
// renderer says so by returning false, and leaves the rest to its caller; it
// prints nothing and does not end the program, and the next frame renders as
// usual. The child process is starved of address space, so 4 MiB thread
// stacks cannot be mapped.
TEST(RenderSceneDeathTest, WorkerCreationFailureIsReturnedToTheCaller) {
  if (UnderSanitizer) GTEST_SKIP() << "sanitizers need the address space this test takes away";
  EXPECT_EXIT(RenderWithoutAddressSpace(TWorkerLife::PerFrame), testing::ExitedWithCode(ReportedFailure), "^$");
}

// The same with workers kept alive: the threads already started wait, no
// frame is handed to them, and the next frame runs on those it needs.
TEST(RenderSceneDeathTest, KeptWorkerCreationFailureIsReturnedToTheCaller) {
  if (UnderSanitizer) GTEST_SKIP() << "sanitizers need the address space this test takes away";
  EXPECT_EXIT(RenderWithoutAddressSpace(TWorkerLife::KeptAlive), testing::ExitedWithCode(ReportedFailure), "^$");
}

}  // namespace
