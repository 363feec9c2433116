#include "conversion/outline.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#include "conversion/contour.h"
#include "conversion/inset.h"
#include "conversion/parallel.h"
#include "conversion/thinparts.h"

// Boost.Geometry's tree of boxes, beside its polygons (conversion/inset.h).
#include <boost/geometry/index/rtree.hpp>

namespace conversion {

namespace {

namespace bg = boost::geometry;
using geometry::MultiPolygon;
using geometry::Point;
using geometry::Polygon;
using geometry::Ring;

// How much the samples' steps are smoothed along a traced edge: a Gaussian
// of this many samples.
constexpr double kSmoothing = 0.8;

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The distance of p from the segment a-b.
double SegmentDistance(Vec p, Vec a, Vec b) {
  const Vec d = b - a;
  const double len2 = Dot(d, d);
  const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
  return Length(p - (a + t * d));
}

// Douglas-Peucker on the open polyline ring[first..last] (indices modulo the
// ring's size): marks the points to keep in `keep`.
void Simplify(const std::vector<Vec>& ring, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
  const size_t n = ring.size();
  struct Span {
    size_t a, b;  // b > a, both unwrapped
  };
  std::vector<Span> todo = {{first, last}};
  while (!todo.empty()) {
    const Span s = todo.back();
    todo.pop_back();
    if (s.b - s.a < 2) continue;
    const Vec a = ring[s.a % n], b = ring[s.b % n];
    double worst = -1;
    size_t at = s.a;
    for (size_t i = s.a + 1; i < s.b; ++i) {
      const double d = SegmentDistance(ring[i % n], a, b);
      if (d > worst) worst = d, at = i;
    }
    if (worst > tolerance) {
      keep[at % n] = true;
      todo.push_back({s.a, at});
      todo.push_back({at, s.b});
    }
  }
}

std::vector<Vec> SmoothContour(const std::vector<Vec>& ring, double step, double sigma) {
  const size_t n = ring.size();
  double perimeter = 0;
  for (size_t i = 0; i < n; ++i) perimeter += Length(ring[(i + 1) % n] - ring[i]);
  const size_t m = static_cast<size_t>(std::ceil(perimeter / step));
  if (n < 3 || m < 8) return ring;
  const double h = perimeter / static_cast<double>(m);
  std::vector<Vec> even(m);
  size_t edge = 0;
  double edge_start = 0, edge_length = Length(ring[1 % n] - ring[0]);
  for (size_t k = 0; k < m; ++k) {
    const double at = static_cast<double>(k) * h;
    while (at > edge_start + edge_length && edge + 1 < n) {
      edge_start += edge_length;
      ++edge;
      edge_length = Length(ring[(edge + 1) % n] - ring[edge]);
    }
    const double t = edge_length > 0 ? std::clamp((at - edge_start) / edge_length, 0.0, 1.0) : 0.0;
    even[k] = ring[edge] + t * (ring[(edge + 1) % n] - ring[edge]);
  }
  const int reach = std::max(1, static_cast<int>(std::ceil(2.5 * sigma / h)));
  if (static_cast<size_t>(2 * reach + 1) > m) return even;
  std::vector<double> weight(static_cast<size_t>(reach) + 1);
  double total = 0;
  for (int d = 0; d <= reach; ++d) {
    weight[static_cast<size_t>(d)] = std::exp(-0.5 * (d * h / sigma) * (d * h / sigma));
    total += d ? 2 * weight[static_cast<size_t>(d)] : weight[0];
  }
  std::vector<Vec> out(m);
  for (size_t k = 0; k < m; ++k) {
    Vec sum{0, 0};
    for (int d = -reach; d <= reach; ++d) {
      const Vec p = even[(k + m + static_cast<size_t>(d + static_cast<int>(m))) % m];
      sum = sum + weight[static_cast<size_t>(std::abs(d))] * p;
    }
    out[k] = (1 / total) * sum;
  }
  return out;
}

// The corners a smooth closed polyline needs within `tolerance`.
std::vector<Vec> SimplifyRing(const std::vector<Vec>& ring, double tolerance) {
  const size_t n = ring.size();
  if (n < 4) return ring;
  size_t far = 0;
  double best = -1;
  for (size_t i = 1; i < n; ++i) {
    const double d = Length(ring[i] - ring[0]);
    if (d > best) best = d, far = i;
  }
  std::vector<bool> keep(n, false);
  keep[0] = keep[far] = true;
  Simplify(ring, 0, far, tolerance, keep);
  Simplify(ring, far, n, tolerance, keep);
  std::vector<Vec> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(ring[i]);
  return out;
}

double SignedArea(const std::vector<Vec>& ring) {
  double a = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) a += Cross(ring[i], ring[(i + 1) % n]);
  return a / 2;
}

// Whether p lies inside the ring (even-odd).
bool Inside(Vec p, const std::vector<Vec>& ring) {
  bool in = false;
  for (size_t i = 0, n = ring.size(), j = n - 1; i < n; j = i++) {
    const Vec a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

Ring ToRing(const std::vector<Vec>& points) {
  Ring ring;
  ring.reserve(points.size() + 1);
  for (const Vec& p : points) ring.push_back(Point(p.x, p.y));
  if (!points.empty()) ring.push_back(Point(points[0].x, points[0].y));
  return ring;
}

// The motif as polygons on the board: each outer contour with the holes
// inside it.
MultiPolygon MotifPolygons(const std::vector<std::vector<Vec>>& rings) {
  using Box = bg::model::box<Point>;
  auto box = [](const std::vector<Vec>& r) {
    Box b(Point(r[0].x, r[0].y), Point(r[0].x, r[0].y));
    for (const Vec& p : r) bg::expand(b, Point(p.x, p.y));
    return b;
  };
  auto holds = [](const Box& a, const Box& b) {
    return a.min_corner().x() <= b.min_corner().x() && a.min_corner().y() <= b.min_corner().y() &&
           b.max_corner().x() <= a.max_corner().x() && b.max_corner().y() <= a.max_corner().y();
  };
  std::vector<size_t> outers, holes;
  std::vector<double> areas(rings.size());
  std::vector<Box> boxes(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    if (rings[i].size() < 3) continue;
    areas[i] = SignedArea(rings[i]);
    boxes[i] = box(rings[i]);
    (areas[i] > 0 ? outers : holes).push_back(i);
  }
  MultiPolygon motif;
  motif.resize(outers.size());
  for (size_t k = 0; k < outers.size(); ++k) motif[k].outer() = ToRing(rings[outers[k]]);
  // The outer contours' boxes in a tree, so that each hole meets only the
  // contours whose boxes hold its own.
  using Entry = std::pair<Box, size_t>;  // an outer contour's box and its place in `outers`
  std::vector<Entry> entries;
  entries.reserve(outers.size());
  for (size_t k = 0; k < outers.size(); ++k) entries.push_back({boxes[outers[k]], k});
  const bg::index::rtree<Entry, bg::index::rstar<16>> tree(entries.begin(), entries.end());
  // A hole belongs to the smallest outer contour around it; of two as small,
  // the one traced first.
  std::vector<Entry> around;
  for (size_t h : holes) {
    around.clear();
    tree.query(bg::index::intersects(boxes[h]) &&
                   bg::index::satisfies([&](const Entry& e) { return holds(e.first, boxes[h]); }),
               std::back_inserter(around));
    size_t best = outers.size();
    for (const Entry& e : around) {
      const size_t k = e.second, o = outers[k];
      if (!Inside(rings[h][0], rings[o])) continue;
      if (best == outers.size() || areas[o] < areas[outers[best]] || (areas[o] == areas[outers[best]] && k < best))
        best = k;
    }
    if (best < outers.size()) motif[best].inners().push_back(ToRing(rings[h]));
  }
  return motif;
}

struct LatticePoint {
  int32_t x, y;
  bool operator==(const LatticePoint&) const = default;
};

// The board units of the grid's rectangle.
struct BoardUnits {
  int32_t x0, y0, x1, y1;
  explicit BoardUnits(const FineGrid& grid)
      : x0(grid.FirstX()), y0(grid.FirstY()), x1(grid.LastX()), y1(grid.LastY()) {}
  bool Holds(int32_t x, int32_t y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
  // The nearest unit of the rectangle to (x, y).
  LatticePoint Nearest(double x, double y) const {
    return {static_cast<int32_t>(std::clamp(std::round(x), static_cast<double>(x0), static_cast<double>(x1))),
            static_cast<int32_t>(std::clamp(std::round(y), static_cast<double>(y0), static_cast<double>(y1)))};
  }
  // A dot at p: a record one board unit long from it, rightward where the
  // rectangle lets it, else leftward, else up or down.
  OutlineRecord Dot(SegmentKind kind, LatticePoint p) const {
    if (p.x + 1 > x1 && p.x - 1 >= x0) return {kind, p.x - 1, p.y, p.x, p.y};
    if (p.x + 1 > x1 && p.y + 1 <= y1) return {kind, p.x, p.y, p.x, p.y + 1};
    if (p.x + 1 > x1 && p.y - 1 >= y0) return {kind, p.x, p.y - 1, p.x, p.y};
    return {kind, p.x, p.y, p.x + 1, p.y};
  }
};

// How a ring is laid onto board units: each corner of the written ring is a
// board unit within kCornerReach of a corner of the exact one, and corners of
// the exact ring are left out where the stroke between their neighbours
// still follows it; among all such rings, the one with the least deviation
// from the exact ring, with each stroke counted as kStrokeCost square board
// units of deviation, so that a stroke is added only where it takes away at
// least that much.
constexpr double kCornerReach = 1.2;
constexpr double kStrokeCost = 2.5;
constexpr size_t kMaxCornersSkipped = 16;

// Sums over a polyline's length of 1, x, y, x^2, xy and y^2, from its start.
struct Moments {
  double len = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  Moments operator-(const Moments& o) const {
    return {len - o.len, x - o.x, y - o.y, xx - o.xx, xy - o.xy, yy - o.yy};
  }
};
Moments EdgeMoments(Vec p, Vec q) {
  const double l = Length(q - p);
  return {l,
          l * (p.x + q.x) / 2,
          l * (p.y + q.y) / 2,
          l * (p.x * p.x + p.x * q.x + q.x * q.x) / 3,
          l * (2 * p.x * p.y + p.x * q.y + q.x * p.y + 2 * q.x * q.y) / 6,
          l * (p.y * p.y + p.y * q.y + q.y * q.y) / 3};
}

// The ring `exact` (closed, each corner once) as a ring of board units of
// `units`.
std::vector<LatticePoint> LatticeRing(const std::vector<Vec>& exact, const BoardUnits& units) {
  const size_t n = exact.size();
  if (n == 0) return {};
  // Sums about the ring's first corner, so that the squares stay small.
  const Vec origin = exact[0];
  std::vector<Vec> v(2 * n + 1);
  for (size_t k = 0; k <= 2 * n; ++k) v[k] = exact[k % n] - origin;
  std::vector<Moments> sums(2 * n + 1);
  for (size_t k = 0; k < 2 * n; ++k) {
    const Moments e = EdgeMoments(v[k], v[k + 1]);
    const Moments& a = sums[k];
    sums[k + 1] = {a.len + e.len, a.x + e.x, a.y + e.y, a.xx + e.xx, a.xy + e.xy, a.yy + e.yy};
  }
  // The corners that may be kept: those the ring needs within a fraction of
  // the tolerance; a stroke may still leave out any of them.
  std::vector<size_t> keys;
  {
    std::vector<Vec> ring(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<bool> keep(n, n < 4);
    if (n >= 4) {
      size_t far = 0;
      double best = -1;
      for (size_t i = 1; i < n; ++i)
        if (Length(ring[i]) > best) best = Length(ring[i]), far = i;
      keep[0] = keep[far] = true;
      Simplify(ring, 0, far, 0.5 * kOutlineTolerance, keep);
      Simplify(ring, far, n, 0.5 * kOutlineTolerance, keep);
    }
    for (size_t i = 0; i < n; ++i)
      if (keep[i]) keys.push_back(i);
  }
  const size_t m = keys.size();
  // The board units near each such corner, about the origin.
  struct Candidate {
    LatticePoint at;
    Vec p;
  };
  std::vector<std::vector<Candidate>> near(m);
  for (size_t k = 0; k < m; ++k) {
    const Vec c = exact[keys[k]];
    for (int32_t x = static_cast<int32_t>(std::floor(c.x - kCornerReach));
         x <= static_cast<int32_t>(std::ceil(c.x + kCornerReach)); ++x)
      for (int32_t y = static_cast<int32_t>(std::floor(c.y - kCornerReach));
           y <= static_cast<int32_t>(std::ceil(c.y + kCornerReach)); ++y)
        if (units.Holds(x, y) && Length(Vec{x - c.x, y - c.y}) <= kCornerReach)
          near[k].push_back({{x, y}, Vec{x - origin.x, y - origin.y}});
    if (near[k].empty()) {
      const LatticePoint q = units.Nearest(c.x, c.y);
      near[k].push_back({q, Vec{q.x - origin.x, q.y - origin.y}});
    }
  }
  // The ring starts at its sharpest corner, which every good ring keeps.
  size_t start = 0;
  double sharpest = 2;
  for (size_t k = 0; k < m; ++k) {
    const size_t i = keys[k] + n, before = keys[(k + m - 1) % m] + (k == 0 ? 0 : n), after = keys[(k + 1) % m] + (k + 1 == m ? 2 * n : n);
    const Vec in = v[i] - v[before], out = v[after - n] - v[i - n];
    const double li = Length(in), lo = Length(out);
    const double turn = li > 0 && lo > 0 ? Dot(in, out) / (li * lo) : 2;
    if (turn < sharpest) sharpest = turn, start = k;
  }
  // Corner t of the walk from the start, as a position in the doubled ring.
  std::vector<size_t> pos(m + 1);
  for (size_t t = 0; t <= m; ++t) pos[t] = keys[(start + t) % m] + n * ((start + t) / m);
  // The deviation of the exact ring from corner i to corner j (unwrapped
  // positions) from the line through a and b: the root of the mean square
  // distance times the length, which is the area between them where they
  // do not cross.
  auto deviation = [&](const Moments& s, Vec a, Vec b) {
    const Vec d = b - a;
    const double len = Length(d);
    if (len == 0) return -1.0;
    const Vec normal{-d.y / len, d.x / len};
    const double c = Dot(normal, a);
    const double squares = normal.x * normal.x * s.xx + 2 * normal.x * normal.y * s.xy + normal.y * normal.y * s.yy -
                           2 * c * (normal.x * s.x + normal.y * s.y) + c * c * s.len;
    return std::sqrt(std::max(0.0, squares * s.len));
  };

  constexpr double kNone = std::numeric_limits<double>::infinity();
  struct State {
    double cost = kNone;
    uint32_t from_t = 0, from_c = 0;
  };
  std::vector<std::vector<State>> dp(m + 1);
  // Round the ring from the start corner's unit of index `fixed`.
  auto pass = [&](size_t fixed) {
    for (size_t t = 0; t <= m; ++t) dp[t].assign(near[(start + t) % m].size(), State{});
    dp[0][fixed].cost = 0;
    for (size_t t = 0; t < m; ++t) {
      const std::vector<Candidate>& from = near[(start + t) % m];
      const size_t i = pos[t];
      for (size_t u = t + 1; u <= m && u - t <= kMaxCornersSkipped; ++u) {
        const size_t j = pos[u];
        // The stretch may become one stroke where it keeps near its chord
        // and does not turn back.
        const Moments stretch = sums[j] - sums[i];
        const double chord = Length(v[j] - v[i]);
        if (stretch.len > 1.15 * chord + 1) break;
        if (u - t > 1 && deviation(stretch, v[i], v[j]) > kCornerReach * stretch.len) continue;
        const std::vector<Candidate>& to = near[(start + u) % m];
        for (size_t c = 0; c < from.size(); ++c) {
          const double base = dp[t][c].cost;
          if (base == kNone) continue;
          for (size_t d = 0; d < to.size(); ++d) {
            const double dev = deviation(stretch, from[c].p, to[d].p);
            if (dev < 0) continue;
            const double cost = base + dev + kStrokeCost;
            State& s = dp[u][d];
            if (cost < s.cost) s = {cost, static_cast<uint32_t>(t), static_cast<uint32_t>(c)};
          }
        }
      }
    }
  };
  // Where the corners of the best ring from `c0` come from, back to the start.
  auto ring_of = [&](size_t c0) {
    std::vector<LatticePoint> ring;
    for (size_t t = m, c = c0; t > 0;) {
      const State& s = dp[t][c];
      ring.push_back(near[(start + s.from_t) % m][s.from_c].at);
      t = s.from_t;
      c = s.from_c;
    }
    std::reverse(ring.begin(), ring.end());
    return ring;
  };
  // The ring closes on the unit nearest its sharpest corner.
  size_t best = 0;
  for (size_t c = 1; c < near[start].size(); ++c)
    if (Length(near[start][c].p - v[keys[start]]) < Length(near[start][best].p - v[keys[start]])) best = c;
  pass(best);
  if (dp[m][best].cost == kNone) {
    // No ring of strokes follows it (a ring smaller than a board unit): its
    // nearest unit.
    return {near[start][best].at};
  }
  return ring_of(best);
}

// The strokes along a ring laid onto the board units of `units`; a ring
// that shrinks to one point there is a dot one board unit long.
void RingStrokes(const Ring& ring, const BoardUnits& units, std::vector<OutlineRecord>& out) {
  std::vector<Vec> exact;
  for (size_t i = 0; i + 1 < ring.size(); ++i) exact.push_back({ring[i].x(), ring[i].y()});
  std::vector<LatticePoint> points;
  for (const LatticePoint& q : LatticeRing(exact, units))
    if (points.empty() || !(points.back() == q)) points.push_back(q);
  while (points.size() > 1 && points.back() == points.front()) points.pop_back();
  if (points.empty()) return;
  if (points.size() == 1) {
    out.push_back(units.Dot(SegmentKind::ContourStroke, points[0]));
    return;
  }
  const size_t n = points.size() == 2 ? 1 : points.size();  // there and back is one stroke
  for (size_t i = 0; i < n; ++i) {
    const LatticePoint a = points[i], b = points[(i + 1) % points.size()];
    out.push_back({SegmentKind::ContourStroke, a.x, a.y, b.x, b.y});
  }
}

// Calls visit(row, bits) for each sample row from `first` to before `last`
// with the samples whose centres lie inside the polygons (even-odd over all
// their rings).
template <class Visit>
void SamplesInside(const MultiPolygon& shape, const FineGrid& grid, int32_t first, int32_t last, Visit visit) {
  if (first >= last) return;
  const double sy = grid.SampleHeight(), sx = grid.SampleWidth();
  const double top = grid.Y(-0.5), left = grid.X(-0.5);  // the grid's outer edges
  // Each edge's crossings with the rows, counted first, then put in place.
  std::vector<uint32_t> start(static_cast<size_t>(last - first) + 1, 0);
  std::vector<double> xs;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    auto add_ring = [&](const Ring& ring) {
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Point a = ring[i], b = ring[i + 1];
        if (a.y() == b.y()) continue;
        const double lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
        // Row j's centres lie at y = top - (j + 0.5) sy; the rows with lo <= y < hi.
        const int64_t j0 = std::max<int64_t>(first, static_cast<int64_t>(std::floor((top - hi) / sy - 0.5)));
        const int64_t j1 = std::min<int64_t>(last - 1, static_cast<int64_t>(std::ceil((top - lo) / sy - 0.5)));
        for (int64_t j = j0; j <= j1; ++j) {
          const double y = top - (static_cast<double>(j) + 0.5) * sy;
          if (y < lo || y >= hi) continue;
          const size_t r = static_cast<size_t>(j - first);
          if (pass == 0)
            ++start[r + 1];
          else
            xs[at[r]++] = a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x());
        }
      }
    };
    for (const Polygon& p : shape) {
      add_ring(p.outer());
      for (const Ring& h : p.inners()) add_ring(h);
    }
    if (pass == 0) {
      for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
      xs.resize(start.back());
    }
  }
  const size_t words = (static_cast<size_t>(grid.Width) + 63) / 64;
  std::vector<uint64_t> bits(words);
  for (int32_t j = first; j < last; ++j) {
    const size_t r = static_cast<size_t>(j - first);
    const auto begin = xs.begin() + start[r], end = xs.begin() + start[r + 1];
    std::sort(begin, end);
    std::fill(bits.begin(), bits.end(), 0);
    for (auto p = begin; end - p >= 2; p += 2) {
      // Samples whose centre x = left + (c + 0.5) sx lies in [p[0], p[1]).
      const double c0 = std::ceil((p[0] - left) / sx - 0.5), c1 = std::ceil((p[1] - left) / sx - 0.5);
      const int64_t a = std::max<int64_t>(0, static_cast<int64_t>(c0));
      const int64_t b = std::min<int64_t>(grid.Width, static_cast<int64_t>(c1));
      if (a < b) SetBits(bits.data(), static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    }
    visit(j, bits.data());
  }
}

// What the pen reaches of the motif, sample by sample, and where the rows
// inside the strokes are needed.
struct Reach {
  // The motif's samples no pen position inside the inset motif covers.
  DarkMask unreached;
  // For each pixel row of the board, the columns of samples within its band
  // (half a pitch above and below it) farther than the pen's radius inside
  // the inset motif: those that only a row covers, the strokes along the
  // edges being too far. Runs {first, end}, in order.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> deep;
};

// Samples are reached when they lie within `reach` board units of a sample
// whose centre is inside `inset`, and deep when every sample within the
// pen's radius of them is inside it. Row by row, with the rows of `inset` that
// a row's reach spans kept in turn.
Reach ReachOf(const DarkMask& motif, const MultiPolygon& inset, const FineGrid& grid, double reach, unsigned threads) {
  Reach result{DarkMask(motif.Width(), motif.Height()), {}};
  result.deep.resize(static_cast<size_t>(grid.BoardHeight));
  const int32_t height = motif.Height();
  const size_t words = motif.WordsPerRow();
  const double sx = grid.SampleWidth(), sy = grid.SampleHeight(), radius = grid.Pitch / 2.0;
  // How far a disc of `r` board units spreads across `d` rows from its centre.
  auto spans = [&](double r) {
    std::vector<uint32_t> s(static_cast<size_t>(std::floor(r / sy)) + 1);
    for (size_t d = 0; d < s.size(); ++d) {
      const double dy = static_cast<double>(d) * sy;
      s[d] = static_cast<uint32_t>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / sx));
    }
    return s;
  };
  const std::vector<uint32_t> reach_span = spans(reach), deep_span = spans(radius);
  const int32_t rows_reach = static_cast<int32_t>(std::max(reach_span.size(), deep_span.size())) - 1;
  const size_t window = 2 * static_cast<size_t>(rows_reach) + 1;
  // The deep samples of each sample row, as runs; gathered into the pixel
  // rows' bands at the end.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> deep_rows(static_cast<size_t>(height));
  // Bands of rows, each with the rows of the inset motif around it.
  constexpr int32_t kBandRows = 256;
  const size_t bands = static_cast<size_t>((height + kBandRows - 1) / kBandRows);
  ForEachPiece(bands, threads, [&](size_t band) {
    const int32_t y0 = static_cast<int32_t>(band) * kBandRows, y1 = std::min(height, y0 + kBandRows);
    std::vector<uint64_t> inside_rows(window * words, 0), reached(words), outside(words), out_row(words), deep(words),
        scratch;
    auto row_at = [&](int32_t src) {
      return inside_rows.data() + static_cast<size_t>(src % static_cast<int32_t>(window)) * words;
    };
    int32_t next_out = y0;
    auto emit = [&](int32_t y, int32_t last_in) {
      std::fill(reached.begin(), reached.end(), 0);
      std::fill(outside.begin(), outside.end(), 0);
      for (int32_t d = -rows_reach; d <= rows_reach; ++d) {
        const int32_t src = y + d;
        const size_t ad = static_cast<size_t>(std::abs(d));
        const bool in_picture = src >= 0 && src <= last_in && src < height;
        if (in_picture && ad < reach_span.size()) SpreadRow(row_at(src), reached.data(), words, reach_span[ad], scratch);
        if (ad < deep_span.size()) {
          // Deep: no sample outside the inset motif within the radius.
          for (size_t w = 0; w < words; ++w) out_row[w] = in_picture ? ~row_at(src)[w] : ~uint64_t{0};
          SpreadRow(out_row.data(), outside.data(), words, deep_span[ad], scratch);
        }
      }
      const uint64_t* m = motif.Row(y);
      uint64_t* u = result.unreached.Row(y);
      const uint64_t* in = row_at(y);
      for (size_t w = 0; w < words; ++w) {
        u[w] = m[w] & ~reached[w];
        deep[w] = in[w] & ~outside[w];
      }
      std::vector<std::pair<int32_t, int32_t>>& runs = deep_rows[static_cast<size_t>(y)];
      for (int64_t x = NextSet(deep.data(), words, 0); x < motif.Width();) {
        const int64_t e = std::min<int64_t>(NextClear(deep.data(), words, x), motif.Width());
        runs.push_back({static_cast<int32_t>(x), static_cast<int32_t>(e)});
        x = NextSet(deep.data(), words, e);
      }
    };
    const int32_t last = std::min(height, y1 + rows_reach);
    SamplesInside(inset, grid, std::max(0, y0 - rows_reach), last, [&](int32_t row, const uint64_t* inside) {
      std::copy(inside, inside + words, row_at(row));
      for (; next_out < y1 && next_out <= row - rows_reach; ++next_out) emit(next_out, row);
    });
    for (; next_out < y1; ++next_out) emit(next_out, last - 1);
  });
  // Each sample row's deep runs go to the pixel row whose band holds it: the
  // nearest.
  for (int32_t y = 0; y < height; ++y) {
    const int64_t pixel_row =
        std::llround(grid.BoardHeight - (grid.Y(y) - BoardMap::kOrigin) / static_cast<double>(grid.Pitch));
    if (pixel_row < 0 || pixel_row >= grid.BoardHeight) continue;
    std::vector<std::pair<int32_t, int32_t>>& runs = result.deep[static_cast<size_t>(pixel_row)];
    runs.insert(runs.end(), deep_rows[static_cast<size_t>(y)].begin(), deep_rows[static_cast<size_t>(y)].end());
  }
  return result;
}

// The rows of the plain hatch's pixel rows inside the inset motif, from the
// first board unit inside it to the last, where at least one is and where a
// deep sample needs a row (elsewhere the strokes along the edges cover all).
void InsideRows(const MultiPolygon& inset, const FineGrid& grid, const Reach& reach, std::vector<OutlineRecord>& out) {
  const int32_t height = grid.BoardHeight;
  std::vector<std::vector<double>> crossings(static_cast<size_t>(height));
  // Row r lies at y = 1000 + (height - r) * pitch.
  const double pitch = grid.Pitch;
  auto add_ring = [&](const Ring& ring) {
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      const Point a = ring[i], b = ring[i + 1];
      if (a.y() == b.y()) continue;
      const double lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
      // Rows with lo <= y < hi.
      const int64_t r0 = static_cast<int64_t>(std::floor(height - (hi - BoardMap::kOrigin) / pitch)) + 1;
      const int64_t r1 = static_cast<int64_t>(std::floor(height - (lo - BoardMap::kOrigin) / pitch));
      for (int64_t r = std::max<int64_t>(r0, 0); r <= std::min<int64_t>(r1, height - 1); ++r) {
        const double y = BoardMap::kOrigin + static_cast<double>(height - r) * pitch;
        if (y < lo || y >= hi) continue;
        const double t = (y - a.y()) / (b.y() - a.y());
        crossings[static_cast<size_t>(r)].push_back(a.x() + t * (b.x() - a.x()));
      }
    }
  };
  for (const Polygon& p : inset) {
    add_ring(p.outer());
    for (const Ring& h : p.inners()) add_ring(h);
  }
  const double left = grid.X(-0.5), sx = grid.SampleWidth();
  for (int32_t r = 0; r < height; ++r) {
    std::vector<double>& xs = crossings[static_cast<size_t>(r)];
    std::sort(xs.begin(), xs.end());
    const std::vector<std::pair<int32_t, int32_t>>& deep = reach.deep[static_cast<size_t>(r)];
    const int32_t y = BoardMap::kOrigin + (height - r) * grid.Pitch;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const int32_t a = static_cast<int32_t>(std::ceil(xs[i])), b = static_cast<int32_t>(std::floor(xs[i + 1]));
      if (b <= a) continue;
      // The sample columns of the stretch, a sample wider each side.
      const double c0 = (xs[i] - left) / sx - 1.5, c1 = (xs[i + 1] - left) / sx + 0.5;
      const bool needed = std::any_of(deep.begin(), deep.end(), [&](const std::pair<int32_t, int32_t>& run) {
        return run.second > c0 && run.first < c1;
      });
      if (needed) out.push_back({SegmentKind::InsideRow, a, y, b, y});
    }
  }
}

