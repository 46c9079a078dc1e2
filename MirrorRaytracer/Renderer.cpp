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

int WorkerCount = 0;  // 0: one per logical processor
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

#if defined(__EMSCRIPTEN__)
// In a browser a thread is a web worker: starting one takes a message to it
// and a turn of its event loop, far too slow for every frame. There the
// workers start with the first frame and then wait for each next one. The
// page's thread traces as worker 0 beside them: it cannot sleep while it
// waits (it spins), so waiting idle would take a processor from them.
class TPoolWorker : public TThread {
 public:
  explicit TPoolWorker(int worker) : TThread(WorkerStackSize), Worker(worker) {}

 protected:
  void Execute() override;

 private:
  int Worker;
};

struct TWorkerPool {
  std::atomic<uint32_t> Frame{0};  // counts the frames handed out
  std::atomic<int> Finished{0};    // workers done with the current frame
  std::vector<TPoolWorker*> Workers;  // live as long as the page
};

TWorkerPool Pool;

void TPoolWorker::Execute() {
  for (uint32_t seen = 0;;) {
    Pool.Frame.wait(seen);
    seen = Pool.Frame.load();
    RunWorker(Job, Worker);
    Pool.Finished.fetch_add(1);
    Pool.Finished.notify_one();
  }
}

// The frame on the pool and the calling thread; the pool keeps the size of
// its first frame. False when a pool worker cannot be started.
bool RunPooledFrame(int workerCount) {
  while (static_cast<int>(Pool.Workers.size()) < workerCount - 1) {
    TPoolWorker* worker = new TPoolWorker(static_cast<int>(Pool.Workers.size()) + 1);
    if (!worker->Start()) {
      delete worker;
      return false;
    }
    Pool.Workers.push_back(worker);
  }
  const int helpers = static_cast<int>(Pool.Workers.size());
  if (Scratch.size() < static_cast<size_t>(helpers + 1)) Scratch.resize(static_cast<size_t>(helpers + 1));
  Pool.Finished = 0;
  Pool.Frame.fetch_add(1);
  Pool.Frame.notify_all();
  RunWorker(Job, 0);
  for (int done; (done = Pool.Finished.load()) < helpers;) Pool.Finished.wait(done);
  return true;
}
#endif

}  // namespace

TRaytracerThread::TRaytracerThread(TFrameJob& job, int worker) : TThread(WorkerStackSize), Job(job), Worker(worker) {}

void TRaytracerThread::Execute() { RunWorker(Job, Worker); }

void SetRenderWorkers(int count, TWorkerLife life) {
  WorkerCount = count < 1 ? 1 : count;
  WorkerLife = life;
}

bool RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes, const TCamera& camera) {
  return RenderSceneWithWorkers(WorkerCount > 0 ? WorkerCount : LogicalProcessorCount(), Image, spheres, cubes, camera);
}

bool RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                            const TCamera& camera) {
  const auto start = std::chrono::steady_clock::now();
  PrepareFrameJob(Job, Image, spheres, cubes, camera);

  int n = workerCount < 1 ? 1 : workerCount;
  if (Scratch.size() < static_cast<size_t>(n)) Scratch.resize(static_cast<size_t>(n));
#if defined(__EMSCRIPTEN__)
  if (!RunPooledFrame(n)) return false;
  n = static_cast<int>(Pool.Workers.size()) + 1;
#else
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
#endif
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
  return 1;  // a build without threads: the calling thread is the one worker
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count < 1 ? 1 : static_cast<int>(count);
}
