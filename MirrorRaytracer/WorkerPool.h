// Workers kept alive from frame to frame: the calling thread works as worker
// 0 and threads 1 .. count − 1 wait between frames for the next one. Where
// starting a thread is slow (in a browser a thread is a web worker: starting
// one takes a message to it and a turn of its event loop) this spares every
// frame that start. The calling thread works rather than waits, as where it
// cannot sleep (a page's thread spins) waiting would take a processor from
// the others.
//
// Each hand-out is a round: the pool writes what the round is (the work, and
// how many threads take part in it), then counts the round. A thread runs
// every round after the one that was current when it was created, once
// each: the pool hands out the next round only when every thread taking part
// has finished the last one, so no thread can miss a round or run one twice.
// Threads not taking part in a round end with it.
//
// The waits are a mutex and two condition variables rather than waits on
// atomics: GCC 12's library for Windows (no futex) can miss the wake-up of
// std::atomic::wait, which left the kept threads waiting for ever there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Thread.h"

struct TKeptThread;

// The kept threads and what they share with the calling thread. One instance
// per owner; its threads end when it goes.
struct TWorkerPool {
  explicit TWorkerPool(size_t stackSize);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  size_t StackSize;  // every thread asks for a stack of this size
  std::vector<std::unique_ptr<TKeptThread>> Threads;  // Threads[i] is worker i + 1

  std::mutex Lock;  // the fields below
  std::condition_variable RoundHandedOut;  // Round moved on
  std::condition_variable RoundDone;       // Finished moved on
  // Written by the calling thread as it counts a round, read by the threads
  // once they see it counted.
  const std::function<void(int)>* Work = nullptr;
  int Taking = 0;      // threads 1 .. Taking run the round; the others end
  uint32_t Round = 0;  // rounds handed out
  int Finished = 0;    // threads done with the current round
};

// Runs work(0) on the calling thread and work(1) .. work(count − 1) once each
// on the kept threads (count < 1 counts as 1), and returns once every call
// has returned. Threads missing are started first; threads beyond count − 1
// end. False when the system refuses a thread: then work has not run at all,
// and the threads started so far wait for the next round.
bool RunOnPool(TWorkerPool& pool, int count, const std::function<void(int worker)>& work);

// Ends every thread; RunOnPool starts them again when needed.
void EndPool(TWorkerPool& pool);

// Threads alive, the calling thread not counted.
inline int PoolThreadCount(const TWorkerPool& pool) { return static_cast<int>(pool.Threads.size()); }
