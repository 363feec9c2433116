// The preview: an SVG picture of a conversion's result, to open in a web
// browser.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/boardmap.h"
#include "conversion/hatch.h"
#include "conversion/outline.h"
#include "platform/bytesink.h"

namespace cli {

// One board unit is 0.0254 mm, and the view box is in board units. The
// picture fills the browser's window, its aspect kept, and tells its true
// size itself: a scale bar in millimetres and the board's size written
// beside the drawing, with the pitch, the line width and a legend of the
// colours. Board Y grows upward: the drawing is mirrored once, by the group
// that holds it, and every path inside it carries the board coordinates of
// the PCB file itself.
//
// Layers, bottom to top: the page, the board in white (the squares of one
// pitch around the pixel positions, as large as the PCB file's board) and
// the frame's panel; then, each a group of a few <path> elements, the
// motif's pixels in light grey, each run of a row drawn as a line one pitch
// wide with flat ends through the row's board positions (exactly the
// squares of one pitch centred on them, without seams); one line per
// segment record with round caps; in red, drawn as the motif is, the motif
// pixels that no record covers.
//
// Browsers slow down with every element, so each line is a subpath of a
// few bytes: a relative move from where the last one ended and one h, v or
// l command in whole (or, at an odd pitch, half) board units.
//
// The text goes out as it is made, in blocks of kBlockBytes: the frame and
// the motif when the preview is made, each record as it arrives, the red
// marks, the legend and the end in Finish. It holds no more than one block.
// The pen's check and the grid of samples it was made on. The grid may
// span more than the board: the motif as it was sized, before the margins
// that sizing left were cut, which reach Left board pixels past the board's
// left edge and Below past its bottom.
struct PenMarks {
  const conversion::PenCheck* Check = nullptr;
  const conversion::FineGrid* Grid = nullptr;
  int32_t Left = 0, Below = 0;
};

class Preview : public conversion::SegmentObserver {
 public:
  // What the sink gets at a time (the last block may be shorter).
  static constexpr size_t kBlockBytes = size_t{1} << 18;
  // The longest path data of one <path>: a longer layer gets several paths,
  // so that no attribute grows without bound.
  static constexpr size_t kMaxPathData = size_t{1} << 16;
  // The legend's entries: motif, segments and uncovered pixels, and room for
  // marks that are drawn only where there is something to mark.
  static constexpr size_t kLegendSlots = 5;

  // Writes everything up to the first segment into `sink`, which must
  // outlive the preview. With `grid`, the motif is the samples of that grid
  // (the finer one of --outline) and is drawn at their places on the board.
  // With a check in `marks`, the parts of the motif narrower than the pen
  // and its gaps narrower than the pen are marked over the segments,
  // see-through; the check and its grid must outlive the preview.
  Preview(const conversion::DarkMask& motif, int pitch, double line_width_units, std::string_view title,
          platform::ByteSink& sink, const conversion::FineGrid* grid = nullptr, const PenMarks& marks = {});

  void Record(const conversion::SegmentRecord& record) override;

  // Writes the motif pixels no record covers (a mask of the motif's size;
  // RecordTally turns the motif into it) and the end, and hands over the
  // last block.
  void Finish(const conversion::DarkMask& uncovered);

 private:
  void Put(std::string_view text);
  void Flush();
  // A subpath from (x, y) by (dx, dy), in half board units, so that a
  // square's edge at an odd pitch stays exact.
  void Line(int64_t x, int64_t y, int64_t dx, int64_t dy);
  void EndPath();
  // Opens a group of the panel's text (the scale bar's label, the board's
  // size, the legend).
  void PanelGroup(const char* id);
  // A line of the panel's text with its base line at (x, y).
  void Text(double x, double y, std::string_view text);
  // An entry of the legend, written in Finish: a sample of `colour` drawn as
  // the layer draws it, and its label. Slots past the layers always drawn
  // are for layers that appear only when they have something to show.
  enum class Swatch { Area, Line };
  void LegendEntry(size_t slot, Swatch swatch, const char* colour, std::string_view label);
  // The runs of set bits of `bits`, a row of the motif's layout, as lines.
  void RunLines(int32_t row, const uint64_t* bits);
  // A group whose coordinates are the samples of `grid`: sample (i, j)
  // spans i to i + 1 across and j to j + 1 down, row 0 at the top; moved by
  // (dx, dy) board units.
  void SampleGroup(const char* id, const char* colour, const conversion::FineGrid& grid, bool see_through = false,
                   double dx = 0, double dy = 0);
  // A run of samples [begin, end) of row `row`, in a sample group.
  void SampleRun(int32_t row, int64_t begin, int64_t end) { Line(2 * begin, 2 * int64_t{row} + 1, 2 * (end - begin), 0); }
  // A layer of the motif's pixels (or samples) from a mask of its layout.
  void MaskLayer(const char* id, const char* colour, const conversion::DarkMask& mask);

  const conversion::DarkMask& motif_;
  std::optional<conversion::FineGrid> grid_;  // the motif's samples, where finer than the pitch
  conversion::BoardMap map_;
  platform::ByteSink& sink_;
  std::string block_;
  bool path_open_ = false;
  size_t path_bytes_ = 0;
  int64_t x_ = 0, y_ = 0;  // where the last subpath ended, in half units
  // Where the legend's entries go (their upper left corners, in the view
  // box's coordinates), and the frame's text height.
  struct Slot {
    double x = 0, y = 0;
  };
  std::array<Slot, kLegendSlots> legend_slots_{};
  PenMarks marks_;
  bool narrow_marked_ = false, gaps_marked_ = false;
  double em_ = 0;
};

// Escapes &, <, > and " for XML text and attribute values.
std::string XmlEscaped(std::string_view text);

}  // namespace cli
