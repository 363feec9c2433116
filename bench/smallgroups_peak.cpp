// The memory RemoveSmallGroups takes beside the mask, on a mask made in memory: a
// checkerboard (one group of every other pixel, joined at the corners: the
// most runs a mask can have) or a grid of dots (a group of one pixel at every
// other pixel of every other row, all removed at 2). Prints one line of
// figures; bench/smallgroups.sh runs it.
//   smallgroups_peak checkerboard|dots SIZE MIN_PIXELS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/smallgroups.h"

namespace {
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // KiB on Linux
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: smallgroups_peak checkerboard|dots SIZE MIN_PIXELS\n");
    return 2;
  }
  const bool dots = std::strcmp(argv[1], "dots") == 0;
  const int32_t size = std::atoi(argv[2]);
  const uint64_t min_pixels = std::strtoull(argv[3], nullptr, 10);
  conversion::DarkMask mask(size, size);
  for (int32_t y = 0; y < size; ++y) {
    if (dots && y % 2) continue;
    uint64_t* row = mask.Row(y);
    const uint64_t pattern = dots ? 0x5555555555555555u : (y % 2 ? 0xAAAAAAAAAAAAAAAAu : 0x5555555555555555u);
    for (size_t i = 0; i < mask.WordsPerRow(); ++i) row[i] = pattern;
    const int32_t tail = size % 64;  // the bits past the width stay clear
    if (tail) row[mask.WordsPerRow() - 1] &= (uint64_t{1} << tail) - 1;
  }
  const double mask_mib = static_cast<double>(mask.WordsPerRow()) * 8 * size / (1 << 20);
  const double before = PeakMiB();
  const auto t0 = std::chrono::steady_clock::now();
  const cli::RemovedGroups r = cli::RemoveSmallGroups(mask, min_pixels);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double after = PeakMiB();
  std::printf("%s %d x %d, fewer than %llu: mask %.1f MiB, peak %.1f MiB, despeckle took %.1f MiB more, %.2f s, "
              "%llu groups of %llu pixels removed\n",
              argv[1], size, size, static_cast<unsigned long long>(min_pixels), mask_mib, after, after - before,
              seconds, static_cast<unsigned long long>(r.Groups), static_cast<unsigned long long>(r.Pixels));
  return 0;
}
