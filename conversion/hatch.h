// The row hatching: the segment records of a motif, row by row, with the
// joins and elongations of one-pixel-wide parts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "conversion/boardmap.h"
#include "conversion/mask.h"
#include "conversion/settings.h"
#include "platform/stringlist.h"

namespace conversion {

// What a segment record is, from its ends.
enum class SegmentKind {
  HorizontalRun,         // a run of two or more pixels, start to end
  ElongatedSinglePixel,  // a single pixel drawn one board unit long
  VerticalJoin,          // a single pixel joined straight up or down
  DiagonalJoin,          // a single pixel joined to a neighbour of the row above or below
  // The records of an outline drawing (conversion/outline.h):
  ContourStroke,  // along an edge of the motif, half a pitch inside it
  InsideRow,      // a row inside the contour strokes
  MiddleLine,     // along the middle of a part narrower than the pen
};
constexpr size_t kSegmentKinds = 7;

// One record as it is written: its ends as pixel positions and as board
// coordinates (X2 includes the elongation).
struct SegmentRecord {
  SegmentKind Kind;
  int32_t Column1, Row1, Column2, Row2;
  int32_t X1, Y1, X2, Y2;
};

// Watches the records of a run, for previews and statistics. A run without
// one pays a single pointer test per record; the bytes written never change.
class SegmentObserver {
 public:
  virtual ~SegmentObserver() = default;
  virtual void Record(const SegmentRecord& record) = 0;
};

// One conversion run: the coordinate maps and the row hatching over
// a picture's mask, appending segment records to a list.
class ConversionRun {
 public:
  ConversionRun(const DarkMask& mask, const ConversionSettings& settings, int segment_layer, platform::StringList& list,
                SegmentObserver* observer = nullptr)
      : mask_(mask), settings_(settings), segment_layer_(segment_layer), L(list), observer_(observer) {}

  // The board map of the picture at the settings' pitch, as they are now.
  BoardMap Map() const { return BoardMap(settings_.Scale, mask_.Height()); }
  int32_t PixelToX(int32_t column) const { return Map().X(column); }
  int32_t PixelToY(int32_t row) const { return Map().Y(row); }

  // Appends the segment records of the whole picture, row by row: each run
  // of two or more dark pixels, and each single dark pixel joined to a dark
  // neighbour of the row below or to a run of the row above, or elongated;
  // positions outside the picture are light. Found a mask word at a time.
  void HatchRows();

  size_t SegmentCount() const { return segments_; }

 private:
  const DarkMask& mask_;
  const ConversionSettings& settings_;
  int segment_layer_;
  platform::StringList& L;
  SegmentObserver* observer_;
  size_t segments_ = 0;
};

}  // namespace conversion
