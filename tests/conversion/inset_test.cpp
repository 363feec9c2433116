// A part inset in strips is the part inset whole: the same rings, area and
// length, on parts that wind back and forth (for which the strips are
// there), hold holes, or touch a seam only just.
#include "conversion/inset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bg = boost::geometry;
using conversion::geometry::Inset;
using conversion::geometry::MultiPolygon;
using conversion::geometry::Point;
using conversion::geometry::Polygon;
using conversion::geometry::Ring;

namespace {

// A closed ring through `points`, in their order.
Ring RingOf(const std::vector<std::pair<double, double>>& points) {
  Ring r;
  for (const auto& [x, y] : points) r.push_back(Point(x, y));
  r.push_back(r.front());
  return r;
}

// A serpentine of `rows` bands `band` high and `width` wide, `gap` apart,
// joined at alternate ends by bars `band` wide.
Polygon Serpentine(int rows, double width, double band, double gap) {
  std::vector<std::pair<double, double>> right, left;  // the outline's two sides, up
  for (int r = 0; r < rows; ++r) {
    const double y0 = r * (band + gap), y1 = y0 + band;
    const bool joined_right = r % 2 == 0, last = r + 1 == rows;
    // Going up the right side: the band's end, then the bar to the next band
    // where it is joined on the right.
    right.push_back({width, y0});
    if (joined_right && !last) {
      right.push_back({width, y1 + gap});
    } else {
      right.push_back({width, y1});
      if (!last) right.push_back({band, y1}), right.push_back({band, y1 + gap});
    }
    left.push_back({0, y0});
    if (!joined_right && !last) {
      left.push_back({0, y1 + gap});
    } else {
      left.push_back({0, y1});
      if (!last) left.push_back({width - band, y1}), left.push_back({width - band, y1 + gap});
    }
  }
  // Counter-clockwise: up the right side, down the left.
  std::vector<std::pair<double, double>> ring = right;
  ring.insert(ring.end(), left.rbegin(), left.rend());
  Polygon p;
  p.outer() = RingOf(ring);
  bg::correct(p);
  return p;
}

// A disc of `n` points, counter-clockwise, or clockwise for a hole.
Ring Circle(double cx, double cy, double r, int n, bool hole) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < n; ++k) {
    const double a = (hole ? -1 : 1) * 2 * std::numbers::pi * k / n;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return RingOf(points);
}

// A plate with a grid of round holes.
Polygon Perforated(int holes_across, double pitch, double hole_radius) {
  const double size = holes_across * pitch;
  Polygon p;
  p.outer() = RingOf({{0, 0}, {size, 0}, {size, size}, {0, size}});
  for (int i = 0; i < holes_across; ++i)
    for (int j = 0; j < holes_across; ++j)
      p.inners().push_back(Circle((i + 0.5) * pitch, (j + 0.5) * pitch, hole_radius, 24, true));
  bg::correct(p);
  return p;
}

