#include "cli/smallgroups.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace cli {

namespace {

using conversion::DarkMask;

struct Run {
  int64_t begin, end;  // columns begin <= x < end
  uint32_t group;      // its node in Groups
};

// The runs of row y, left to right, into `runs`.
void RunsOf(const DarkMask& mask, int32_t y, std::vector<Run>& runs) {
  runs.clear();
  const uint64_t* row = mask.Row(y);
  const size_t words = mask.WordsPerRow();
  for (int64_t x = conversion::NextSet(row, words, 0); x < mask.Width();) {
    const int64_t end = conversion::NextClear(row, words, x);
    runs.push_back({x, end, 0});
    x = conversion::NextSet(row, words, end);
  }
}

// The groups that the runs of two rows belong to, as a union-find: each
// node is a group of the row above or a new one of the row below.
class Groups {
 public:
  struct Group {
    uint32_t parent;
    uint64_t pixels;
    int32_t row;  // a run of the group, from which it can be found again
    int64_t begin, end;
  };

  uint32_t Add(uint64_t pixels, int32_t row, int64_t begin, int64_t end) {
    nodes_.push_back({static_cast<uint32_t>(nodes_.size()), pixels, row, begin, end});
    return static_cast<uint32_t>(nodes_.size() - 1);
  }
  uint32_t Find(uint32_t a) {
    while (nodes_[a].parent != a) {
      nodes_[a].parent = nodes_[nodes_[a].parent].parent;  // path halving
      a = nodes_[a].parent;
    }
    return a;
  }
  uint32_t Join(uint32_t a, uint32_t b) {
    a = Find(a), b = Find(b);
    if (a == b) return a;
    if (nodes_[a].pixels < nodes_[b].pixels) std::swap(a, b);
    nodes_[b].parent = a;
    nodes_[a].pixels += nodes_[b].pixels;
    return a;
  }
  Group& operator[](uint32_t a) { return nodes_[a]; }
  uint32_t Count() const { return static_cast<uint32_t>(nodes_.size()); }
  void Clear() { nodes_.clear(); }

 private:
  std::vector<Group> nodes_;
};

// A run found and cleared, whose neighbours are still to be looked at.
struct Span {
  int32_t row;
  uint32_t begin, end;
};

// Clears the group that holds the pixel at (column, row): its runs, and the
// runs above and below that they touch, corners included. Each run is
// cleared when it is found, so it is looked at once.
void ClearGroup(DarkMask& mask, int32_t row, int64_t column, std::vector<Span>& stack) {
  const size_t words = mask.WordsPerRow();
  auto take = [&](int32_t y, int64_t x) {
    uint64_t* bits = mask.Row(y);
    const Span span{y, static_cast<uint32_t>(conversion::RunStart(bits, x)),
                    static_cast<uint32_t>(conversion::NextClear(bits, words, x))};
    conversion::ClearBits(bits, span.begin, span.end);
    stack.push_back(span);
  };
  stack.clear();
  take(row, column);
  while (!stack.empty()) {
    const Span s = stack.back();
    stack.pop_back();
    for (const int32_t next : {s.row - 1, s.row + 1}) {
      if (next < 0 || next >= mask.Height()) continue;
      const uint64_t* other = mask.Row(next);
      for (int64_t x = conversion::NextSet(other, words, s.begin > 0 ? s.begin - 1 : 0);
           x <= s.end && x < mask.Width(); x = conversion::NextSet(other, words, x))
        take(next, x);
    }
  }
}

}  // namespace

RemovedGroups RemoveSmallGroups(DarkMask& mask, uint64_t min_pixels) {
  RemovedGroups result;
  if (min_pixels <= 1 || mask.Width() == 0) return result;
  constexpr uint32_t kNone = ~uint32_t{0};
  Groups groups, next;
  std::vector<Run> above, here;
  std::vector<bool> continued;
  std::vector<uint32_t> renumbered;
  std::vector<Span> stack;
  // Row by row, one past the last so that every group ends: the groups of the
  // row above are nodes 0 to carried - 1; each run below joins those of the
  // runs above that it touches, diagonally included ([b, e) touches [b', e')
  // when b' <= e and e' >= b), or starts a group of its own.
  for (int32_t y = 0; y <= mask.Height(); ++y) {
    if (y < mask.Height()) RunsOf(mask, y, here);
    else here.clear();
    const uint32_t carried = groups.Count();
    size_t k = 0;
    for (Run& r : here) {
      uint32_t g = kNone;
      while (k < above.size() && above[k].end < r.begin) ++k;
      for (size_t j = k; j < above.size() && above[j].begin <= r.end; ++j)
        g = g == kNone ? groups.Find(above[j].group) : groups.Join(g, above[j].group);
      if (g == kNone) g = groups.Add(0, y, r.begin, r.end);
      groups[g].pixels += static_cast<uint64_t>(r.end - r.begin);
      r.group = g;
    }
    // A group of the row above that no run here continues is whole now.
    continued.assign(groups.Count(), false);
    for (Run& r : here) continued[r.group = groups.Find(r.group)] = true;
    for (uint32_t i = 0; i < carried; ++i) {
      if (groups[i].parent != i || continued[i] || groups[i].pixels >= min_pixels) continue;
      const Groups::Group& g = groups[i];
      ++result.Groups;
      result.Pixels += g.pixels;
      // Most specks are a single run: that one, without looking around it.
      if (g.pixels == static_cast<uint64_t>(g.end - g.begin))
        conversion::ClearBits(mask.Row(g.row), static_cast<uint32_t>(g.begin), static_cast<uint32_t>(g.end));
      else
        ClearGroup(mask, g.row, g.begin, stack);
    }
    // The groups of this row become the row above's, numbered afresh.
    next.Clear();
    renumbered.assign(groups.Count(), kNone);
    for (Run& r : here) {
      uint32_t& n = renumbered[r.group];
      if (n == kNone) {
        const Groups::Group& g = groups[r.group];
        n = next.Add(g.pixels, g.row, g.begin, g.end);
      }
      r.group = n;
    }
    std::swap(groups, next);
    above.swap(here);
  }
  return result;
}

}  // namespace cli
