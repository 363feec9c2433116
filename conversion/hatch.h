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

// One conversion run: the pixel tests, coordinate maps and segment output over
// a picture's mask, appending segment records to a list.
class ConversionRun {
 public:
  ConversionRun(const DarkMask& mask, const ConversionSettings& settings, int max_layer, platform::StringList& list,
                SegmentObserver* observer = nullptr)
      : mask_(mask), settings_(settings), max_layer_(max_layer), L(list), observer_(observer) {}

  // Inside the picture and dark; every position outside is light.
  bool IsDarkPixel(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= mask_.Width() || row >= mask_.Height()) return false;
    return mask_.Get(column, row);
  }
  // Dark, with a dark left or right neighbour.
  bool IsDarkRunPixel(int32_t column, int32_t row) const {
    return IsDarkPixel(column, row) && (IsDarkPixel(column - 1, row) || IsDarkPixel(column + 1, row));
  }
  // The board map of the picture at the settings' pitch, as they are now.
  BoardMap Map() const { return BoardMap(settings_.Scale, mask_.Height()); }
  int32_t PixelToX(int32_t column) const { return Map().X(column); }
  int32_t PixelToY(int32_t row) const { return Map().Y(row); }

  // Appends the segment records of the whole picture, row by row: those
  // that the scan through IsDarkPixel and IsDarkRunPixel gives, found a mask
  // word at a time.
  void HatchRows();

  size_t SegmentCount() const { return segments_; }

 private:

  const DarkMask& mask_;
  const ConversionSettings& settings_;
  int max_layer_;
  platform::StringList& L;
  SegmentObserver* observer_;
  size_t segments_ = 0;
};

}  // namespace conversion
