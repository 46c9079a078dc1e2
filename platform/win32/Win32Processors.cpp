// The processors a Windows process may use: those of its affinity mask
// (start /affinity, a job object), rather than all the machine has. Its own
// file, so the tools link it without the window and the music.
#include "../../driver/Platform.h"

#include <windows.h>

#include <bitset>

int PlatformProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int count = static_cast<int>(std::bitset<8 * sizeof(DWORD_PTR)>(process).count());
  return count < 1 ? 1 : count;
}