// The records along the middle of each narrow part: from a free end to the
// point where the pen's cap reaches the end, carried a pen's radius into the
// motif the pen reaches where it meets it, each point at the nearest board
// unit of the grid's rectangle; a part that shrinks to a point is a dot one
// board unit long.
void MiddleLines(const std::vector<ThinPart>& parts, const DarkMask& fine, const FineGrid& grid,
                 std::vector<OutlineRecord>& out) {
  const BoardUnits units(grid);
  // Whether a point of the board lies on a sample of the motif.
  const double left = grid.X(-0.5), top = grid.Y(-0.5);
  auto on_motif = [&](Vec p) {
    const double i = std::floor((p.x - left) / grid.SampleWidth()), j = std::floor((top - p.y) / grid.SampleHeight());
    return i >= 0 && j >= 0 && i < fine.Width() && j < fine.Height() &&
           fine.Get(static_cast<int32_t>(i), static_cast<int32_t>(j));
  };
  const double radius = grid.Pitch / 2.0;
  const double sample = 0.5 * (grid.SampleWidth() + grid.SampleHeight());
  // A middle line is drawn wider than its part anyway: an eighth of the
  // pen's width does not show.
  const double tolerance = std::max({kOutlineTolerance, grid.Pitch / 8.0, 0.5 * sample});
  for (const ThinPart& part : parts) {
    if (!part.part) continue;
    for (const ThinPart::Line& line : part.lines) {
      std::vector<Vec> points;
      for (const SamplePoint& p : line.points) points.push_back({grid.X(p.x), grid.Y(p.y)});
      // Shortens (or, with a negative length, lengthens) the polyline at its front.
      auto trim_front = [&](double length) {
        if (points.size() < 2) return;
        if (length < 0) {
          // Onward, as far as the motif goes.
          const Vec d = points[0] - points[std::min<size_t>(points.size() - 1, 2)];
          const double l = Length(d);
          if (l == 0) return;
          const Vec step = (0.25 / l) * d;
          Vec end = points[0];
          for (double gone = 0.25; gone <= -length && on_motif(end + step); gone += 0.25) end = end + step;
          points[0] = end;
          return;
        }
        while (points.size() >= 2 && length > 0) {
          const double l = Length(points[1] - points[0]);
          if (l > length) {
            points[0] = points[0] + (length / l) * (points[1] - points[0]);
            return;
          }
          length -= l;
          points.erase(points.begin());
        }
      };
      auto end_change = [&](bool meets, double half_width) {
        return meets ? -radius : std::max(0.0, radius - std::max(0.0, half_width - 0.5) * sample);
      };
      double total = 0;
      for (size_t i = 0; i + 1 < points.size(); ++i) total += Length(points[i + 1] - points[i]);
      const double front = end_change(line.start_meets, line.start_half_width);
      const double back = end_change(line.end_meets, line.end_half_width);
      if (front > 0 && back > 0 && front + back >= total) {
        // Shorter than the caps: a dot at its middle.
        Vec mid = points[0];
        double at = total / 2;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
          const double l = Length(points[i + 1] - points[i]);
          if (at <= l) {
            mid = l > 0 ? points[i] + (at / l) * (points[i + 1] - points[i]) : points[i];
            break;
          }
          at -= l;
        }
        points.assign(1, mid);
      } else {
        trim_front(front);
        std::reverse(points.begin(), points.end());
        trim_front(back);
        std::reverse(points.begin(), points.end());
      }
      std::vector<bool> keep(points.size(), points.size() < 3);
      if (points.size() >= 3) {
        keep.front() = keep.back() = true;
        Simplify(points, 0, points.size() - 1, tolerance, keep);
      }
      std::vector<LatticePoint> lattice;
      for (size_t i = 0; i < points.size(); ++i) {
        if (!keep[i]) continue;
        const LatticePoint q = units.Nearest(points[i].x, points[i].y);
        if (lattice.empty() || !(lattice.back() == q)) lattice.push_back(q);
      }
      if (lattice.size() == 1) {
        out.push_back(units.Dot(SegmentKind::MiddleLine, lattice[0]));
        continue;
      }
      for (size_t i = 0; i + 1 < lattice.size(); ++i)
        out.push_back({SegmentKind::MiddleLine, lattice[i].x, lattice[i].y, lattice[i + 1].x, lattice[i + 1].y});
    }
  }
}

