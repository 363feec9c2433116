// The edges of a motif as closed contours, traced on its mask.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/mask.h"

namespace conversion {

// A point of a traced contour in half samples: (2i, 2j) is the centre of
// sample (column i, row j), so that the points between samples, where a
// contour crosses, are whole numbers too.
struct HalfPoint {
  int32_t x, y;
  bool operator==(const HalfPoint&) const = default;
};

// One closed contour: its corners, each once (the last joins the first),
// walked with the motif on the left as the picture is seen: once Y grows
// upward, outer contours run counter-clockwise, the contours of holes
// clockwise.
using Contour = std::vector<HalfPoint>;

struct Contours {
  std::vector<Contour> rings;
  size_t crossings = 0;   // points before collinear ones were dropped
  bool complete = true;   // false: stopped at the limit of points, rings empty
};

// The contours between the motif's samples and the light around them, on
// the grid of sample centres (marching squares): each contour crosses the
// middle of every edge between a dark and a light sample, so it cuts the
// corners of the pixel steps at 45 degrees. Samples that touch only at a
// corner belong together when both are dark (as the hatching joins them), so
// contours never touch or cross. Runs of collinear points keep their ends only.
// Reads the mask a word at a time; what it keeps grows with the contours'
// length, not with the mask: past `max_points` crossings it stops, with no
// rings and `complete` false.
Contours TraceContours(const DarkMask& mask, size_t max_points);

}  // namespace conversion
