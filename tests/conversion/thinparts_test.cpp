// The parts the pen cannot reach, found on masks made in memory: what a part
// costs (it grows with its samples, not with the box around it) and its middle
// line where it winds. This program replaces the global operator new, so that
// a test can weigh the memory a call takes.
#include "conversion/thinparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

using conversion::DarkMask;
using conversion::FindThinParts;
using conversion::ThinPart;
using conversion::ThinPartSearch;

// --- The memory in use, and the most of it since a mark ----------------------

namespace {
std::atomic<size_t> g_live{0}, g_peak{0};
// Each block is kept behind a header that holds its size.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const size_t live = g_live.fetch_add(n) + n;
  for (size_t peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return static_cast<char*>(p) + kHeader;
}
void Free(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

// The most memory FindThinParts takes beyond what was in use before it.
size_t PeakOf(const DarkMask& motif, DarkMask unreached, const ThinPartSearch& search, std::vector<ThinPart>& parts) {
  const size_t before = g_live.load();
  g_peak = before;
  parts = FindThinParts(motif, std::move(unreached), search);
  return g_peak.load() - before;
}

ThinPartSearch PenOfRadius(double radius) {
  ThinPartSearch search;
  search.depth = radius;
  search.margin = static_cast<int32_t>(radius) + 2;
  return search;
}

TEST(ThinParts, ADiagonalStrokeCostsWhatItsSamplesDoNotWhatItsBoxDoes) {
  // A stroke three samples wide from corner to corner of a square, narrower
  // than a pen of radius 3 everywhere: one part, its box the whole square.
  // Eight times the side is eight times the samples and 64 times the box.
  size_t peaks[2] = {};
  const int32_t sides[2] = {256, 2048};
  for (int s = 0; s < 2; ++s) {
    const int32_t n = sides[s];
    SCOPED_TRACE(n);
    DarkMask stroke(n, n);
    uint64_t samples = 0;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = std::max(0, y - 1); x <= std::min(n - 1, y + 1); ++x, ++samples) stroke.Set(x, y);
    DarkMask unreached = stroke;
    std::vector<ThinPart> parts;
    peaks[s] = PeakOf(stroke, std::move(unreached), PenOfRadius(3), parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].part);
    EXPECT_EQ(parts[0].samples, samples);
    EXPECT_NEAR(parts[0].half_width, 0.9, 1e-9);  // from the middle, 1.4 to the light across a corner
    ASSERT_EQ(parts[0].lines.size(), 1u);
    const auto& points = parts[0].lines[0].points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_LE(std::max(points.front().x, points.front().y), 2.0);
    EXPECT_GE(std::min(points.back().x, points.back().y), n - 3.0);
  }
  EXPECT_LT(peaks[1], 16 * peaks[0]) << "256: " << peaks[0] << " bytes, 2048: " << peaks[1] << " bytes";
}

TEST(ThinParts, AWindingStrokeLeavingABlockIsAPartDrawnAlongItsMiddle) {
  // A block, and from it a stroke three samples wide that winds up in legs
  // 40 long (each leg within the pen's reach of the block's edge, the whole
  // far beyond it): the distances follow the stroke round every bend.
  const int32_t w = 60, h = 120;
  DarkMask motif(w, h), unreached(w, h);
  for (int32_t y = 100; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) motif.Set(x, y);
  auto stroke = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) motif.Set(x, y), unreached.Set(x, y);
  };
  stroke(10, 90, 13, 100);  // up from the block
  for (int leg = 0; leg < 5; ++leg) {
    const int32_t y = 90 - 16 * leg;
    stroke(10, y - 3, 50, y);                                      // across
    if (leg < 4) stroke(leg % 2 ? 10 : 47, y - 16, leg % 2 ? 13 : 50, y - 3);  // up at its end
  }
  uint64_t samples = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) samples += unreached.Get(x, y) ? 1 : 0;
  const std::vector<ThinPart> parts = FindThinParts(motif, std::move(unreached), PenOfRadius(3));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].part);
  EXPECT_EQ(parts[0].samples, samples);
  ASSERT_EQ(parts[0].lines.size(), 1u);
  const ThinPart::Line& line = parts[0].lines[0];
  // From the block (where it meets it) to the stroke's free end, at the top.
  const bool up = line.points.front().y > line.points.back().y;
  EXPECT_EQ(up ? line.start_meets : line.end_meets, true);
  EXPECT_EQ(up ? line.end_meets : line.start_meets, false);
  const auto top = up ? line.points.back() : line.points.front();
  EXPECT_LE(top.y, 28.0);
  // Along the middle: every point on a stroke's middle row or column, or
  // beside it where the line cuts a bend's corner.
  for (const auto& p : line.points) {
    const bool on_leg = std::abs(static_cast<int32_t>(p.y) % 16 - 88 % 16) <= 1;
    const bool on_riser = std::abs(p.x - 11) <= 1 || std::abs(p.x - 48) <= 1;
    EXPECT_TRUE(on_leg || on_riser) << p.x << ", " << p.y;
  }
}

}  // namespace