// The gaps of the motif narrower than the pen: the light samples that the
// motif closed by the pen (spread by its radius, then shrunk by it again)
// covers. Row by row, with the rows of the spread motif that a row's
// shrinking spans kept in turn; outside the picture all is light.
DarkMask NarrowGapSamples(const DarkMask& motif, const FineGrid& grid) {
  const size_t words = motif.WordsPerRow();
  const double sx = grid.SampleWidth(), sy = grid.SampleHeight();
  // Half a sample more, less a little: a gap of as many samples as make the
  // pen's width is not narrower than it.
  const double r = grid.Pitch / 2.0 + 0.5 * std::min(sx, sy) - 1e-6;
  std::vector<uint32_t> span(static_cast<size_t>(std::floor(r / sy)) + 1);
  for (size_t d = 0; d < span.size(); ++d) {
    const double dy = static_cast<double>(d) * sy;
    span[d] = static_cast<uint32_t>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / sx));
  }
  const int32_t rows = static_cast<int32_t>(span.size()) - 1;
  if (rows == 0 && span[0] == 0) return DarkMask();  // a pen no wider than a sample closes nothing
  DarkMask gaps(motif.Width(), motif.Height());
  const int32_t height = motif.Height();
  const size_t window = 2 * static_cast<size_t>(rows) + 1;
  std::vector<uint64_t> spread(window * words), light(words), shrunk(words), scratch;
  auto spread_row = [&](int32_t y) { return spread.data() + static_cast<size_t>(y % static_cast<int32_t>(window)) * words; };
  // The motif spread by the radius, row y.
  auto make_spread = [&](int32_t y) {
    uint64_t* out = spread_row(y);
    std::fill(out, out + words, 0);
    for (int32_t d = -rows; d <= rows; ++d)
      if (y + d >= 0 && y + d < height) SpreadRow(motif.Row(y + d), out, words, span[static_cast<size_t>(std::abs(d))], scratch);
  };
  const int32_t width = motif.Width();
  const uint32_t edge = span[0];
  for (int32_t y = -rows; y < height; ++y) {
    if (y + rows < height) make_spread(y + rows);
    if (y < 0) continue;
    // Shrunk: no light sample of the spread motif within the radius.
    std::fill(shrunk.begin(), shrunk.end(), 0);
    for (int32_t d = -rows; d <= rows; ++d) {
      const int32_t src = y + d;
      if (src < 0 || src >= height) {
        std::fill(shrunk.begin(), shrunk.end(), ~uint64_t{0});
        break;
      }
      const uint64_t* row = spread_row(src);
      for (size_t w = 0; w < words; ++w) light[w] = ~row[w];
      SpreadRow(light.data(), shrunk.data(), words, span[static_cast<size_t>(std::abs(d))], scratch);
    }
    const uint64_t* m = motif.Row(y);
    uint64_t* g = gaps.Row(y);
    for (size_t w = 0; w < words; ++w) g[w] = ~shrunk[w] & ~m[w];
    // The light beyond the left and right edges shrinks it too.
    for (int32_t x = 0; x < width && x < static_cast<int32_t>(edge); ++x) g[x >> 6] &= ~(uint64_t{1} << (x & 63));
    for (int32_t x = std::max<int32_t>(0, width - static_cast<int32_t>(edge)); x < width; ++x)
      g[x >> 6] &= ~(uint64_t{1} << (x & 63));
    if (width % 64) g[words - 1] &= (uint64_t{1} << (width % 64)) - 1;
  }
  return gaps;
}

