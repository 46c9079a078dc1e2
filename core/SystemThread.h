// The operating system's threads, the one place that makes them: a thread
// with the stack it asks for, started on a function, and waited for. Every
// system this program runs on offers POSIX threads (glibc, mingw-w64's
// winpthreads, the browser's workers), so one implementation serves them all.
#pragma once

#include <cstddef>
#include <cstdint>

// The system's id of a started thread.
using TSystemThread = uint64_t;

// Starts body(argument) on a new thread with a stack of stackSize bytes;
// false when the system refuses the thread (nothing was started then).
bool StartSystemThread(void* (*body)(void*), void* argument, size_t stackSize, TSystemThread& thread);

// Returns once the thread's body has returned; the thread's id is then free.
void JoinSystemThread(TSystemThread thread);
