// The parallel frame renderer: its workers share out the bands of the
// picture (FrameJob.h) and then the rows of the depth-of-field pass
// (DepthOfField.h). The workers live one of two lives, as the edge chooses
// (SetRenderWorkers): PerFrame, a thread per worker created for the frame
// and gone before it returns (by default one); or
// KeptAlive, the calling thread working as worker 0 beside threads that are
// started with the first frame that needs them and wait between frames
// (WorkerPool.h), for where starting a thread is slow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/FrameImages.h"
#include "Scene.h"
#include "Thread.h"

struct TFrameJob;

// Every render worker asks for a stack of 4 MiB.
constexpr size_t WorkerStackSize = 4u * 1024u * 1024u;

// A render worker: it traces bands until none is left, then, when the frame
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

// How the render workers of RenderScene live: created for every frame and
// gone before it returns, or started once and kept waiting between frames
// (where starting a thread is slow), the calling thread working beside them.
enum class TWorkerLife { PerFrame, KeptAlive };

// The number of workers RenderScene uses (n < 1 counts as 1) and how they
// live. Until this is called: one, per frame; the edge that knows how many
// processors the process may use says how many (the platform's
// PlatformProcessorCount). Kept
// threads end when the life is set to PerFrame, or, when there are more of
// them than a frame needs, with that frame; count 1 kept alive is the
// calling thread alone, no thread at all.
void SetRenderWorkers(int count, TWorkerLife life);

// Renders the scene into a 320x160 RGB image (stride 960) on the render
// workers set by SetRenderWorkers. True once the picture and its
// depth-of-field pass are complete. False when the system refuses a worker
// thread: the picture may then be incomplete (with kept workers it is not
// begun); no worker is still at the frame, and nothing has been printed.
// What to do then is the caller's choice.
bool RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes, const TCamera& camera);

// The same with an explicit worker count (n < 1 counts as 1), in the life
// set by SetRenderWorkers.
bool RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                            const TCamera& camera);

// Wall-clock milliseconds of the last complete RenderScene call, split into
// the raytracing by the workers and the depth-of-field pass, and the rays it
// traced; for benchmarks. A call that returns false leaves them as they
// were.
struct TRenderTimes {
  uint64_t Renders;  // complete RenderScene calls so far
  double TraceMs;
  double BlurMs;
  uint64_t Rays;  // searched for the picture: camera rays and reflections
};
TRenderTimes LastRenderTimes();