// The motif as polygons on the board and inset by the pen's radius.
struct Shapes {
  MultiPolygon motif, inset;
  bool complete = true;  // false: too detailed to trace
};

Shapes ShapesOf(const DarkMask& fine, const FineGrid& grid, unsigned threads) {
  Shapes shapes;
  const Contours contours = TraceContours(fine, kMaxOutlinePoints);
  if (!contours.complete) {
    shapes.complete = false;
    return shapes;
  }
  // The contours on the board, their steps smoothed.
  const double sample = std::max(grid.SampleWidth(), grid.SampleHeight());
  std::vector<std::vector<Vec>> rings(contours.rings.size());
  ForEachPiece(rings.size(), threads, [&](size_t k) {
    const Contour& c = contours.rings[k];
    std::vector<Vec> ring(c.size());
    for (size_t i = 0; i < c.size(); ++i) ring[i] = {grid.X(c[i].x / 2.0), grid.Y(c[i].y / 2.0)};
    rings[k] = SimplifyRing(SmoothContour(ring, 0.5 * sample, kSmoothing * sample), std::max(kEdgeTolerance, 0.2 * sample));
  });
  shapes.motif = MotifPolygons(rings);

  // Where the pen's centre may go so that the pen stays inside the motif:
  // each part of it inset by the pen's radius, one part at a time (the
  // insets of two parts never meet).
  const double radius = grid.Pitch / 2.0;
  const int points_per_circle = std::max(
      4, static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - std::min(1.0, kEdgeTolerance / radius)))));
  std::vector<MultiPolygon> insets(shapes.motif.size());
  ForEachPiece(insets.size(), threads, [&](size_t k) {
    insets[k] = geometry::Inset(shapes.motif[k], radius, static_cast<size_t>(points_per_circle));
  });
  for (MultiPolygon& part : insets)
    for (Polygon& p : part) shapes.inset.push_back(std::move(p));
  return shapes;
}

