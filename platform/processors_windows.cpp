// The processors of a process on Windows.
#include "platform/processors.h"

#include <windows.h>

namespace platform {

unsigned ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    // Each step clears the lowest set bit, so the steps count the processors: 1011, 1010, 1000, 0
    // gives 3.
    for (; process; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

unsigned WorkersWithinFileLimit(unsigned files_each) {
  constexpr unsigned kWineLimit = 1024, kRoom = 64, kPerThread = 4;
  // With two files each, 960 / 6 allows 160 workers.
  return (kWineLimit - kRoom) / (files_each + kPerThread);
}

}  // namespace platform
