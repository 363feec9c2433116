#include "conversion/thinparts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace conversion {

namespace {

// The eight neighbours, clockwise from north; even ones share a side.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// One group and what lies around it, on a window of its own.
class Window {
 public:
  Window(int32_t x0, int32_t y0, int32_t width, int32_t height)
      : x0_(x0), y0_(y0), w_(width), h_(height), cells_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }
  int32_t X0() const { return x0_; }
  int32_t Y0() const { return y0_; }
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
  }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  enum : uint8_t { kMotif = 1, kGroup = 2, kContact = 4, kSkeleton = 8 };
  uint8_t& At(int32_t x, int32_t y) { return cells_[Index(x, y)]; }
  uint8_t Get(int32_t x, int32_t y) const { return Inside(x, y) ? cells_[Index(x, y)] : 0; }
  bool Has(int32_t x, int32_t y, uint8_t flag) const { return (Get(x, y) & flag) != 0; }

 private:
  int32_t x0_, y0_, w_, h_;
  std::vector<uint8_t> cells_;
};

// Distances along 8-neighbour steps (1 across a side, 1.4 across a corner)
// within the cells that `within` accepts, from those `source` marks, in
// tenths of a sample: whole numbers, so that the passes below end alike on
// every processor.
template <class Within, class Source>
std::vector<double> Distances(const Window& win, Within within, Source source) {
  constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max();
  constexpr uint32_t kSide = 10, kCorner = 14;
  const int32_t w = win.Width(), h = win.Height();
  std::vector<uint32_t> d(static_cast<size_t>(w) * static_cast<size_t>(h), kFar);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (source(x, y)) d[win.Index(x, y)] = 0;
  // Two passes of a chamfer, repeated until nothing improves (the cells
  // within may wind).
  for (bool changed = true; changed;) {
    changed = false;
    auto relax = [&](int32_t x, int32_t y, int32_t nx, int32_t ny, uint32_t step) {
      if (!win.Inside(nx, ny)) return;
      uint32_t& here = d[win.Index(x, y)];
      const uint32_t there = d[win.Index(nx, ny)];
      if (there != kFar && there + step < here) {
        here = there + step;
        changed = true;
      }
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (!within(x, y)) continue;
        relax(x, y, x - 1, y, kSide);
        relax(x, y, x - 1, y - 1, kCorner);
        relax(x, y, x, y - 1, kSide);
        relax(x, y, x + 1, y - 1, kCorner);
      }
    for (int32_t y = h - 1; y >= 0; --y)
      for (int32_t x = w - 1; x >= 0; --x) {
        if (!within(x, y)) continue;
        relax(x, y, x + 1, y, kSide);
        relax(x, y, x + 1, y + 1, kCorner);
        relax(x, y, x, y + 1, kSide);
        relax(x, y, x - 1, y + 1, kCorner);
      }
  }
  std::vector<double> samples(d.size());
  for (size_t i = 0; i < d.size(); ++i) samples[i] = d[i] == kFar ? 1e30 : d[i] / 10.0;
  return samples;
}

// Guo and Hall's thinning of the cells marked kSkeleton, to lines one cell
// wide that keep the group's shape and holes.
void Thin(Window& win) {
  const int32_t w = win.Width(), h = win.Height();
  std::vector<size_t> remove;
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      remove.clear();
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          if (!win.Has(x, y, Window::kSkeleton)) continue;
          auto p = [&](int k) { return win.Has(x + kDx[k], y + kDy[k], Window::kSkeleton) ? 1 : 0; };
          const int p2 = p(0), p3 = p(1), p4 = p(2), p5 = p(3), p6 = p(4), p7 = p(5), p8 = p(6), p9 = p(7);
          const int c = ((1 - p2) & (p3 | p4)) + ((1 - p4) & (p5 | p6)) + ((1 - p6) & (p7 | p8)) + ((1 - p8) & (p9 | p2));
          const int n1 = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
          const int n2 = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
          const int n = std::min(n1, n2);
          const int m = pass == 0 ? ((p6 | p7 | (1 - p9)) & p8) : ((p2 | p3 | (1 - p5)) & p4);
          if (c == 1 && n >= 2 && n <= 3 && m == 0) remove.push_back(win.Index(x, y));
        }
      const size_t row = static_cast<size_t>(w);
      for (size_t i : remove) win.At(static_cast<int32_t>(i % row), static_cast<int32_t>(i / row)) &= ~Window::kSkeleton;
      changed = changed || !remove.empty();
    }
  }
}