// The check of the pen from the motif's unreached samples: the parts among
// them narrower than the pen, and the gaps narrower than it. `parts` is set
// to the parts found, for their middle lines.
PenCheck Check(const DarkMask& fine, const FineGrid& grid, DarkMask unreached, bool lines,
               std::vector<ThinPart>* parts_out) {
  PenCheck check;
  const double sample_size = 0.5 * (grid.SampleWidth() + grid.SampleHeight());
  const double radius_samples = grid.Pitch / 2.0 / sample_size;
  ThinPartSearch search;
  search.depth = radius_samples;
  search.margin = static_cast<int32_t>(std::ceil(radius_samples)) + 2;
  search.lines = lines;
  std::vector<ThinPart> parts = FindThinParts(fine, std::move(unreached), search);
  for (int32_t y = 0; y < fine.Height(); ++y)
    for (size_t w = 0; w < fine.WordsPerRow(); ++w) check.MotifSamples += static_cast<uint64_t>(std::popcount(fine.Row(y)[w]));
  check.SampleArea = grid.SampleWidth() * grid.SampleHeight();
  // A part as wide as the pen (a line one pixel wide at the pitch of the
  // picture's pixels) prints as drawn: narrower means by a quarter sample.
  for (const ThinPart& part : parts) {
    if (!part.part || part.half_width >= radius_samples - 0.25) continue;
    ++check.NarrowParts;
    check.NarrowSamples += part.samples;
    check.NarrowRuns.insert(check.NarrowRuns.end(), part.runs.begin(), part.runs.end());
  }
  search.light = true;
  search.lines = false;
  for (const ThinPart& gap : FindThinParts(fine, NarrowGapSamples(fine, grid), search)) {
    if (!gap.part) continue;
    ++check.NarrowGaps;
    check.GapSamples += gap.samples;
    check.GapRuns.insert(check.GapRuns.end(), gap.runs.begin(), gap.runs.end());
  }
  if (parts_out) *parts_out = std::move(parts);
  return check;
}

}  // namespace

