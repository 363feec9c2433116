#include "conversion/thinparts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

namespace conversion {

namespace {

// The eight neighbours, clockwise from north; even ones share a side.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// One group and what lies around it: the samples within `margin` of one of
// its own, across a side or a corner. Kept as runs per row and numbered in
// rows from the top, each row from the left, so that a thin group that
// crosses the picture (a diagonal line, a serpentine) costs what its samples
// do, not what its box does.
class Window {
 public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  enum : uint8_t { kMotif = 1, kGroup = 2, kContact = 4, kSkeleton = 8 };

  // `runs`: the group's, by row and then column.
  Window(const std::vector<ThinPart::Run>& runs, int32_t margin) {
    y0_ = runs.front().row - margin;
    const int32_t rows = runs.back().row + margin + 1 - y0_;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> spans(static_cast<size_t>(rows));
    for (const ThinPart::Run& run : runs)
      for (int32_t y = run.row - margin; y <= run.row + margin; ++y)
        spans[static_cast<size_t>(y - y0_)].push_back({run.begin - margin, run.end + margin});
    row_first_.reserve(static_cast<size_t>(rows) + 1);
    uint32_t cells = 0;
    for (auto& row : spans) {
      row_first_.push_back(runs_.size());
      std::sort(row.begin(), row.end());
      for (const auto& [b, e] : row) {
        if (runs_.size() > row_first_.back() && runs_.back().end >= b) {
          const int32_t grown = std::max(runs_.back().end, e);
          cells += static_cast<uint32_t>(grown - runs_.back().end);
          runs_.back().end = grown;
        } else {
          runs_.push_back({b, e, cells});
          cells += static_cast<uint32_t>(e - b);
        }
        if (cells >= kNone / 2) throw std::bad_alloc();  // past what the cells' numbers hold
      }
      row = {};
    }
    row_first_.push_back(runs_.size());
    x_.resize(cells);
    y_.resize(cells);
    for (size_t r = 0; r + 1 < row_first_.size(); ++r)
      for (size_t k = row_first_[r]; k < row_first_[r + 1]; ++k)
        for (int32_t x = runs_[k].begin; x < runs_[k].end; ++x) {
          const uint32_t i = runs_[k].first + static_cast<uint32_t>(x - runs_[k].begin);
          x_[i] = x;
          y_[i] = y0_ + static_cast<int32_t>(r);
        }
    flags_.assign(cells, 0);
  }

  size_t Size() const { return flags_.size(); }
  int32_t X(uint32_t i) const { return x_[i]; }
  int32_t Y(uint32_t i) const { return y_[i]; }
  // The cell at (x, y) in the picture's samples, or kNone outside the window.
  uint32_t Find(int32_t x, int32_t y) const {
    if (y < y0_ || y - y0_ >= static_cast<int32_t>(row_first_.size()) - 1) return kNone;
    const auto first = runs_.begin() + static_cast<ptrdiff_t>(row_first_[static_cast<size_t>(y - y0_)]);
    const auto last = runs_.begin() + static_cast<ptrdiff_t>(row_first_[static_cast<size_t>(y - y0_) + 1]);
    auto run = std::upper_bound(first, last, x, [](int32_t v, const Run& r) { return v < r.begin; });
    if (run == first || x >= (--run)->end) return kNone;
    return run->first + static_cast<uint32_t>(x - run->begin);
  }
  // The neighbour of cell i in direction k, or kNone.
  uint32_t Next(uint32_t i, int k) const {
    if (k == 2 || k == 6) {  // beside it in its run, or not in the window at all
      const int32_t x = x_[i] + kDx[k];
      const uint32_t n = i + static_cast<uint32_t>(kDx[k]);
      if (n < x_.size() && y_[n] == y_[i] && x_[n] == x) return n;
    }
    return Find(x_[i] + kDx[k], y_[i] + kDy[k]);
  }

  uint8_t& At(uint32_t i) { return flags_[i]; }
  bool Has(uint32_t i, uint8_t flag) const { return i != kNone && (flags_[i] & flag) != 0; }

