// The parts of a motif that a round pen cannot reach: which of them are
// parts of their own (strokes, specks, bridges narrower than the pen) rather
// than the corners the pen rounds, and the middle lines they are drawn along.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/mask.h"

namespace conversion {

// A point in samples: the centre of sample (i, j) is (i, j).
struct SamplePoint {
  double x, y;
};

// One group of unreached samples, 8-connected.
struct ThinPart {
  uint64_t samples = 0;
  // From its widest sample to the nearest light one, less half a sample:
  // half its width, in samples.
  double half_width = 0;
  // Whether it is a part of its own: it touches the reached motif nowhere
  // (a speck, a stroke or text narrower than the pen), or in more than one
  // place (a bridge between two reached parts), or reaches farther than
  // `depth` from where it touches it (a stroke leaving a wider part). Else it
  // is the corner of a wider part that the pen rounds, and is not drawn.
  bool part = false;
  // The middle lines of a part, each an open polyline (a single point for a
  // speck), in samples; each end that meets the reached motif is marked, so
  // that it can be carried into it.
  struct Line {
    std::vector<SamplePoint> points;
    bool start_meets = false, end_meets = false;
    double start_half_width = 0, end_half_width = 0;  // samples from the end to the nearest light sample
  };
  std::vector<Line> lines;
  // Its samples' rows and runs, for the preview: {row, first column, end column}.
  struct Run {
    int32_t row, begin, end;
  };
  std::vector<Run> runs;
};

struct ThinPartSearch {
  double depth = 0;       // in samples: the pen's radius
  int32_t margin = 0;     // samples around a group that its half widths are looked for in
  bool light = false;     // the motif is the clear samples of the mask (and all outside the picture)
  bool lines = true;      // the middle lines of the parts too
};

// The groups of `unreached` (samples of the motif that no pen position inside
// the motif covers; a subset of it) and, for those that are parts, their
// middle lines. Only the groups are visited, each with the samples within
// the margin of its own (not the box around it, which a diagonal stroke
// makes the whole picture): the cost grows with what is unreached, not with
// the mask, and each distance is settled once however the group winds.
// `unreached` is used up (each group's samples cleared as it is taken); an
// empty one is none.
std::vector<ThinPart> FindThinParts(const DarkMask& motif, DarkMask unreached, const ThinPartSearch& search);

}  // namespace conversion
