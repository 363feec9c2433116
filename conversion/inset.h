// The polygons of the outline drawing (Boost.Geometry's, header-only) and
// the inset of one part of the motif by the pen's radius: where the pen's
// centre may go so that the pen stays inside the part.
#pragma once
#include <cstddef>
#include <optional>

#define BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_MATH_DISABLE_DEPRECATED_03_WARNING
#include <boost/geometry.hpp>

namespace conversion::geometry {

namespace bg = boost::geometry;
using Point = bg::model::d2::point_xy<double>;
using Polygon = bg::model::polygon<Point, false, true>;  // outer rings counter-clockwise, closed
using MultiPolygon = bg::model::multi_polygon<Polygon>;
using Ring = Polygon::ring_type;
using Box = bg::model::box<Point>;

// Boost.Geometry's buffer takes a time that grows with the square of a
// part's points when the part winds back and forth (a serpentine, a maze):
// a part with more points than this is inset a strip of rows at a time.
constexpr size_t kInsetStripPoints = 4000;

// `part` inset by `radius` (its rounded corners drawn with
// `points_per_circle` points a full circle). A part with more than
// `strip_points` points is cut into strips across, each with the part around
// it to more than the radius inset on its own, and the strips' rings are
// joined again where they cross from one strip to the next; the rings are
// then the same as those of the part inset whole, each a polygon of its own
// (outer rings counter-clockwise, holes clockwise; the outline's use of them
// counts crossings, even-odd, and strokes each ring). Should the strips'
// rings not meet exactly, the part is inset whole.
MultiPolygon Inset(const Polygon& part, double radius, size_t points_per_circle,
                   size_t strip_points = kInsetStripPoints);

// The same in strips of about `strip_points` points (Inset's way for a part
// of more points than that); nothing when the part is too low for two strips
// or the strips' rings do not meet exactly.
std::optional<MultiPolygon> InsetInStrips(const Polygon& part, double radius, size_t points_per_circle,
                                          size_t strip_points);

}  // namespace conversion::geometry