 private:
  struct Run {
    int32_t begin, end;
    uint32_t first;  // the number of its first cell
  };
  int32_t y0_ = 0;
  std::vector<Run> runs_;
  std::vector<size_t> row_first_;  // per row, its first run; and the end
  std::vector<int32_t> x_, y_;
  std::vector<uint8_t> flags_;
};

// Distances along 8-neighbour steps (1 across a side, 1.4 across a corner)
// within the cells that `within` accepts, from those `source` marks, in
// tenths of a sample: whole numbers, the same on every processor; kFar where
// none leads. Dijkstra's search with a bucket for each distance (the steps
// are whole and at most 14, so 15 buckets in turn hold all that are pending):
// each cell is settled once, however the cells within wind.
constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max();

template <class Within, class Source>
std::vector<uint32_t> Distances(const Window& win, Within within, Source source) {
  constexpr uint32_t kSide = 10, kCorner = 14;
  constexpr size_t kBuckets = kCorner + 1;
  std::vector<uint32_t> d(win.Size(), kFar);
  std::array<std::vector<uint32_t>, kBuckets> buckets;
  size_t pending = 0;
  for (uint32_t i = 0; i < win.Size(); ++i)
    if (source(i)) {
      d[i] = 0;
      buckets[0].push_back(i);
      ++pending;
    }
  for (uint32_t at = 0; pending > 0; ++at) {
    // A step leads at least 10 further, into another bucket than this one.
    std::vector<uint32_t>& bucket = buckets[at % kBuckets];
    for (const uint32_t i : bucket) {
      --pending;
      if (d[i] != at) continue;  // settled nearer already
      for (int k = 0; k < 8; ++k) {
        const uint32_t n = win.Next(i, k);
        if (n == Window::kNone || !within(n)) continue;
        const uint32_t there = at + (k % 2 ? kCorner : kSide);
        if (there < d[n]) {
          d[n] = there;
          buckets[there % kBuckets].push_back(n);
          ++pending;
        }
      }
    }
    bucket.clear();
  }
  return d;
}

// A distance of Distances in samples.
double Samples(uint32_t tenths) { return tenths == kFar ? 1e30 : tenths / 10.0; }

// Guo and Hall's thinning of the cells marked kSkeleton (some of `cells`, in
// order), to lines one cell wide that keep the group's shape and holes.
void Thin(Window& win, std::vector<uint32_t> cells) {
  std::vector<uint32_t> remove;
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      remove.clear();
      for (const uint32_t i : cells) {
        auto p = [&](int k) { return win.Has(win.Next(i, k), Window::kSkeleton) ? 1 : 0; };
        const int p2 = p(0), p3 = p(1), p4 = p(2), p5 = p(3), p6 = p(4), p7 = p(5), p8 = p(6), p9 = p(7);
        const int c = ((1 - p2) & (p3 | p4)) + ((1 - p4) & (p5 | p6)) + ((1 - p6) & (p7 | p8)) + ((1 - p8) & (p9 | p2));
        const int n1 = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
        const int n2 = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
        const int n = std::min(n1, n2);
        const int m = pass == 0 ? ((p6 | p7 | (1 - p9)) & p8) : ((p2 | p3 | (1 - p5)) & p4);
        if (c == 1 && n >= 2 && n <= 3 && m == 0) remove.push_back(i);
      }
      for (const uint32_t i : remove) win.At(i) &= static_cast<uint8_t>(~Window::kSkeleton);
      if (!remove.empty()) {
        changed = true;
        std::erase_if(cells, [&](uint32_t i) { return !win.Has(i, Window::kSkeleton); });
      }
    }
  }
}

// The skeleton's neighbours of a cell: those across a side, and those across
// a corner that no common side-neighbour of both already joins.
int Links(const Window& win, uint32_t i, std::array<int, 8>& to) {
  int n = 0;
  for (int k = 0; k < 8; ++k) {
    if (!win.Has(win.Next(i, k), Window::kSkeleton)) continue;
    if (k % 2 == 1 && (win.Has(win.Next(i, (k + 7) % 8), Window::kSkeleton) ||
                       win.Has(win.Next(i, (k + 1) % 8), Window::kSkeleton)))
      continue;
    to[static_cast<size_t>(n++)] = k;
  }
  return n;
}

struct Path {
  std::vector<uint32_t> cells;
};

