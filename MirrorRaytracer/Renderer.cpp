#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Numeric.h"
#include "Shading.h"

namespace {

// Exit status when a worker thread cannot be created; the driver knows it as
// ExitWorkerFailed.
constexpr int WorkerFailedExitStatus = 3;

// Below this blur strength the depth-of-field pass is off.
constexpr float MinBlurStrength = 0.01f;
constexpr int MaxBlurRadius = 5;

// First-hit distance of every pixel of the frame being rendered, row-major.
float DepthBuffer[ImageWidth * ImageHeight];
// The depth-of-field pass reads from this copy and writes the image, so a
// blurred pixel never feeds another.
uint8_t BlurSource[ImageBytes];

size_t PixelOffset(int x, int y) { return static_cast<size_t>(y) * ImageStride + static_cast<size_t>(x) * 3; }

// DiscHalfWidth[r][|dy|]: the largest dx with dx² + dy² ≤ r², so that row dy
// of the disc of radius r spans dx = −w .. w.
struct TDiscTable {
  int HalfWidth[MaxBlurRadius + 1][MaxBlurRadius + 1];
};

constexpr TDiscTable MakeDiscTable() {
  TDiscTable table{};
  for (int r = 0; r <= MaxBlurRadius; ++r)
    for (int dy = 0; dy <= r; ++dy) {
      int w = 0;
      while ((w + 1) * (w + 1) + dy * dy <= r * r) ++w;
      table.HalfWidth[r][dy] = w;
    }
  return table;
}

constexpr TDiscTable DiscTable = MakeDiscTable();

// Averages the source pixels inside the disc of radius r around (x, y) that
// lie inside the image, and writes the average to the image.
void BlurPixel(uint8_t* image, const uint8_t* source, int x, int y, int r) {
  int sumR = 0, sumG = 0, sumB = 0, count = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const int row = y + dy;
    if (row < 0 || row >= ImageHeight) continue;
    const int w = DiscTable.HalfWidth[r][std::abs(dy)];
    const int left = std::max(0, x - w), right = std::min(ImageWidth - 1, x + w);
    for (int column = left; column <= right; ++column) {
      const uint8_t* p = source + PixelOffset(column, row);
      sumR += p[0];
      sumG += p[1];
      sumB += p[2];
      ++count;
    }
  }
  // The centre always counts, so count > 0.
  const float inv = 1.0f / static_cast<float>(count);
  uint8_t* out = image + PixelOffset(x, y);
  out[0] = static_cast<uint8_t>(RoundHalfEven(sumR * static_cast<double>(inv)));
  out[1] = static_cast<uint8_t>(RoundHalfEven(sumG * static_cast<double>(inv)));
  out[2] = static_cast<uint8_t>(RoundHalfEven(sumB * static_cast<double>(inv)));
}

[[noreturn]] void FailWorkerCreation() {
  std::fprintf(stderr, "Could not create a render worker thread\n");
  std::exit(WorkerFailedExitStatus);
}

}  // namespace

TRowBand RowBandOf(int worker, int workerCount) {
  const int rows = ImageHeight / workerCount;
  const int first = worker * rows;
  const int last = worker == workerCount - 1 ? ImageHeight - 1 : first + rows - 1;
  return TRowBand{first, last};
}

TRaytracerThread::TRaytracerThread(int firstRow, int lastRow, uint8_t* image, float* depths,
                                   const TSphereArray& spheres, const TCubeArray& cubes,
                                   const TCamera& camera)
    : TThread(WorkerStackSize),
      FirstRow(firstRow),
      LastRow(lastRow),
      Image(image),
      Depths(depths),
      OwnSpheres(spheres),  // element-by-element copies: the worker shares no
      OwnCubes(cubes),      // scene storage with the main thread
      OwnCamera(camera) {}

void TRaytracerThread::Execute() {
  for (int y = FirstRow; y <= LastRow; ++y) {
    for (int x = 0; x < ImageWidth; ++x) {
      const TRay ray{OwnCamera.Position, PrimaryRayDirection(OwnCamera, x, y)};
      float distance;
      TRGB colour;
      TraceRay(ray, OwnSpheres, OwnCubes, 0, 1.0f, distance, colour);
      uint8_t* pixel = Image + PixelOffset(x, y);
      pixel[0] = colour.R;
      pixel[1] = colour.G;
      pixel[2] = colour.B;
      Depths[y * ImageWidth + x] = distance;
    }
  }
}

void RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                 const TCamera& camera) {
  RenderSceneWithWorkers(LogicalProcessorCount(), Image, spheres, cubes, camera);
}

void RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres,
                            const TCubeArray& cubes, const TCamera& camera) {
  const int n = workerCount < 1 ? 1 : workerCount;
  std::vector<std::unique_ptr<TRaytracerThread>> workers;
  workers.reserve(static_cast<size_t>(n));
  bool started = true;
  for (int i = 0; i < n && started; ++i) {
    const TRowBand band = RowBandOf(i, n);
    workers.push_back(
        std::make_unique<TRaytracerThread>(band.First, band.Last, Image, DepthBuffer, spheres, cubes, camera));
    started = workers.back()->Start();
  }
  // Wait for and destroy the workers in order (also the ones already running
  // when a later one could not be created, so none outlives this call).
  for (std::unique_ptr<TRaytracerThread>& worker : workers) {
    worker->WaitFor();
    worker.reset();
  }
  if (!started) FailWorkerCreation();  // the frame cannot be completed
  ApplyDepthOfField(Image, DepthBuffer, camera);
}

int BlurRadius(float distance, const TCamera& camera) {
  const float d = std::fabs(distance - camera.FocusDistance);
  const float r = d * camera.BlurStrength;
  // Radii above 5 are cut to 5; testing before rounding keeps far distances
  // in integer range and gives the same radius.
  if (r > MaxBlurRadius) return MaxBlurRadius;
  const int rounded = RoundHalfEvenF(r);
  return rounded < 1 ? 0 : rounded;
}

void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera) {
  if (camera.BlurStrength < MinBlurStrength) return;
  std::memcpy(BlurSource, Image, ImageBytes);
  for (int y = 0; y < ImageHeight; ++y) {
    for (int x = 0; x < ImageWidth; ++x) {
      const int r = BlurRadius(Depths[y * ImageWidth + x], camera);
      if (r >= 1) BlurPixel(Image, BlurSource, x, y, r);
    }
  }
}

int LogicalProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count < 1 ? 1 : static_cast<int>(count);
}
