// The parallel frame renderer: one worker per logical processor, created for
// the frame, sharing out the rows of the picture and then those of the
// depth-of-field pass.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "../core/FrameImages.h"
#include "Scene.h"
#include "Shading.h"
#include "Thread.h"

// Every render worker asks for a stack of 4 MiB.
constexpr size_t WorkerStackSize = 4u * 1024u * 1024u;

// The picture is traced in bands of 4 rows, each band in tiles of 32
// columns (see TTileObjects).
constexpr int BandRows = 4;
constexpr int BandCount = FrameHeight / BandRows;
constexpr int TileColumns = 32;
static_assert(FrameHeight % BandRows == 0 && FrameWidth % TileColumns == 0);

// The frame the workers share: written by the main thread before they start,
// then only read, apart from the three counters through which the workers
// hand out the bands and rows (a worker takes the next band as soon as it is
// free, so bands that bounce ten times and bands of open sky even out).
struct TFrameJob {
  uint8_t* Image;  // 320x160 RGB, stride 960
  TCamera Camera;
  TCameraBasis Basis;
  float ScreenXs[FrameWidth];
  float ScreenYs[FrameHeight];
  bool Blur;  // run the depth-of-field pass
  std::atomic<int> NextBand;
  std::atomic<int> RowsDone;
  std::atomic<int> NextBlurRow;
  std::chrono::steady_clock::time_point AllRowsTraced;
};

// A render worker: it traces rows until none is left, then, when the frame
// is blurred, waits until every row is traced and blurs rows until none is
// left. All workers read the one shared picture of the frame's enabled
// objects, which nobody writes while they run.
class TRaytracerThread : public TThread {
 public:
  // Created suspended with a 4 MiB stack; only the caller starts it. Worker
  // number `worker` uses that worker's scratch lists.
  TRaytracerThread(TFrameJob& job, int worker);

 protected:
  void Execute() override;

 private:
  TFrameJob& Job;
  int Worker;
};

// Renders the scene into a 320x160 RGB image (stride 960) and returns when the
// picture and its depth-of-field pass are complete. If a worker thread cannot
// be created the program has no way to finish the frame: it prints one line on
// standard error and exits with status 3 (the driver's ExitWorkerFailed).
void RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                 const TCamera& camera);

// The same with an explicit worker count (n < 1 counts as 1).
void RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres,
                            const TCubeArray& cubes, const TCamera& camera);

// Blurs by distance from the camera's focus; Depths is 320x160 row-major.
// The plain pass, pixel by pixel from a copy of the image; RenderScene's
// workers give the same bytes from running sums of the rows.
void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera);

// The blur radius in pixels that ApplyDepthOfField uses for a first-hit
// distance: 0 (sharp) up to 5.
int BlurRadius(float distance, const TCamera& camera);

// Wall-clock milliseconds of the last RenderScene call, split into the
// raytracing by the workers and the depth-of-field pass, and the rays it
// traced; for benchmarks.
struct TRenderTimes {
  uint64_t Renders;  // RenderScene calls so far
  double TraceMs;
  double BlurMs;
  uint64_t Rays;  // searched for the picture: camera rays and reflections
};
TRenderTimes LastRenderTimes();

// Logical processors as the system reports them, at least 1.
int LogicalProcessorCount();
