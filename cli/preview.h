// The preview: an SVG picture of a conversion's result at true board size.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/ustring.h"

namespace cli {

// Text that grows in chunks which are never moved, written in one step.
class TextChunks {
 public:
  void Append(std::string_view text);
  std::vector<std::string_view> Pieces() const;
  std::string Joined() const;

 private:
  std::vector<std::string> chunks_;
};

// One board unit is 0.0254 mm; the view box is in board units, so a viewer
// shows the board at its true size. Board Y grows upward: the drawing is
// mirrored once, by the group that holds it, and every element inside it
// carries the board coordinates of the PCB file itself.
//
// Layers, bottom to top: a white background; the motif's pixels as light grey
// squares of one pitch centred on their board positions (one rectangle per run
// of a row, which looks the same and leaves no seams); one line per segment
// record with round caps; a red square on every motif pixel that no record
// covers.
class Preview : public conversion::SegmentObserver {
 public:
  // Writes everything up to the first segment.
  Preview(const conversion::DarkMask& motif, int scale, double line_width_units, std::string_view title);

  void Record(const conversion::SegmentRecord& record) override;

  // Writes the uncovered pixels and the end.
  void Finish(const conversion::DarkMask& covered);

  const TextChunks& Text() const { return text_; }
  // Raises EFCreateError or EWriteError, leaving an existing file as it was.
  void Save(const platform::UString& path) const;

 private:
  // The square of the pixel at (column, row), `columns` pixels wide.
  void Square(int32_t column, int32_t row, int32_t columns);

  const conversion::DarkMask& motif_;
  int scale_;
  conversion::BoardMap map_;
  TextChunks text_;
};

// Escapes &, <, > and " for XML text and attribute values.
std::string XmlEscaped(std::string_view text);

}  // namespace cli
