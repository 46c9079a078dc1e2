// The threads on POSIX threads, with the stack size each asks for.
#include "SystemThread.h"

#include <pthread.h>

// Ids travel as 64-bit integers and are cast back for the join; a wider pthread_t would lose bits.
static_assert(sizeof(pthread_t) <= sizeof(TSystemThread), "pthread_t must fit the thread's id");

bool StartSystemThread(void* (*body)(void*), void* argument, size_t stackSize, TSystemThread& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stackSize);
  pthread_t started;
  const bool ok = pthread_create(&started, &attr, body, argument) == 0;
  pthread_attr_destroy(&attr);
  // Written only on success: after a refusal the caller's variable keeps its old value and names
  // no new thread.
  if (ok) thread = static_cast<TSystemThread>(started);
  return ok;
}

void JoinSystemThread(TSystemThread thread) { pthread_join(static_cast<pthread_t>(thread), nullptr); }
