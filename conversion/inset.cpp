#include "conversion/inset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace conversion::geometry {

namespace {

MultiPolygon Buffer(const MultiPolygon& shape, double radius, size_t points_per_circle) {
  bg::strategy::buffer::distance_symmetric<double> inset_by(-radius);
  bg::strategy::buffer::join_round join(points_per_circle);
  bg::strategy::buffer::end_flat end;
  bg::strategy::buffer::point_circle circle(points_per_circle);
  bg::strategy::buffer::side_straight side;
  MultiPolygon out;
  bg::buffer(shape, out, inset_by, side, join, end, circle);
  return out;
}

// Puts into parts[a] to parts[b - 1] what of `shape` lies in around(k, k + 1)
// for each strip k: halves of the strips' range cut from it, and halved
// again.
template <class Around>
void HalveIntoStrips(MultiPolygon shape, size_t a, size_t b, const Around& around, std::vector<MultiPolygon>& parts) {
  if (b - a == 1) {
    parts[a] = std::move(shape);
    return;
  }
  const size_t mid = a + (b - a) / 2;
  for (const auto& [from, to] : {std::pair{a, mid}, std::pair{mid, b}}) {
    MultiPolygon half;
    bg::intersection(shape, around(from, to), half);
    HalveIntoStrips(std::move(half), from, to, around, parts);
  }
}

// A piece of a ring between two crossings of the seams: its first and last
// points lie on seams (the crossings), the others are the ring's own.
struct Chain {
  std::vector<Point> points;
  size_t strip, start_seam, end_seam;
};

// How far a point made by cutting at a seam may lie from it, in board units;
// and how far from the same crossing made from the other side (the buffer
// of a strip's part differs from that of the whole part by up to some 1e-3
// units, a thousandth of the unit the records are rounded to).
constexpr double kSeamTolerance = 1e-6;
constexpr double kCrossingTolerance = 1e-2;

}  // namespace

