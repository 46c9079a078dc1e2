// An operating-system thread that is created suspended, started, waited for
// and released; the body is the derived class's Execute.
#pragma once

#include <cstddef>
#include <cstdint>

class TThread {
 public:
  // Nothing runs until Start. stackSize is the stack the thread asks for.
  explicit TThread(size_t stackSize);
  // Waits for the thread, but only after the derived part is gone: call
  // WaitFor before destroying a started thread whose Execute uses its fields.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on a new thread; false when the system refuses the thread.
  bool Start();
  // Returns once Execute has finished (at once if the thread never started).
  void WaitFor();

 protected:
  virtual void Execute() = 0;

 private:
  static void* Run(void* self);
  size_t StackSize;
  bool Started = false;
  bool Joined = false;
  uint64_t Handle = 0;  // the system's thread id: 8 bytes on Linux and on Windows
};
