// The processors of a process on Linux and other POSIX systems.
#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

namespace platform {

unsigned ProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();  // 0: unknown
  return n > 0 ? n : 1;
}

}  // namespace platform
