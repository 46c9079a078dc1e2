// The worker thread on POSIX threads, with the stack size it asks for.
#include "Thread.h"

#include <pthread.h>

// Runs a derived class's Execute on a POSIX thread: Start passes the object through Run, and
// WaitFor joins it.
static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "pthread_t must fit the handle");

TThread::TThread(size_t stackSize) : StackSize(stackSize) {}

TThread::~TThread() { WaitFor(); }

void* TThread::Run(void* self) {
  static_cast<TThread*>(self)->Execute();
  return nullptr;
}

bool TThread::Start() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, StackSize);
  pthread_t thread;
  Started = pthread_create(&thread, &attr, &TThread::Run, this) == 0;
  pthread_attr_destroy(&attr);
  if (Started) Handle = static_cast<uint64_t>(thread);
  return Started;
}

void TThread::WaitFor() {
  // A pthread may be joined only once, and the destructor calls WaitFor again after an explicit
  // call, so Joined makes repeats return at once.
  if (!Started || Joined) return;
  pthread_join(static_cast<pthread_t>(Handle), nullptr);
  Joined = true;
}