OutlineDrawing DrawOutline(const DarkMask& fine, const FineGrid& grid, unsigned threads) {
  OutlineDrawing drawing;
  const Shapes shapes = ShapesOf(fine, grid, threads);
  if (!shapes.complete) {
    drawing.TooDetailed = true;
    return drawing;
  }
  std::vector<const Ring*> rings;
  for (const Polygon& p : shapes.inset) {
    rings.push_back(&p.outer());
    for (const Ring& h : p.inners()) rings.push_back(&h);
  }
  std::vector<std::vector<OutlineRecord>> strokes(rings.size());
  const BoardUnits units(grid);
  ForEachPiece(rings.size(), threads, [&](size_t k) { RingStrokes(*rings[k], units, strokes[k]); });
  for (const std::vector<OutlineRecord>& ring : strokes) drawing.Records.insert(drawing.Records.end(), ring.begin(), ring.end());
  // What the pen reaches there, with half a sample more for the samples on
  // the edge of that; the rows where the strokes along the edges leave
  // something to cover; and the middles of what it does not reach.
  const double sample_size = 0.5 * (grid.SampleWidth() + grid.SampleHeight());
  Reach reach = ReachOf(fine, shapes.inset, grid, grid.Pitch / 2.0 + 0.5 * sample_size, threads);
  InsideRows(shapes.inset, grid, reach, drawing.Records);
  std::vector<ThinPart> parts;
  drawing.Check = Check(fine, grid, std::move(reach.unreached), true, &parts);
  MiddleLines(parts, fine, grid, drawing.Records);
  return drawing;
}

