#include "cli/despeckle.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace cli {

namespace {

struct Run {
  int64_t begin, end;  // columns begin <= x < end
};

// The runs of one row, left to right, into `runs`.
void RunsOf(const uint64_t* row, size_t words, std::vector<Run>& runs) {
  runs.clear();
  int64_t x = 0;
  const int64_t bits = static_cast<int64_t>(words) * 64;
  while (x < bits) {
    size_t i = static_cast<size_t>(x >> 6);
    uint64_t w = row[i] & (~uint64_t{0} << (x & 63));
    while (w == 0 && ++i < words) w = row[i];
    if (w == 0) return;
    const int64_t begin = static_cast<int64_t>(i) * 64 + std::countr_zero(w);
    i = static_cast<size_t>(begin >> 6);
    w = ~row[i] & (~uint64_t{0} << (begin & 63));
    while (w == 0 && ++i < words) w = ~row[i];
    const int64_t end = w == 0 ? bits : static_cast<int64_t>(i) * 64 + std::countr_zero(w);
    runs.push_back({begin, end});
    x = end;
  }
}

void ClearBits(uint64_t* row, int64_t begin, int64_t end) {
  for (int64_t x = begin; x < end;) {
    const size_t i = static_cast<size_t>(x >> 6);
    const int64_t stop = std::min<int64_t>(end, (x | 63) + 1);
    const uint64_t span = stop - x == 64 ? ~uint64_t{0} : ((uint64_t{1} << (stop - x)) - 1) << (x & 63);
    row[i] &= ~span;
    x = stop;
  }
}

class Groups {
 public:
  uint32_t Add(uint32_t pixels) {
    parent_.push_back(static_cast<uint32_t>(parent_.size()));
    size_.push_back(pixels);
    return static_cast<uint32_t>(parent_.size() - 1);
  }
  uint32_t Find(uint32_t a) {
    while (parent_[a] != a) {
      parent_[a] = parent_[parent_[a]];  // path halving
      a = parent_[a];
    }
    return a;
  }
  void Join(uint32_t a, uint32_t b) {
    a = Find(a), b = Find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }
  uint32_t Size(uint32_t root) const { return size_[root]; }
  bool IsRoot(uint32_t a) const { return parent_[a] == a; }
  size_t Count() const { return parent_.size(); }

 private:
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> size_;  // of a root: its group's pixels (a picture has at most 2^31)
};

}  // namespace

DespeckleResult Despeckle(conversion::DarkMask& mask, uint64_t min_pixels) {
  DespeckleResult result;
  if (min_pixels <= 1 || mask.Width() == 0) return result;
  const size_t words = mask.WordsPerRow();
  Groups groups;
  std::vector<Run> above, here;
  uint32_t first_above = 0;  // the label of the row above's first run
  // Pass 1: every run gets the next label and joins the runs above that it
  // touches, diagonally included: [b, e) touches [b', e') when b' <= e and e' >= b.
  for (int32_t y = 0; y < mask.Height(); ++y) {
    RunsOf(mask.Row(y), words, here);
    const uint32_t first_here = static_cast<uint32_t>(groups.Count());
    size_t k = 0;
    for (const Run& r : here) {
      const uint32_t label = groups.Add(static_cast<uint32_t>(r.end - r.begin));
      while (k < above.size() && above[k].end < r.begin) ++k;
      for (size_t j = k; j < above.size() && above[j].begin <= r.end; ++j)
        groups.Join(label, first_above + static_cast<uint32_t>(j));
    }
    above.swap(here);
    first_above = first_here;
  }
  for (uint32_t i = 0; i < groups.Count(); ++i) {
    if (groups.IsRoot(i) && groups.Size(i) < min_pixels) {
      ++result.Groups;
      result.Pixels += groups.Size(i);
    }
  }
  if (result.Groups == 0) return result;
  // Pass 2: the runs come again in the same order, so with the same labels.
  uint32_t label = 0;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    RunsOf(mask.Row(y), words, here);
    for (const Run& r : here)
      if (groups.Size(groups.Find(label++)) < min_pixels) ClearBits(mask.Row(y), r.begin, r.end);
  }
  return result;
}

}  // namespace cli
