// The kept workers: threads that wait on the round counter, run each round
// handed to them and report it done on the finished counter.
#include "WorkerPool.h"

#include <algorithm>

struct TKeptThread : TThread {
  // Worker number `worker`, created while round `current` was the last one
  // handed out: it runs the rounds after it.
  TKeptThread(TWorkerPool& pool, int worker, uint32_t current)
      : TThread(pool.StackSize), Pool(pool), Worker(worker), Current(current) {}

  void Execute() override {
    for (uint32_t seen = Current;;) {
      Pool.Round.wait(seen, std::memory_order_acquire);
      seen = Pool.Round.load(std::memory_order_acquire);
      if (Worker > Pool.Taking) return;
      (*Pool.Work)(Worker);
      Pool.Finished.fetch_add(1, std::memory_order_release);
      Pool.Finished.notify_one();
    }
  }

  TWorkerPool& Pool;
  int Worker;
  uint32_t Current;
};

namespace {

// Hands out the next round: threads 1 .. taking run pool.Work, the others end.
void HandOut(TWorkerPool& pool, int taking) {
  pool.Taking = taking;
  // Every thread of the last round has counted itself: nobody writes this now.
  pool.Finished.store(0, std::memory_order_relaxed);
  pool.Round.fetch_add(1, std::memory_order_release);
  pool.Round.notify_all();
}

// Waits for the threads after the first `kept`, told to end by the last
// round, and releases them.
void Release(TWorkerPool& pool, int kept) {
  while (PoolThreadCount(pool) > kept) {
    pool.Threads.back()->WaitFor();  // before its fields go: it reads them to the end
    pool.Threads.pop_back();
  }
}

}  // namespace

TWorkerPool::TWorkerPool(size_t stackSize) : StackSize(stackSize) {}

TWorkerPool::~TWorkerPool() { EndPool(*this); }

bool RunOnPool(TWorkerPool& pool, int count, const std::function<void(int worker)>& work) {
  const int taking = std::max(count, 1) - 1;
  while (PoolThreadCount(pool) < taking) {
    // Only this thread counts rounds: the one it reads is the current one.
    auto thread =
        std::make_unique<TKeptThread>(pool, PoolThreadCount(pool) + 1, pool.Round.load(std::memory_order_relaxed));
    if (!thread->Start()) return false;
    pool.Threads.push_back(std::move(thread));
  }
  pool.Work = &work;
  HandOut(pool, taking);
  work(0);
  // In a browser the page's thread cannot sleep here: it spins.
  for (int done; (done = pool.Finished.load(std::memory_order_acquire)) < taking;)
    pool.Finished.wait(done, std::memory_order_acquire);
  pool.Work = nullptr;
  Release(pool, taking);
  return true;
}

void EndPool(TWorkerPool& pool) {
  if (pool.Threads.empty()) return;
  HandOut(pool, 0);
  Release(pool, 0);
}