DarkMask UncoveredSamples(const DarkMask& fine, const FineGrid& grid, const std::vector<OutlineRecord>& records) {
  DarkMask covered(fine.Width(), fine.Height());
  const double r = grid.Pitch / 2.0, sx = grid.SampleWidth(), sy = grid.SampleHeight();
  const double left = grid.X(-0.5), top = grid.Y(-0.5);
  for (const OutlineRecord& rec : records) {
    const Vec a{double(rec.X1), double(rec.Y1)}, b{double(rec.X2), double(rec.Y2)};
    const Vec d = b - a;
    const double len = Length(d);
    // Sample rows whose centres the stroke may reach.
    const int64_t j0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor((top - std::max(a.y, b.y) - r) / sy - 0.5)));
    const int64_t j1 =
        std::min<int64_t>(fine.Height() - 1, static_cast<int64_t>(std::ceil((top - std::min(a.y, b.y) + r) / sy - 0.5)));
    for (int64_t j = j0; j <= j1; ++j) {
      const double y = top - (static_cast<double>(j) + 0.5) * sy;
      // The stroke on this line: its two round ends and the band between
      // them, each an interval of x; the stroke is convex, so their hull.
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (const Vec& c : {a, b}) {
        const double h = r * r - (y - c.y) * (y - c.y);
        if (h < 0) continue;
        lo = std::min(lo, c.x - std::sqrt(h)), hi = std::max(hi, c.x + std::sqrt(h));
      }
      if (len > 0) {
        const Vec u{d.x / len, d.y / len}, n{-u.y, u.x};
        // |n.(p - a)| <= r and 0 <= u.(p - a) <= len, for p = (x, y): each
        // linear in x.
        double x0 = -std::numeric_limits<double>::infinity(), x1 = -x0;
        auto clip = [&](double k, double c, double from, double to) {  // from <= k x + c <= to
          if (k == 0) {
            if (c < from || c > to) x0 = 1, x1 = 0;
            return;
          }
          double p = (from - c) / k, q = (to - c) / k;
          if (p > q) std::swap(p, q);
          x0 = std::max(x0, p), x1 = std::min(x1, q);
        };
        clip(n.x, n.y * (y - a.y) - n.x * a.x, -r, r);
        clip(u.x, u.y * (y - a.y) - u.x * a.x, 0, len);
        if (x0 <= x1) lo = std::min(lo, x0), hi = std::max(hi, x1);
      }
      if (lo > hi) continue;
      // Samples whose centres x = left + (i + 0.5) sx lie in [lo, hi].
      const int64_t i0 = std::max<int64_t>(0, static_cast<int64_t>(std::ceil((lo - left) / sx - 0.5)));
      const int64_t i1 = std::min<int64_t>(fine.Width(), static_cast<int64_t>(std::floor((hi - left) / sx - 0.5)) + 1);
      if (i0 < i1) SetBits(covered.Row(static_cast<int32_t>(j)), static_cast<uint32_t>(i0), static_cast<uint32_t>(i1));
    }
  }
  for (int32_t y = 0; y < fine.Height(); ++y) {
    uint64_t* c = covered.Row(y);
    const uint64_t* m = fine.Row(y);
    for (size_t w = 0; w < fine.WordsPerRow(); ++w) c[w] = m[w] & ~c[w];
  }
  return covered;
}

