// Drawing a motif as a round pen one pitch wide would: strokes along its
// edges, rows inside them, and the parts narrower than the pen along their
// middle, placed from a grid finer than the pitch and rounded to board units
// only where they are written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/boardmap.h"
#include "conversion/hatch.h"
#include "conversion/mask.h"
#include "conversion/thinparts.h"
#include "platform/stringlist.h"

namespace conversion {

// The grid a motif is traced on, and where it lies on the board: Width x
// Height samples spread evenly over the board rectangle of a picture of
// BoardWidth x BoardHeight pixels at Pitch board units a pixel. That is the
// rectangle the plain hatch covers with the same options: pixel (c, r) of
// the picture is drawn through (1000 + c * Pitch, 1000 + (BoardHeight - r) *
// Pitch) as a square of one pitch, so the rectangle runs from 1000 - Pitch / 2
// across and from 1000 + Pitch / 2 up.
struct FineGrid {
  int32_t Width = 0, Height = 0;
  int32_t BoardWidth = 0, BoardHeight = 0;
  int32_t Pitch = 1;

  // Board units a sample is wide and high.
  double SampleWidth() const { return static_cast<double>(BoardWidth) * Pitch / Width; }
  double SampleHeight() const { return static_cast<double>(BoardHeight) * Pitch / Height; }
  // The board position of a point given in samples, the centre of sample
  // (i, j) at (i, j).
  double X(double column) const { return BoardMap::kOrigin - Pitch / 2.0 + (column + 0.5) * SampleWidth(); }
  double Y(double row) const {
    return BoardMap::kOrigin + static_cast<double>(BoardHeight) * Pitch + Pitch / 2.0 - (row + 0.5) * SampleHeight();
  }
  // The board units on that rectangle or inside it, where every record's
  // ends lie: from FirstX() to LastX() across, from FirstY() to LastY() up.
  int32_t FirstX() const { return BoardMap::kOrigin - Pitch / 2; }
  int32_t LastX() const { return BoardMap::kOrigin + BoardWidth * Pitch - (Pitch + 1) / 2; }
  int32_t FirstY() const { return BoardMap::kOrigin + (Pitch + 1) / 2; }
  int32_t LastY() const { return BoardMap::kOrigin + BoardHeight * Pitch + Pitch / 2; }
};

// One line record of an outline drawing, in board units.
struct OutlineRecord {
  SegmentKind Kind;
  int32_t X1, Y1, X2, Y2;
};

// How far the geometry may stray, in board units: the traced edges, once
// smoothed, are simplified within kEdgeTolerance (or a fifth of a sample,
// where samples are coarser than half a unit); the middle lines of narrow
// parts within kOutlineTolerance (or an eighth of the pitch, or half a
// sample, if more).
constexpr double kEdgeTolerance = 0.1;
constexpr double kOutlineTolerance = 0.25;

// The most points of traced contour a motif may have for its outline: more
// is a picture of noise rather than art, and its contours would take far more
// memory than its mask.
constexpr size_t kMaxOutlinePoints = size_t{1} << 22;

// What a pen one pitch wide cannot keep of the motif: its parts narrower
// than the pen, which print wider than they are drawn, and its gaps narrower
// than the pen, which close. Counted on the grid the motif is traced on; the
// rounded corners of wider parts are neither.
struct PenCheck {
  uint64_t MotifSamples = 0;
  uint64_t NarrowSamples = 0, NarrowParts = 0;  // the motif's parts narrower than the pen
  uint64_t GapSamples = 0, NarrowGaps = 0;      // the gaps narrower than it
  double SampleArea = 0;                        // square board units a sample
  // Their samples, for a preview: runs {row, first column, end column}.
  std::vector<ThinPart::Run> NarrowRuns, GapRuns;
};

struct OutlineDrawing {
  std::vector<OutlineRecord> Records;  // contour strokes, then rows, then the middles of narrow parts
  bool TooDetailed = false;            // the contours passed kMaxOutlinePoints: no records
  PenCheck Check;
};

// Draws the motif `fine` (the dark samples of `grid`) with a pen one pitch
// wide: each contour of the motif inset by half a pitch, so that a stroke's
// outer side lies on the edge; the inside hatched by rows at the pitch
// through the pixel rows of the plain hatch, their ends at the inset contour;
// every end at the nearest board unit. The contours and parts are worked on
// `threads` threads at once; the records are the same for any number.
OutlineDrawing DrawOutline(const DarkMask& fine, const FineGrid& grid, unsigned threads = 1);

// The check alone, for a motif drawn otherwise (the row hatching of a
// resampled picture, checked on the picture's own resolution). Nothing when
// the motif is too detailed to trace.
std::optional<PenCheck> CheckPen(const DarkMask& fine, const FineGrid& grid, unsigned threads = 1);

// The samples of `fine` whose centres no record's stroke (one pitch wide,
// round ends) covers.
DarkMask UncoveredSamples(const DarkMask& fine, const FineGrid& grid, const std::vector<OutlineRecord>& records);

// Writes the records as segment records of layer `layer`; `observer`, when
// given, sees each one (without pixel positions: its columns and rows are -1).
size_t WriteOutline(const OutlineDrawing& drawing, int layer, platform::StringList& list,
                    SegmentObserver* observer = nullptr);

}  // namespace conversion
