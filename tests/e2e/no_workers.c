/* Preloaded into the demo by an end-to-end test: the system refuses every
 * thread that asks for the render workers' 4 MiB stack, as when it has run out
 * of memory or threads. SDL's own threads start as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>

enum { WorkerStackSize = 4 * 1024 * 1024 };

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  size_t stack = 0;
  if (attr && pthread_attr_getstacksize(attr, &stack) == 0 && stack == WorkerStackSize) return EAGAIN;
  int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
      (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
  return next(thread, attr, start, arg);
}