std::optional<PenCheck> CheckPen(const DarkMask& fine, const FineGrid& grid, unsigned threads) {
  const Shapes shapes = ShapesOf(fine, grid, threads);
  if (!shapes.complete) return std::nullopt;
  const double sample_size = 0.5 * (grid.SampleWidth() + grid.SampleHeight());
  Reach reach = ReachOf(fine, shapes.inset, grid, grid.Pitch / 2.0 + 0.5 * sample_size, threads);
  return Check(fine, grid, std::move(reach.unreached), false, nullptr);
}

size_t WriteOutline(const OutlineDrawing& drawing, int layer, platform::StringList& list, SegmentObserver* observer) {
  char tail[24];
  char* t = tail;
  std::memcpy(t, " 0 ", 3);
  t = std::to_chars(t + 3, tail + sizeof tail, layer).ptr;
  *t++ = ')';
  const size_t tail_length = static_cast<size_t>(t - tail);
  for (const OutlineRecord& r : drawing.Records) {
    char* p = list.BeginLine(8 + 6 * 12);
    std::memcpy(p, "      (", 7);
    p += 7;
    const int32_t values[4] = {r.X1, r.Y1, r.X2, r.Y2};
    for (int k = 0; k < 4; ++k) {
      if (k) *p++ = ' ';
      p = std::to_chars(p, p + 11, values[k]).ptr;
    }
    std::memcpy(p, tail, tail_length);
    list.EndLine(p + tail_length);
    if (observer) observer->Record({r.Kind, -1, -1, -1, -1, r.X1, r.Y1, r.X2, r.Y2});
  }
  return drawing.Records.size();
}

}  // namespace conversion
