#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "MirrorRaytracer/WorkerPool.h"

namespace {

constexpr size_t TestStackSize = 256u * 1024u;
constexpr int MaxWorkers = 9;

// What the workers did in one round: calls begun and returned, by worker.
struct TRoundLog {
  std::atomic<int> Begun[MaxWorkers] = {};
  std::atomic<int> Returned[MaxWorkers] = {};
};

// Counts cycling up and down, so that threads are added after the first
// round again and again (by one, and by several at once) and end again.
const std::vector<int> Counts = {1, 3, 1, 2, 5, 2, 8, 1, 4, 9, 3, 1, 6, 0, 2, 7};

// Every round is run by workers 0 .. count − 1 exactly once each, and all of
// them have returned when RunOnPool does; no call comes late. The work of every
// round stays alive to the end, so a thread that ran a round twice or a
// round not handed to it would be counted, not crash.
TEST(WorkerPoolTest, EveryWorkerRunsEveryRoundOnce) {
  constexpr int Rounds = 400;
  std::vector<std::unique_ptr<TRoundLog>> logs;
  std::vector<std::unique_ptr<std::function<void(int)>>> works;
  std::vector<int> counts;
  {
    TWorkerPool pool(TestStackSize);
    for (int round = 0; round < Rounds; ++round) {
      const int count = Counts[static_cast<size_t>(round) % Counts.size()];
      const int workers = count < 1 ? 1 : count;
      counts.push_back(workers);
      logs.push_back(std::make_unique<TRoundLog>());
      TRoundLog& log = *logs.back();
      works.push_back(std::make_unique<std::function<void(int)>>([&log](int worker) {
        log.Begun[worker].fetch_add(1);
        log.Returned[worker].fetch_add(1);
      }));
      ASSERT_TRUE(RunOnPool(pool, count, *works.back())) << "round " << round;
      EXPECT_EQ(PoolThreadCount(pool), workers - 1) << "round " << round;
      for (int worker = 0; worker < workers; ++worker)
        ASSERT_EQ(log.Returned[worker].load(), 1) << "round " << round << ", worker " << worker;
    }
  }  // the pool ends its threads: any late call has happened by now
  for (int round = 0; round < Rounds; ++round)
    for (int worker = 0; worker < MaxWorkers; ++worker) {
      const int expected = worker < counts[static_cast<size_t>(round)] ? 1 : 0;
      ASSERT_EQ(logs[static_cast<size_t>(round)]->Begun[worker].load(), expected)
          << "round " << round << " of " << counts[static_cast<size_t>(round)] << " workers, worker " << worker;
    }
}

// Count 1 is the calling thread alone; EndPool ends every thread, and the next
// round starts them again.
TEST(WorkerPoolTest, CallingThreadIsWorkerZeroAndEndStopsTheThreads) {
  TWorkerPool pool(TestStackSize);
  std::vector<int> workers;
  const auto record = [&workers](int worker) { workers.push_back(worker); };  // one worker only: no race
  ASSERT_TRUE(RunOnPool(pool, 1, record));
  EXPECT_EQ(PoolThreadCount(pool), 0);
  EXPECT_EQ(workers, std::vector<int>{0});

  std::atomic<int> calls{0};
  const auto count = [&calls](int) { calls.fetch_add(1); };
  ASSERT_TRUE(RunOnPool(pool, 4, count));
  EXPECT_EQ(PoolThreadCount(pool), 3);
  EndPool(pool);
  EXPECT_EQ(PoolThreadCount(pool), 0);
  EndPool(pool);  // nothing to end
  ASSERT_TRUE(RunOnPool(pool, 3, count));
  EXPECT_EQ(PoolThreadCount(pool), 2);
  EXPECT_EQ(calls.load(), 7);
}

}  // namespace
