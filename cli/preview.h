// The preview: an SVG picture of a conversion's result at true board size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/boardmap.h"
#include "conversion/hatch.h"
#include "platform/bytesink.h"

namespace cli {

// One board unit is 0.0254 mm; the view box is in board units, so a viewer
// shows the board at its true size. Board Y grows upward: the drawing is
// mirrored once, by the group that holds it, and every path inside it
// carries the board coordinates of the PCB file itself.
//
// Layers, bottom to top, each a group of a few <path> elements: a white
// background; the motif's pixels in light grey, each run of a row drawn as
// a line one pitch wide with flat ends through the row's board positions
// (exactly the squares of one pitch centred on them, without seams); one
// line per segment record with round caps; in red, drawn as the motif is,
// the motif pixels that no record covers.
//
// Browsers slow down with every element, so each line is a subpath of a
// few bytes: a relative move from where the last one ended and one h, v or
// l command in whole (or, at an odd pitch, half) board units.
//
// The text goes out as it is made, in blocks of kBlockBytes: the frame and
// the motif when the preview is made, each record as it arrives, the red
// marks and the end in Finish. It holds no more than one block.
class Preview : public conversion::SegmentObserver {
 public:
  // What the sink gets at a time (the last block may be shorter).
  static constexpr size_t kBlockBytes = size_t{1} << 18;
  // The longest path data of one <path>: a longer layer gets several paths,
  // so that no attribute grows without bound.
  static constexpr size_t kMaxPathData = size_t{1} << 16;

  // Writes everything up to the first segment into `sink`, which must
  // outlive the preview.
  Preview(const conversion::DarkMask& motif, int pitch, double line_width_units, std::string_view title,
          platform::ByteSink& sink);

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
  // The runs of set bits of `bits`, a row of the motif's layout, as lines.
  void RunLines(int32_t row, const uint64_t* bits);

  const conversion::DarkMask& motif_;
  conversion::BoardMap map_;
  platform::ByteSink& sink_;
  std::string block_;
  bool path_open_ = false;
  size_t path_bytes_ = 0;
  int64_t x_ = 0, y_ = 0;  // where the last subpath ended, in half units
};

// Escapes &, <, > and " for XML text and attribute values.
std::string XmlEscaped(std::string_view text);

}  // namespace cli
