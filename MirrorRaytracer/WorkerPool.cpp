// The kept workers: threads that wait on the round counter, run each round
// handed to them and report it done on the finished counter.
#include "WorkerPool.h"

#include <algorithm>

class TWorkerPool::TKeptThread : public TThread {
 public:
  // Worker number `worker`, created while round `current` was the last one
  // handed out: it runs the rounds after it.
  TKeptThread(TWorkerPool& pool, int worker, uint32_t current)
      : TThread(pool.StackSize), Pool(pool), Worker(worker), Current(current) {}

 protected:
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

 private:
  TWorkerPool& Pool;
  int Worker;
  uint32_t Current;
};

TWorkerPool::TWorkerPool(size_t stackSize) : StackSize(stackSize) {}

TWorkerPool::~TWorkerPool() { End(); }

bool TWorkerPool::Run(int count, const std::function<void(int worker)>& work) {
  const int taking = std::max(count, 1) - 1;
  while (ThreadCount() < taking) {
    // Only this thread counts rounds: the one it reads is the current one.
    auto thread = std::make_unique<TKeptThread>(*this, ThreadCount() + 1, Round.load(std::memory_order_relaxed));
    if (!thread->Start()) return false;
    Threads.push_back(std::move(thread));
  }
  Work = &work;
  HandOut(taking);
  work(0);
  // In a browser the page's thread cannot sleep here: it spins.
  for (int done; (done = Finished.load(std::memory_order_acquire)) < taking;)
    Finished.wait(done, std::memory_order_acquire);
  Work = nullptr;
  Release(taking);
  return true;
}

void TWorkerPool::End() {
  if (Threads.empty()) return;
  HandOut(0);
  Release(0);
}

void TWorkerPool::HandOut(int taking) {
  Taking = taking;
  // Every thread of the last round has counted itself: nobody writes this now.
  Finished.store(0, std::memory_order_relaxed);
  Round.fetch_add(1, std::memory_order_release);
  Round.notify_all();
}

void TWorkerPool::Release(int kept) {
  while (ThreadCount() > kept) {
    Threads.back()->WaitFor();  // before its fields go: it reads them to the end
    Threads.pop_back();
  }
}
