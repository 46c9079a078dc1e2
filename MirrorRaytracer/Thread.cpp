// The worker thread on POSIX threads, with the stack size it asks for. A
// WebAssembly build without threads (a page that is not cross-origin
// isolated) has no second thread: there Start runs the body to its end on the
// calling thread, and the renderer asks for one worker only.
#include "Thread.h"

#include <pthread.h>

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

TThread::TThread(size_t stackSize) : StackSize(stackSize) {}

TThread::~TThread() { WaitFor(); }

void* TThread::Run(void* self) {
  static_cast<TThread*>(self)->Execute();
  return nullptr;
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
bool TThread::Start() {
  Started = Joined = true;
  Execute();
  return true;
}
#else
bool TThread::Start() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, StackSize);
  pthread_t thread;
  Started = pthread_create(&thread, &attr, &TThread::Run, this) == 0;
  pthread_attr_destroy(&attr);
  if (Started) Handle = static_cast<unsigned long>(thread);
  return Started;
}
#endif

void TThread::WaitFor() {
  if (!Started || Joined) return;
  pthread_join(static_cast<pthread_t>(Handle), nullptr);
  Joined = true;
}