std::optional<MultiPolygon> InsetInStrips(const Polygon& part, double radius, size_t points_per_circle, size_t strip_points) {
  if (strip_points == 0) return std::nullopt;
  MultiPolygon whole;
  whole.push_back(part);
  size_t points = part.outer().size();
  for (const Ring& h : part.inners()) points += h.size();

  // Seams across the part, so that each strip holds about `strip_points` of
  // its points; a little off the points' rows, where the inset's own
  // horizontal edges lie (whole samples and the radius from them).
  std::vector<double> ys;
  ys.reserve(points);
  for (const Point& p : part.outer()) ys.push_back(p.y());
  for (const Ring& h : part.inners())
    for (const Point& p : h) ys.push_back(p.y());
  std::sort(ys.begin(), ys.end());
  const Box box = bg::return_envelope<Box>(part);
  const double margin = radius + 1.0;  // what a strip takes of the part beyond itself
  constexpr double kSeamOffset = 0.7071e-4;
  const size_t wanted = (points + strip_points - 1) / strip_points;
  std::vector<double> seams;
  for (size_t i = 1; i < wanted; ++i) {
    const double y = ys[i * points / wanted] + kSeamOffset;
    if (y <= box.min_corner().y() + margin || y >= box.max_corner().y() - margin) continue;
    if (seams.empty() || y >= seams.back() + margin) seams.push_back(y);
  }
  if (seams.empty()) return std::nullopt;

  // The part around each strip, to the margin beyond it: cut in halves of
  // strips again and again, so that each point is cut about log2(strips)
  // times rather than once for every strip.
  const size_t strips = seams.size() + 1;
  const double x0 = box.min_corner().x() - 2, x1 = box.max_corner().x() + 2;
  auto around = [&](size_t a, size_t b) {  // strips a to b, b not included
    return Box(Point(x0, a == 0 ? box.min_corner().y() - 2 : seams[a - 1] - margin),
               Point(x1, b == strips ? box.max_corner().y() + 2 : seams[b - 1] + margin));
  };
  std::vector<MultiPolygon> parts(strips);
  HalveIntoStrips(std::move(whole), 0, strips, around, parts);

  std::vector<Chain> chains;
  MultiPolygon out;
  const double far = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < strips; ++i) {
    const bool first = i == 0, last = i + 1 == strips;
    const double lo = first ? -far : seams[i - 1], hi = last ? far : seams[i];
    // The part around the strip, inset, and then cut to the strip: what lies
    // in the strip is the inset of the whole part there, the part beyond
    // the cut being farther away than the radius.
    const MultiPolygon inset = Buffer(parts[i], radius, points_per_circle);
    parts[i].clear();
    const Box strip(Point(x0 - 1, first ? box.min_corner().y() - 3 : lo), Point(x1 + 1, last ? box.max_corner().y() + 3 : hi));
    MultiPolygon piece;
    bg::intersection(inset, strip, piece);
    // Which seam a point lies on: i - 1 (below), i (above), or none.
    auto seam_of = [&](const Point& p) -> size_t {
      if (!first && std::abs(p.y() - lo) <= kSeamTolerance) return i - 1;
      if (!last && std::abs(p.y() - hi) <= kSeamTolerance) return i;
      return std::numeric_limits<size_t>::max();
    };
    auto split = [&](const Ring& ring) {
      const size_t n = ring.size() - 1;  // closed: the last point is the first
      if (ring.size() < 4) return;
      auto cut = [&](size_t k) {  // the edge from point k to the next runs along a seam
        const size_t s = seam_of(ring[k]);
        return s != std::numeric_limits<size_t>::max() && s == seam_of(ring[(k + 1) % n]);
      };
      size_t begin = n;
      for (size_t k = 0; k < n; ++k)
        if (cut((k + n - 1) % n) && !cut(k)) {
          begin = k;
          break;
        }
      if (begin == n) {
        // Not cut (or cut everywhere, which no ring is): a ring of its own.
        bool any = false;
        for (size_t k = 0; k < n && !any; ++k) any = cut(k);
        if (!any) {
          Polygon p;
          p.outer() = ring;
          out.push_back(std::move(p));
        }
        return;
      }
      // From `begin` once round: a chain starts where an edge leaves a seam
      // and ends where an edge runs along one again (the edge before
      // `begin` does, so the last chain ends before the ring does).
      Chain chain;
      for (size_t step = 0; step < n; ++step) {
        const size_t k = (begin + step) % n;
        if (chain.points.empty()) {
          if (cut(k)) continue;
          chain.points.push_back(ring[k]);
          chain.strip = i;
          chain.start_seam = seam_of(ring[k]);
          continue;
        }
        chain.points.push_back(ring[k]);
        if (cut(k)) {
          chain.end_seam = seam_of(ring[k]);
          chains.push_back(std::move(chain));
          chain = Chain();
        }
      }
    };
    for (const Polygon& p : piece) {
      split(p.outer());
      for (const Ring& h : p.inners()) split(h);
    }
  }

  // At each seam, each chain that ends there goes on with the chain that
  // starts at the same crossing, made from the other strip: where the ring
  // goes up across it, from a chain of the strip below to one of the strip
  // above, and where it goes down, the other way. Along the seam those
  // crossings take turns, so that two of the same way lie apart by the
  // width of what lies between them, and are paired in their order.
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // [seam][0: up, 1: down]: the chains that end there and those that start.
  std::vector<std::array<std::vector<size_t>, 2>> ends(seams.size()), starts(seams.size());
  for (size_t c = 0; c < chains.size(); ++c) {
    const Chain& chain = chains[c];
    if (chain.start_seam >= seams.size() || chain.end_seam >= seams.size()) return std::nullopt;
    ends[chain.end_seam][chain.strip == chain.end_seam ? 0 : 1].push_back(c);
    starts[chain.start_seam][chain.strip == chain.start_seam ? 1 : 0].push_back(c);
  }
  std::vector<size_t> next(chains.size(), kNone);
  for (size_t s = 0; s < seams.size(); ++s) {
    for (size_t way = 0; way < 2; ++way) {
      std::vector<size_t>& e = ends[s][way];
      std::vector<size_t>& b = starts[s][way];
      if (e.size() != b.size()) return std::nullopt;
      std::sort(e.begin(), e.end(), [&](size_t p, size_t q) { return chains[p].points.back().x() < chains[q].points.back().x(); });
      std::sort(b.begin(), b.end(), [&](size_t p, size_t q) { return chains[p].points.front().x() < chains[q].points.front().x(); });
      for (size_t k = 0; k < b.size(); ++k) {
        const double x = chains[b[k]].points.front().x();
        // Two crossings closer than the tolerance could be paired the wrong
        // way round.
        if (k > 0 && x - chains[b[k - 1]].points.front().x() <= 2 * kCrossingTolerance)
          return std::nullopt;
        if (std::abs(chains[e[k]].points.back().x() - x) > kCrossingTolerance) return std::nullopt;
        next[e[k]] = b[k];
      }
    }
  }
  // Each ring again, without the points made at the crossings: the edge
  // across a seam runs from the last point of one chain's own to the first
  // of the next one's, as in the ring of the whole part.
  std::vector<bool> taken(chains.size(), false);
  for (size_t c = 0; c < chains.size(); ++c) {
    if (taken[c]) continue;
    Ring ring;
    size_t at = c;
    do {
      if (at == kNone || taken[at]) return std::nullopt;
      taken[at] = true;
      const std::vector<Point>& pts = chains[at].points;
      ring.insert(ring.end(), pts.begin() + 1, pts.end() - 1);
      at = next[at];
    } while (at != c);
    if (ring.size() < 3) continue;
    ring.push_back(ring.front());
    Polygon p;
    p.outer() = std::move(ring);
    out.push_back(std::move(p));
  }
  return out;
}

MultiPolygon Inset(const Polygon& part, double radius, size_t points_per_circle, size_t strip_points) {
  size_t points = part.outer().size();
  for (const Ring& h : part.inners()) points += h.size();
  if (points > strip_points)
    if (std::optional<MultiPolygon> strips = InsetInStrips(part, radius, points_per_circle, strip_points)) return *strips;
  MultiPolygon whole;
  whole.push_back(part);
  return Buffer(whole, radius, points_per_circle);
}

}  // namespace conversion::geometry
