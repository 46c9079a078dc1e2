// The processors a Linux process may use: those of its affinity mask, which
// taskset, a cgroup's processor set or a container narrows, rather than all
// the machine has. Shared by the Linux backends (SDL, null) and the tools.
#include "../../driver/Platform.h"

#include <sched.h>
#include <unistd.h>

int PlatformProcessorCount() {
  // Room for as many processors as the system has configured, however many.
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  const int room = configured > CPU_SETSIZE ? static_cast<int>(configured) : CPU_SETSIZE;
  cpu_set_t* set = CPU_ALLOC(room);
  if (!set) return 1;
  const size_t size = CPU_ALLOC_SIZE(room);
  int count = 1;
  if (sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
  CPU_FREE(set);
  return count < 1 ? 1 : count;
}
