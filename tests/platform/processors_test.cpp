// The processors a process may use: what the converter's batches default to.
#include <gtest/gtest.h>

#include <thread>

#include "platform/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#if defined(__linux__)
// A thread kept to some of the processors counts only those: a program started
// with taskset gets as many workers as it has processors.
TEST(Processors, CountThoseTheThreadMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::ProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));
  cpu_set_t some;
  CPU_ZERO(&some);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      if (++taken == 1) {
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(platform::ProcessorCount(), 1u);
      }
    }
  if (taken == 2) {
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(platform::ProcessorCount(), 2u);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

TEST(Processors, AtLeastOneAndNoMoreThanTheSystemHas) {
  const unsigned n = platform::ProcessorCount();
  EXPECT_GE(n, 1u);
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_LE(n, info.dwNumberOfProcessors);
#else
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(n, std::thread::hardware_concurrency());
  }
#endif
}
