// The values one conversion reads: the pitch, the file format and the output
// options, as the main window holds them and the command line sets them, and
// the ranges both programs offer for them.
#pragma once
#include <iterator>
#include <string_view>

namespace conversion {

// The line pitch in board units: the track bar's range and position at start,
// and what --pitch takes.
constexpr int kMinPitch = 1;
constexpr int kMaxPitch = 10;
constexpr int kDefaultPitch = 1;

// The layer of the component's name records: two below that of the segment
// records.
constexpr int NameLayer(int segment_layer) { return segment_layer - 2; }

// A version of the file format. The versions differ only in the layers.
struct FileFormat {
  const char* Name;  // "4.30": as the window's file-format group and --format name it
  int SegmentLayer;
  constexpr int NameLayer() const { return conversion::NameLayer(SegmentLayer); }
};

// In the order of the window's file-format group: index 0 is 4.30.
inline constexpr FileFormat kFileFormats[] = {{"4.30", 15}, {"4.40", 23}};
constexpr int kFileFormatCount = static_cast<int>(std::size(kFileFormats));
// The group's selected item at start, and the converter's default: 4.40.
constexpr int kDefaultFileFormat = 1;

// The format of a group index: 4.30 for index 0, 4.40 for any other.
constexpr const FileFormat& FileFormatOf(int index) { return kFileFormats[index == 0 ? 0 : 1]; }
// The index of the format named `name` ("4.30", "4.40"); -1 for none.
constexpr int FileFormatIndexOf(std::string_view name) {
  for (int i = 0; i < kFileFormatCount; ++i)
    if (name == kFileFormats[i].Name) return i;
  return -1;
}

// How far one-pixel-wide parts (and, with All, every horizontal segment) are
// lengthened by one board unit at pitch 2 and more: the two elongation options
// of the window, of which All implies WhereNecessary.
enum class Elongation { None, WhereNecessary, All };

struct ConversionSettings {
  int Scale = kDefaultPitch;     // line pitch in board units, kMinPitch to kMaxPitch
  int FileFormatIndex = kDefaultFileFormat;  // into kFileFormats, as FileFormatOf reads it
  bool ConvertToComponent = true;  // otherwise layout output
  bool VerticalSegments = true;
  bool ElongateWhereNecessary = true;
  bool ElongateAll = false;

  // Sets both elongation options at once, keeping All's implication.
  constexpr void SetElongation(Elongation e) {
    ElongateWhereNecessary = e != Elongation::None;
    ElongateAll = e == Elongation::All;
  }
  // Whether single pixels are elongated: either option does it.
  constexpr bool ElongatesSinglePixels() const { return ElongateAll || ElongateWhereNecessary; }

  // The layer of the segment records: 15 for format 4.30 (index 0), 23 for
  // any other index. The name records take the layer two below.
  constexpr int SegmentLayer() const { return FileFormatOf(FileFormatIndex).SegmentLayer; }
};

}  // namespace conversion
