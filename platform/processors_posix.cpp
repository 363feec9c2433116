// The processors of a process on Linux and other POSIX systems.
#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <dirent.h>
#include <sys/resource.h>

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

unsigned WorkersWithinFileLimit(unsigned files_each) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ~0u;
  // What is open now (the standard streams, a log, ...) and some room for
  // what the run opens beside its workers.
  rlim_t open_now = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++open_now;
    closedir(fds);
  } else {
    open_now = 16;
  }
  constexpr rlim_t kRoom = 16;
  if (limit.rlim_cur <= open_now + kRoom + files_each) return 1;
  const rlim_t workers = (limit.rlim_cur - open_now - kRoom) / (files_each ? files_each : 1);
  return workers > ~0u ? ~0u : static_cast<unsigned>(workers);
}

}  // namespace platform