// The skeleton's neighbours of a cell: those across a side, and those across
// a corner that no common side-neighbour of both already joins.
int Links(const Window& win, int32_t x, int32_t y, std::array<int, 8>& to) {
  int n = 0;
  for (int k = 0; k < 8; ++k) {
    if (!win.Has(x + kDx[k], y + kDy[k], Window::kSkeleton)) continue;
    if (k % 2 == 1) {
      const int a = (k + 7) % 8, b = (k + 1) % 8;
      if (win.Has(x + kDx[a], y + kDy[a], Window::kSkeleton) || win.Has(x + kDx[b], y + kDy[b], Window::kSkeleton))
        continue;
    }
    to[static_cast<size_t>(n++)] = k;
  }
  return n;
}

struct Path {
  std::vector<std::pair<int32_t, int32_t>> cells;
};

// The skeleton as paths between its ends and forks, and its loops.
std::vector<Path> TracePaths(const Window& win) {
  const int32_t w = win.Width(), h = win.Height();
  std::vector<Path> paths;
  // A link is used once; links are kept per cell as a bit each.
  std::vector<uint8_t> used(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  auto use = [&](int32_t x, int32_t y, int k) {
    used[win.Index(x, y)] |= static_cast<uint8_t>(1 << k);
    used[win.Index(x + kDx[k], y + kDy[k])] |= static_cast<uint8_t>(1 << ((k + 4) % 8));
  };
  auto walk = [&](int32_t x, int32_t y, int k) {
    Path path;
    path.cells.push_back({x, y});
    for (;;) {
      use(x, y, k);
      x += kDx[k];
      y += kDy[k];
      path.cells.push_back({x, y});
      std::array<int, 8> to{};
      const int n = Links(win, x, y, to);
      if (n != 2) break;  // an end or a fork
      int next = -1;
      for (int i = 0; i < n; ++i)
        if (!(used[win.Index(x, y)] & (1 << to[static_cast<size_t>(i)]))) next = to[static_cast<size_t>(i)];
      if (next < 0) break;  // round a loop
      k = next;
    }
    return path;
  };
  for (int pass = 0; pass < 2; ++pass)  // from ends and forks first, then loops
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (!win.Has(x, y, Window::kSkeleton)) continue;
        std::array<int, 8> to{};
        const int n = Links(win, x, y, to);
        if (n == 0 && pass == 0) {
          paths.push_back({{{x, y}}});
          continue;
        }
        if (pass == 0 && n == 2) continue;
        for (int i = 0; i < n; ++i)
          if (!(used[win.Index(x, y)] & (1 << to[static_cast<size_t>(i)])))
            paths.push_back(walk(x, y, to[static_cast<size_t>(i)]));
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
      int32_t x0 = static_cast<int32_t>(x), x1 = x0, y0 = row, y1 = row;
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        group.push_back({cx, cy});
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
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
      Window win(x0 - margin, y0 - margin, x1 - x0 + 1 + 2 * margin, y1 - y0 + 1 + 2 * margin);
      for (int32_t wy = 0; wy < win.Height(); ++wy)
        for (int32_t wx = 0; wx < win.Width(); ++wx)
          if (in_motif(wx + win.X0(), wy + win.Y0())) win.At(wx, wy) |= Window::kMotif;
      for (const auto& [gx, gy] : group) win.At(gx - win.X0(), gy - win.Y0()) |= Window::kGroup | Window::kSkeleton;
      // Where it touches the reached motif: any motif sample beside it that
      // is not its own was reached (an unreached one would be its own).
      std::vector<std::pair<int32_t, int32_t>> contacts;
      for (const auto& [gx, gy] : group) {
        const int32_t wx = gx - win.X0(), wy = gy - win.Y0();
        for (int k = 0; k < 8; ++k) {
          const uint8_t n = win.Get(wx + kDx[k], wy + kDy[k]);
          if ((n & Window::kMotif) && !(n & Window::kGroup)) {
            win.At(wx, wy) |= Window::kContact;
            contacts.push_back({wx, wy});
            break;
          }
        }
      }
      // The places it touches: groups of touching samples.
      int places = 0;
      {
        std::vector<uint8_t> seen(static_cast<size_t>(win.Width()) * static_cast<size_t>(win.Height()), 0);
        for (const auto& [cx, cy] : contacts) {
          if (seen[win.Index(cx, cy)]) continue;
          ++places;
          std::vector<std::pair<int32_t, int32_t>> todo = {{cx, cy}};
          seen[win.Index(cx, cy)] = 1;
          while (!todo.empty()) {
            const auto [tx, ty] = todo.back();
            todo.pop_back();
            for (int k = 0; k < 8; ++k) {
              const int32_t nx = tx + kDx[k], ny = ty + kDy[k];
              if (!win.Has(nx, ny, Window::kContact) || seen[win.Index(nx, ny)]) continue;
              seen[win.Index(nx, ny)] = 1;
              todo.push_back({nx, ny});
            }
          }
        }
      }
      double reach = 0;
      if (places == 1) {
        const std::vector<double> from_contact = Distances(
            win, [&](int32_t wx, int32_t wy) { return win.Has(wx, wy, Window::kGroup); },
            [&](int32_t wx, int32_t wy) { return win.Has(wx, wy, Window::kContact); });
        for (const auto& [gx, gy] : group)
          reach = std::max(reach, from_contact[win.Index(gx - win.X0(), gy - win.Y0())]);
      }
      part.part = places != 1 || reach > depth;
      if (part.part) {
        // Half widths: from each sample to the nearest light one.
        const std::vector<double> to_light = Distances(
            win, [&](int32_t wx, int32_t wy) { return win.Has(wx, wy, Window::kMotif); },
            [&](int32_t wx, int32_t wy) { return !win.Has(wx, wy, Window::kMotif); });
        double widest = 0;
        for (const auto& [gx, gy] : group)
          widest = std::max(widest, to_light[win.Index(gx - win.X0(), gy - win.Y0())]);
        part.half_width = std::max(0.0, widest - 0.5);
        Thin(win);
        // Branches from a fork to a free end no longer than the part is
        // wide there are the thinning's whiskers at the corners of its
        // steps, not parts of its middle.
        std::vector<Path> paths = TracePaths(win);
        bool pruned = false;
        for (const Path& path : paths) {
          if (path.cells.size() < 2) continue;
          std::array<int, 8> to{};
          const auto a = path.cells.front(), b = path.cells.back();
          const int na = Links(win, a.first, a.second, to), nb = Links(win, b.first, b.second, to);
          const bool a_end = na == 1, b_end = nb == 1;
          if (a_end == b_end || (a_end ? nb : na) < 3) continue;
          const auto fork = a_end ? b : a;
          const double fork_width = to_light[win.Index(fork.first, fork.second)];
          if (static_cast<double>(path.cells.size() - 1) > std::max(2.0, 2 * fork_width)) continue;
          for (const auto& [cx, cy] : path.cells)
            if (std::pair{cx, cy} != fork) win.At(cx, cy) &= ~Window::kSkeleton;
          pruned = true;
        }
        if (pruned) paths = TracePaths(win);
        // A dead end that narrows all along its middle, not much longer than
        // the pen is wide, is a corner the pen rounds (a star's point) rather
        // than a stroke: drawn, it would stick out on both sides.
        if (places == 1 && reach <= 4 * depth) {
          double sum = 0, broadest = 0;
          size_t cells = 0;
          for (const Path& path : paths)
            for (const auto& [cx, cy] : path.cells) {
              const double half = to_light[win.Index(cx, cy)];
              sum += half;
              broadest = std::max(broadest, half);
              ++cells;
            }
          if (cells == 0 || sum / static_cast<double>(cells) < 0.7 * broadest) {
            part.part = false;
            paths.clear();
          }
        }
        if (!search.lines) paths.clear();
        for (const Path& path : paths) {
          ThinPart::Line line;
          for (const auto& [wx, wy] : path.cells)
            line.points.push_back({static_cast<double>(wx + win.X0()), static_cast<double>(wy + win.Y0())});
          auto meets = [&](std::pair<int32_t, int32_t> c) {
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx)
                if (win.Has(c.first + dx, c.second + dy, Window::kContact)) return true;
            return false;
          };
          line.start_meets = meets(path.cells.front());
          line.end_meets = meets(path.cells.back());
          line.start_half_width = to_light[win.Index(path.cells.front().first, path.cells.front().second)];
          line.end_half_width = to_light[win.Index(path.cells.back().first, path.cells.back().second)];
          part.lines.push_back(std::move(line));
        }
      }
      parts.push_back(std::move(part));
    }
  }
  return parts;
}

}  // namespace conversion
