// The worker thread on the system's threads (core/SystemThread.h), with the
// stack size it asks for.
#include "Thread.h"

#include "../core/SystemThread.h"

TThread::TThread(size_t stackSize) : StackSize(stackSize) {}

TThread::~TThread() { WaitFor(); }

void* TThread::Run(void* self) {
  static_cast<TThread*>(self)->Execute();
  return nullptr;
}

bool TThread::Start() {
  Started = StartSystemThread(&TThread::Run, this, StackSize, Handle);
  return Started;
}

void TThread::WaitFor() {
  if (!Started || Joined) return;
  JoinSystemThread(Handle);
  Joined = true;
}
