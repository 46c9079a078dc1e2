// The frame on the render workers: the job is prepared, one worker thread
// per requested worker is started, and each takes bands to trace and then
// rows to blur until none is left.
#include "Renderer.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "DepthOfField.h"
#include "FrameJob.h"
#include "TileTracer.h"

namespace {

TRenderTimes LastTimes{};

TFrameJob Job;

// Each worker's lists, by worker number.
std::vector<TWorkerScratch> Scratch;

}  // namespace

TRaytracerThread::TRaytracerThread(TFrameJob& job, int worker) : TThread(WorkerStackSize), Job(job), Worker(worker) {}

void TRaytracerThread::Execute() {
  TWorkerScratch& scratch = Scratch[static_cast<size_t>(Worker)];
  scratch.Rays = 0;
  for (int b; (b = Job.NextBand.fetch_add(1)) < BandCount;) {
    TraceBand(Job, scratch, b);
    if (Job.Blur)
      for (int y = b * BandRows; y < (b + 1) * BandRows; ++y) StoreRowSums(Job.Image, y);
    if (Job.RowsDone.fetch_add(BandRows, std::memory_order_acq_rel) + BandRows == FrameHeight) {
      Job.AllRowsTraced = std::chrono::steady_clock::now();
      Job.RowsDone.notify_all();
    }
  }
  if (!Job.Blur) return;
  // The blur of a row reads the rows around it: wait until every row is traced.
  for (int done; (done = Job.RowsDone.load(std::memory_order_acquire)) < FrameHeight;)
    Job.RowsDone.wait(done, std::memory_order_acquire);
  for (int y; (y = Job.NextBlurRow.fetch_add(1)) < FrameHeight;) BlurRowFromSums(Job.Image, Job.Depths, Job.Camera, y);
}

bool RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes, const TCamera& camera) {
  return RenderSceneWithWorkers(LogicalProcessorCount(), Image, spheres, cubes, camera);
}

bool RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                            const TCamera& camera) {
  const auto start = std::chrono::steady_clock::now();
  PrepareFrameJob(Job, Image, spheres, cubes, camera);

  const int n = workerCount < 1 ? 1 : workerCount;
  if (Scratch.size() < static_cast<size_t>(n)) Scratch.resize(static_cast<size_t>(n));
  std::vector<std::unique_ptr<TRaytracerThread>> workers;
  workers.reserve(static_cast<size_t>(n));
  bool started = true;
  for (int i = 0; i < n && started; ++i) {
    workers.push_back(std::make_unique<TRaytracerThread>(Job, i));
    started = workers.back()->Start();
  }
  // Wait for and destroy the workers in order (also the ones already running
  // when a later one could not be created, so none outlives this call; those
  // share out every row between them, so they finish).
  for (std::unique_ptr<TRaytracerThread>& worker : workers) {
    worker->WaitFor();
    worker.reset();
  }
  if (!started) return false;
  const auto end = std::chrono::steady_clock::now();
  LastTimes.Rays = 0;
  for (int i = 0; i < n; ++i) LastTimes.Rays += Scratch[static_cast<size_t>(i)].Rays;
  LastTimes.TraceMs = std::chrono::duration<double, std::milli>(Job.AllRowsTraced - start).count();
  LastTimes.BlurMs = Job.Blur ? std::chrono::duration<double, std::milli>(end - Job.AllRowsTraced).count() : 0.0;
  ++LastTimes.Renders;
  return true;
}

TRenderTimes LastRenderTimes() { return LastTimes; }

int LogicalProcessorCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;  // no threads in this build
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count < 1 ? 1 : static_cast<int>(count);
}
