// The frame on the render workers: the job is prepared, and each worker
// takes bands to trace and then rows to blur until none is left. PerFrame,
// one thread per worker is created, started, waited for and destroyed;
// KeptAlive, the frame is a round of the kept workers (WorkerPool.h), the
// calling thread being worker 0.
#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "DepthOfField.h"
#include "FrameJob.h"
#include "TileTracer.h"
#include "WorkerPool.h"

namespace {

TRenderTimes LastTimes{};

int WorkerCount = 1;
TWorkerLife WorkerLife = TWorkerLife::PerFrame;

TFrameJob Job;

// Each worker's lists, by worker number.
std::vector<TWorkerScratch> Scratch;

// One worker's share of the frame: bands to trace while any is left, then,
// once every row is traced, rows to blur.
void RunWorker(TFrameJob& job, int worker) {
  TWorkerScratch& scratch = Scratch[static_cast<size_t>(worker)];
  scratch.Rays = 0;
  for (int b; (b = job.NextBand.fetch_add(1)) < BandCount;) {
    TraceBand(job, scratch, b);
    if (job.Blur)
      for (int y = b * BandRows; y < (b + 1) * BandRows; ++y) StoreRowSums(job.Image, y);
    if (job.RowsDone.fetch_add(BandRows, std::memory_order_acq_rel) + BandRows == FrameHeight)
      job.AllRowsTraced = std::chrono::steady_clock::now();
  }
  if (!job.Blur) return;
  // The blur of a row reads the rows around it: wait until every row is
  // traced, at most one band per other worker. The wait yields instead of
  // sleeping on the atomic: GCC 12's library for Windows (no futex) can miss
  // the wake-up of std::atomic::wait, which left a frame waiting for ever.
  while (job.RowsDone.load(std::memory_order_acquire) < FrameHeight) std::this_thread::yield();
  for (int y; (y = job.NextBlurRow.fetch_add(1)) < FrameHeight;) BlurRowFromSums(job.Image, job.Depths, job.Camera, y);
}

// The frame on a thread per worker, created for it: false when one cannot
// be created.
bool RunOnNewThreads(int workerCount) {
  std::vector<std::unique_ptr<TRaytracerThread>> workers;
  workers.reserve(static_cast<size_t>(workerCount));
  bool started = true;
  for (int i = 0; i < workerCount && started; ++i) {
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
  return started;
}

// The workers kept alive between frames, while the life is KeptAlive.
TWorkerPool KeptWorkers(WorkerStackSize);

// The frame on the calling thread and the kept threads: false when one of
// these cannot be started.
bool RunOnKeptWorkers(int workerCount) {
  return RunOnPool(KeptWorkers, workerCount, [](int worker) { RunWorker(Job, worker); });
}

}  // namespace

TRaytracerThread::TRaytracerThread(TFrameJob& job, int worker) : TThread(WorkerStackSize), Job(job), Worker(worker) {}

void TRaytracerThread::Execute() { RunWorker(Job, Worker); }

void SetRenderWorkers(int count, TWorkerLife life) {
  WorkerCount = count < 1 ? 1 : count;
  WorkerLife = life;
  if (life != TWorkerLife::KeptAlive) EndPool(KeptWorkers);
}

bool RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes, const TCamera& camera) {
  return RenderSceneWithWorkers(WorkerCount, Image, spheres, cubes, camera);
}

bool RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                            const TCamera& camera) {
  const auto start = std::chrono::steady_clock::now();
  PrepareFrameJob(Job, Image, spheres, cubes, camera);

  const int n = workerCount < 1 ? 1 : workerCount;
  if (Scratch.size() < static_cast<size_t>(n)) Scratch.resize(static_cast<size_t>(n));
  const bool complete = WorkerLife == TWorkerLife::KeptAlive ? RunOnKeptWorkers(n) : RunOnNewThreads(n);
  if (!complete) return false;
  const auto end = std::chrono::steady_clock::now();
  LastTimes.Rays = 0;
  for (int i = 0; i < n; ++i) LastTimes.Rays += Scratch[static_cast<size_t>(i)].Rays;
  // The moment every row was traced is read on whichever worker traced the
  // last band. In a browser a worker's clock need not agree with the calling
  // thread's, so it is kept between this thread's start and end: the two
  // parts always add up to the whole render, as this thread measured it.
  const auto traced = Job.Blur ? std::clamp(Job.AllRowsTraced, start, end) : end;
  LastTimes.TraceMs = std::chrono::duration<double, std::milli>(traced - start).count();
  LastTimes.BlurMs = std::chrono::duration<double, std::milli>(end - traced).count();
  ++LastTimes.Renders;
  return true;
}

TRenderTimes LastRenderTimes() { return LastTimes; }