// The skeleton (some of `cells`, in order) as paths between its ends and
// forks, and its loops.
std::vector<Path> TracePaths(const Window& win, const std::vector<uint32_t>& cells) {
  std::vector<Path> paths;
  // A link is used once; links are kept per cell as a bit each.
  std::vector<uint8_t> used(win.Size(), 0);
  auto walk = [&](uint32_t i, int k) {
    Path path;
    path.cells.push_back(i);
    for (;;) {
      const uint32_t next_cell = win.Next(i, k);
      used[i] |= static_cast<uint8_t>(1 << k);
      used[next_cell] |= static_cast<uint8_t>(1 << ((k + 4) % 8));
      i = next_cell;
      path.cells.push_back(i);
      std::array<int, 8> to{};
      const int n = Links(win, i, to);
      if (n != 2) break;  // an end or a fork
      int next = -1;
      for (int l = 0; l < n; ++l)
        if (!(used[i] & (1 << to[static_cast<size_t>(l)]))) next = to[static_cast<size_t>(l)];
      if (next < 0) break;  // round a loop
      k = next;
    }
    return path;
  };
  for (int pass = 0; pass < 2; ++pass)  // from ends and forks first, then loops
    for (const uint32_t i : cells) {
      if (!win.Has(i, Window::kSkeleton)) continue;
      std::array<int, 8> to{};
      const int n = Links(win, i, to);
      if (n == 0 && pass == 0) {
        paths.push_back({{i}});
        continue;
      }
      if (pass == 0 && n == 2) continue;
      for (int l = 0; l < n; ++l)
        if (!(used[i] & (1 << to[static_cast<size_t>(l)]))) paths.push_back(walk(i, to[static_cast<size_t>(l)]));
    }
  return paths;
}

}  // namespace

