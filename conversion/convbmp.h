// The conversion of a picture into the lines of a Quorvix PCB text file:
// the dark test, the pixel tests, the board coordinate maps, the row hatching
// and the lines of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/boardmap.h"
#include "platform/darkrule.h"
#include "platform/filenames.h"
#include "platform/picture.h"
#include "platform/rowsink.h"
#include "platform/stringlist.h"

namespace conversion {

using platform::TColor;

// Dark when red + green + blue is 480 or less; bits 24-31 do not count.
constexpr bool IsDarkColor(TColor colour) { return platform::DarkRule().IsDark(colour); }

// The motif: one bit a pixel, set for a dark pixel. Each row is a whole
// number of 64-bit words; the bits past the width are always clear.
class DarkMask {
 public:
  DarkMask() = default;
  DarkMask(int32_t width, int32_t height);  // all light

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  size_t WordsPerRow() const { return words_per_row_; }

  // Only for positions inside the picture.
  bool Get(int32_t column, int32_t row) const {
    return (Row(row)[static_cast<size_t>(column) >> 6] >> (column & 63)) & 1;
  }
  void Set(int32_t column, int32_t row) { Row(row)[static_cast<size_t>(column) >> 6] |= uint64_t{1} << (column & 63); }
  const uint64_t* Row(int32_t row) const { return bits_.data() + static_cast<size_t>(row) * words_per_row_; }
  uint64_t* Row(int32_t row) { return bits_.data() + static_cast<size_t>(row) * words_per_row_; }

  // Reads every pixel of a bitmap once. A picture of another kind, or none,
  // gives an empty mask.
  static DarkMask FromPicture(const platform::Picture& picture);
  // Sets the bits of one row from its colours, those dark under `rule`.
  void SetRow(int32_t row, const TColor* colours, platform::DarkRule rule = {});

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t words_per_row_ = 0;
  std::vector<uint64_t> bits_;
};

// Builds a mask straight from a decoder's rows, without the full-colour
// picture: the window's dark pixels, or those of another rule.
class DarkMaskBuilder : public platform::RowSink {
 public:
  explicit DarkMaskBuilder(platform::DarkRule rule = {}) : rule_(rule) {}
  void Begin(int32_t width, int32_t height) override { mask_ = DarkMask(width, height); }
  void Row(int32_t y, const TColor* pixels) override { mask_.SetRow(y, pixels, rule_); }
  // The decoder may apply the rule itself, straight into the mask's words.
  std::optional<platform::DarkRule> DarkRowRule() const override { return rule_; }
  uint64_t* DarkRow(int32_t y) override { return mask_.Row(y); }
  DarkMask& Mask() { return mask_; }

 private:
  platform::DarkRule rule_;
  DarkMask mask_;
};

// The values one conversion reads from the main window.
struct ConversionSettings {
  int Scale = 1;                 // line pitch in board units, 1 to 10
  int FileFormatIndex = 1;       // 0: format 4.30, otherwise 4.40
  bool ConvertToComponent = true;  // otherwise layout output
  bool VerticalSegments = true;
  bool ElongateWhereNecessary = true;
  bool ElongateAll = false;

  // The layer of the segment records: 15 for format 4.30 (index 0), 23 for
  // any other index. The name records take the layer two below.
  int MaxLayer() const { return FileFormatIndex == 0 ? 15 : 23; }
};

// The header line 1 and lines 2 to 10, the same for every file.
extern const char* const kHeaderLines[10];

// What a segment record is, from its ends.
enum class SegmentKind {
  HorizontalRun,         // a run of two or more pixels, start to end
  ElongatedSinglePixel,  // a single pixel drawn one board unit long
  VerticalJoin,          // a single pixel joined straight up or down
  DiagonalJoin,          // a single pixel joined to a neighbour of the row above or below
};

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

// The component name for an output path: its file name without the last
// extension, at most 32 characters, with double quotes and control
// characters replaced by "_" so that the record stays well-formed, and units
// that are no character (lone surrogates: bytes of a name that is not UTF-8)
// by "?", which every code page holds.
platform::UString ComponentName(const platform::UString& output_path,
                                platform::PathRules rules = platform::PathRules::Host);

struct PcbLinesResult {
  size_t Segments = 0;
};

// The lines of the output file for a picture, the settings and the chosen
// output path, appended to `list`; `observer`, when given, sees every segment
// record as it is appended. Raises EConversionError, before appending
// anything, when a board coordinate would not fit in 32 bits.
PcbLinesResult BuildPcbLines(const DarkMask& mask, const ConversionSettings& settings,
                             const platform::UString& output_path, platform::StringList& list,
                             platform::PathRules rules = platform::PathRules::Host,
                             SegmentObserver* observer = nullptr);

}  // namespace conversion
