// The kept workers: threads that wait for the round counter to move, run
// each round handed to them and report it done on the finished counter.
#include "WorkerPool.h"

#include <algorithm>

struct TKeptThread : TThread {
  // Worker number `worker`, created while round `current` was the last one
  // handed out: it runs the rounds after it.
  TKeptThread(TWorkerPool& pool, int worker, uint32_t current)
      : TThread(pool.StackSize), Pool(pool), Worker(worker), Current(current) {}

  void Execute() override {
    for (uint32_t seen = Current;;) {
      const std::function<void(int)>* work = nullptr;
      {
        std::unique_lock<std::mutex> lock(Pool.Lock);
        Pool.RoundHandedOut.wait(lock, [&] { return Pool.Round != seen; });
        seen = Pool.Round;
        if (Worker > Pool.Taking) return;
        work = Pool.Work;
      }
      (*work)(Worker);
      {
        std::lock_guard<std::mutex> lock(Pool.Lock);
        ++Pool.Finished;
      }
      Pool.RoundDone.notify_one();
    }
  }

  TWorkerPool& Pool;
  int Worker;
  uint32_t Current;
};

namespace {

// Hands out the next round: threads 1 .. taking run pool.Work, the others end.
void HandOut(TWorkerPool& pool, const std::function<void(int)>* work, int taking) {
  {
    std::lock_guard<std::mutex> lock(pool.Lock);
    pool.Work = work;
    pool.Taking = taking;
    pool.Finished = 0;
    ++pool.Round;
  }
  pool.RoundHandedOut.notify_all();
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
    auto thread = std::make_unique<TKeptThread>(pool, PoolThreadCount(pool) + 1, pool.Round);
    if (!thread->Start()) return false;
    pool.Threads.push_back(std::move(thread));
  }
  HandOut(pool, &work, taking);
  work(0);
  {
    // In a browser the page's thread cannot sleep here: it spins.
    std::unique_lock<std::mutex> lock(pool.Lock);
    pool.RoundDone.wait(lock, [&] { return pool.Finished >= taking; });
    pool.Work = nullptr;
  }
  Release(pool, taking);
  return true;
}

void EndPool(TWorkerPool& pool) {
  if (pool.Threads.empty()) return;
  HandOut(pool, nullptr, 0);
  Release(pool, 0);
}