std::vector<ThinPart> FindThinParts(const DarkMask& motif, DarkMask unreached, const ThinPartSearch& search) {
  const double depth = search.depth;
  const int32_t margin = search.margin;
  // Whether the motif holds (x, y), outside the picture too.
  auto in_motif = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= motif.Width() || y >= motif.Height()) return search.light;
    return motif.Get(x, y) != search.light;
  };
  std::vector<ThinPart> parts;
  if (unreached.Width() == 0) return parts;
  const int32_t width = motif.Width(), height = motif.Height();
  const size_t words = unreached.WordsPerRow();
  std::vector<std::pair<int32_t, int32_t>> group, stack;
  for (int32_t row = 0; row < height; ++row) {
    for (int64_t x = NextSet(unreached.Row(row), words, 0); x < width; x = NextSet(unreached.Row(row), words, x)) {
      // The group, 8-connected.
      group.clear();
      stack.assign(1, {static_cast<int32_t>(x), row});
      unreached.Row(row)[x >> 6] &= ~(uint64_t{1} << (x & 63));
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        group.push_back({cx, cy});
        for (int k = 0; k < 8; ++k) {
          const int32_t nx = cx + kDx[k], ny = cy + kDy[k];
          if (nx < 0 || ny < 0 || nx >= width || ny >= height || !unreached.Get(nx, ny)) continue;
          unreached.Row(ny)[static_cast<size_t>(nx) >> 6] &= ~(uint64_t{1} << (nx & 63));
          stack.push_back({nx, ny});
        }
      }
      ThinPart part;
      part.samples = group.size();
      std::sort(group.begin(), group.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
      for (const auto& [gx, gy] : group) {
        if (!part.runs.empty() && part.runs.back().row == gy && part.runs.back().end == gx)
          ++part.runs.back().end;
        else
          part.runs.push_back({gy, gx, gx + 1});
      }

      // The window: the group with a margin, outside the picture light.
      Window win(part.runs, margin);
      for (uint32_t i = 0; i < win.Size(); ++i)
        if (in_motif(win.X(i), win.Y(i))) win.At(i) |= Window::kMotif;
      // The group's cells, in rows from the top.
      std::vector<uint32_t> cells;
      cells.reserve(group.size());
      for (const auto& [gx, gy] : group) {
        cells.push_back(win.Find(gx, gy));
        win.At(cells.back()) |= Window::kGroup | Window::kSkeleton;
      }
      // Where it touches the reached motif: any motif sample beside it that
      // is not its own was reached (an unreached one would be its own).
      std::vector<uint32_t> contacts;
      for (const uint32_t i : cells)
        for (int k = 0; k < 8; ++k) {
          const uint32_t n = win.Next(i, k);
          if (win.Has(n, Window::kMotif) && !win.Has(n, Window::kGroup)) {
            win.At(i) |= Window::kContact;
            contacts.push_back(i);
            break;
          }
        }
      // The places it touches: groups of touching samples.
      int places = 0;
      {
        std::vector<uint8_t> seen(win.Size(), 0);
        std::vector<uint32_t> todo;
        for (const uint32_t c : contacts) {
          if (seen[c]) continue;
          ++places;
          todo.assign(1, c);
          seen[c] = 1;
          while (!todo.empty()) {
            const uint32_t t = todo.back();
            todo.pop_back();
            for (int k = 0; k < 8; ++k) {
              const uint32_t n = win.Next(t, k);
              if (!win.Has(n, Window::kContact) || seen[n]) continue;
              seen[n] = 1;
              todo.push_back(n);
            }
          }
        }
      }
      double reach = 0;
      if (places == 1) {
        const std::vector<uint32_t> from_contact = Distances(
            win, [&](uint32_t i) { return win.Has(i, Window::kGroup); },
            [&](uint32_t i) { return win.Has(i, Window::kContact); });
        for (const uint32_t i : cells) reach = std::max(reach, Samples(from_contact[i]));
      }
      part.part = places != 1 || reach > depth;
      if (part.part) {
        // Half widths: from each sample to the nearest light one (within
        // the margin; one farther is found only where the window reaches).
        const std::vector<uint32_t> to_light = Distances(
            win, [&](uint32_t i) { return win.Has(i, Window::kMotif); },
            [&](uint32_t i) { return !win.Has(i, Window::kMotif); });
        auto half = [&](uint32_t i) { return Samples(to_light[i]); };
        double widest = 0;
        for (const uint32_t i : cells) widest = std::max(widest, half(i));
        part.half_width = std::max(0.0, widest - 0.5);
        Thin(win, cells);
        // Branches from a fork to a free end no longer than the part is
        // wide there are the thinning's whiskers at the corners of its
        // steps, not parts of its middle.
        std::vector<Path> paths = TracePaths(win, cells);
        bool pruned = false;
        for (const Path& path : paths) {
          if (path.cells.size() < 2) continue;
          std::array<int, 8> to{};
          const uint32_t a = path.cells.front(), b = path.cells.back();
          const int na = Links(win, a, to), nb = Links(win, b, to);
          const bool a_end = na == 1, b_end = nb == 1;
          if (a_end == b_end || (a_end ? nb : na) < 3) continue;
          const uint32_t fork = a_end ? b : a;
          if (static_cast<double>(path.cells.size() - 1) > std::max(2.0, 2 * half(fork))) continue;
          for (const uint32_t c : path.cells)
            if (c != fork) win.At(c) &= static_cast<uint8_t>(~Window::kSkeleton);
          pruned = true;
        }
        if (pruned) paths = TracePaths(win, cells);
        // A dead end that narrows all along its middle, not much longer than
        // the pen is wide, is a corner the pen rounds (a star's point) rather
        // than a stroke: drawn, it would stick out on both sides.
        if (places == 1 && reach <= 4 * depth) {
          double sum = 0, broadest = 0;
          size_t count = 0;
          for (const Path& path : paths)
            for (const uint32_t c : path.cells) {
              sum += half(c);
              broadest = std::max(broadest, half(c));
              ++count;
            }
          if (count == 0 || sum / static_cast<double>(count) < 0.7 * broadest) {
            part.part = false;
            paths.clear();
          }
        }
        if (!search.lines) paths.clear();
        for (const Path& path : paths) {
          ThinPart::Line line;
          for (const uint32_t c : path.cells) line.points.push_back({static_cast<double>(win.X(c)), static_cast<double>(win.Y(c))});
          auto meets = [&](uint32_t c) {
            if (win.Has(c, Window::kContact)) return true;
            for (int k = 0; k < 8; ++k)
              if (win.Has(win.Next(c, k), Window::kContact)) return true;
            return false;
          };
          line.start_meets = meets(path.cells.front());
          line.end_meets = meets(path.cells.back());
          line.start_half_width = half(path.cells.front());
          line.end_half_width = half(path.cells.back());
          part.lines.push_back(std::move(line));
        }
      }
      parts.push_back(std::move(part));
    }
  }
  return parts;
}

}  // namespace conversion