// A blob with a wavy edge of many points.
Polygon Wavy(int points, double radius, double waves, double depth) {
  std::vector<std::pair<double, double>> ring;
  for (int k = 0; k < points; ++k) {
    const double a = 2 * std::numbers::pi * k / points;
    const double r = radius + depth * std::sin(waves * a);
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  Polygon p;
  p.outer() = RingOf(ring);
  return p;
}

struct Summary {
  size_t rings = 0;
  double area = 0, length = 0;  // signed area, holes negative
  std::vector<Point> points;
  std::vector<std::pair<Point, Point>> edges;
};

Summary Summarise(const MultiPolygon& shape) {
  Summary s;
  auto ring = [&](const Ring& r) {
    ++s.rings;
    s.area += bg::area(r);
    s.length += static_cast<double>(bg::perimeter(r));
    s.points.insert(s.points.end(), r.begin(), r.end() - 1);
    for (size_t i = 0; i + 1 < r.size(); ++i) s.edges.push_back({r[i], r[i + 1]});
  };
  for (const Polygon& p : shape) {
    ring(p.outer());
    for (const Ring& h : p.inners()) ring(h);
  }
  return s;
}

// Whether every point of `a` lies within `tolerance` of an edge of `b`'s
// rings (a point that one of them has and the other not lies on the same
// edge).
bool Near(const Summary& a, const Summary& b, double tolerance) {
  constexpr double kCell = 4;
  std::map<std::pair<long, long>, std::vector<std::pair<Point, Point>>> cells;
  auto cell = [&](double v) { return static_cast<long>(std::floor(v / kCell)); };
  for (const auto& [p, q] : b.edges)
    for (long x = cell(std::min(p.x(), q.x())); x <= cell(std::max(p.x(), q.x())); ++x)
      for (long y = cell(std::min(p.y(), q.y())); y <= cell(std::max(p.y(), q.y())); ++y) cells[{x, y}].push_back({p, q});
  for (const Point& p : a.points) {
    double nearest = std::numeric_limits<double>::infinity();
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy) {
        const auto it = cells.find({cell(p.x()) + dx, cell(p.y()) + dy});
        if (it == cells.end()) continue;
        for (const auto& [u, v] : it->second) {
          const double ex = v.x() - u.x(), ey = v.y() - u.y(), len2 = ex * ex + ey * ey;
          const double t = len2 > 0 ? std::clamp(((p.x() - u.x()) * ex + (p.y() - u.y()) * ey) / len2, 0.0, 1.0) : 0.0;
          nearest = std::min(nearest, std::hypot(p.x() - (u.x() + t * ex), p.y() - (u.y() + t * ey)));
        }
      }
    if (nearest > tolerance) return false;
  }
  return true;
}

}  // namespace

TEST(Inset, InStripsIsTheSameAsWhole) {
  struct Case {
    std::string name;
    Polygon part;
    double radius;
  };
  std::vector<Case> cases = {
      {"serpentine of bands as wide as the pen", Serpentine(60, 64, 1, 1), 0.5},
      {"serpentine of bands twice the pen", Serpentine(60, 64, 2, 2), 0.5},
      {"serpentine at a wider pen", Serpentine(40, 200, 9, 5), 3},
      {"plate of holes", Perforated(12, 10, 3), 1.5},
      {"wavy blob", Wavy(3000, 200, 37, 9), 3},
  };
  // Shifted off whole units, so that seams fall anywhere among the points.
  std::mt19937 random(7);
  for (Case& c : cases) {
    const double dx = std::uniform_real_distribution<double>(0, 1)(random);
    const double dy = std::uniform_real_distribution<double>(0, 1)(random);
    bg::strategy::transform::translate_transformer<double, 2, 2> move(1000 + dx, 1000 + dy);
    Polygon moved;
    bg::transform(c.part, moved, move);
    c.part = moved;
  }
  for (const Case& c : cases) {
    const Summary whole = Summarise(Inset(c.part, c.radius, 8, std::numeric_limits<size_t>::max()));
    ASSERT_GT(whole.rings, 0u) << c.name;
    size_t points = c.part.outer().size();
    for (const Ring& h : c.part.inners()) points += h.size();
    for (size_t strip_points : {points / 12, points / 5, points / 2}) {
      const std::optional<MultiPolygon> in_strips = conversion::geometry::InsetInStrips(c.part, c.radius, 8, strip_points);
      ASSERT_TRUE(in_strips.has_value()) << c.name << ", strips of " << strip_points << " points";
      const Summary strips = Summarise(*in_strips);
      const std::string what = c.name + ", strips of " + std::to_string(strip_points) + " points";
      EXPECT_EQ(strips.rings, whole.rings) << what;
      // The rings where a part is exactly as wide as the pen are slivers, of
      // which the strips' buffers make slightly other ones: the edges may
      // lie a thousandth of a unit apart (the records are whole units).
      EXPECT_NEAR(strips.area, whole.area, 1e-3 * whole.length) << what;
      EXPECT_NEAR(strips.length, whole.length, 1e-5 * whole.length) << what;
      EXPECT_TRUE(Near(strips, whole, 1e-2)) << what;
      EXPECT_TRUE(Near(whole, strips, 1e-2)) << what;
    }
  }
}

TEST(Inset, APartOfFewPointsIsInsetWhole) {
  const Polygon square = [] {
    Polygon p;
    p.outer() = RingOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    return p;
  }();
  const Summary s = Summarise(Inset(square, 1, 8));
  EXPECT_EQ(s.rings, 1u);
  EXPECT_NEAR(s.area, 64, 1e-9);
}
