// The lines of a Quorvix PCB text file: the header, the component or layout
// sections with their name records, and the segment records of the hatching.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "conversion/hatch.h"
#include "conversion/mask.h"
#include "conversion/settings.h"
#include "platform/filenames.h"
#include "platform/stringlist.h"
#include "platform/ustring.h"

namespace conversion {

// The header line 1 and lines 2 to 10, the same for every file.
extern const char* const kHeaderLines[10];

// The output path a picture's path suggests: the picture's path with the
// extension ".pcb" in place of its own (the save dialog's default, and the
// converter's without -o).
platform::UString DefaultOutputPath(const platform::UString& picture_path,
                                    platform::PathRules rules = platform::PathRules::Host);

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
// output path, appended to `list`: the segment records on `segment_layer`,
// the name records on the layer two below. `observer`, when given, sees
// every segment record as it is appended. Raises EConversionError, before
// appending anything, when a board coordinate would not fit in 32 bits.
PcbLinesResult BuildPcbLines(const DarkMask& mask, const ConversionSettings& settings, int segment_layer,
                             const platform::UString& output_path, platform::StringList& list,
                             platform::PathRules rules = platform::PathRules::Host,
                             SegmentObserver* observer = nullptr);
// The same on the segment layer of the settings' file format.
PcbLinesResult BuildPcbLines(const DarkMask& mask, const ConversionSettings& settings,
                             const platform::UString& output_path, platform::StringList& list,
                             platform::PathRules rules = platform::PathRules::Host,
                             SegmentObserver* observer = nullptr);

// What fills the lines section in place of the row hatching: appends the
// segment records of layer `layer` to the list and returns their count.
using LinesWriter = std::function<size_t(platform::StringList& list, int layer)>;

// The same file for a picture of width x height pixels at the settings'
// pitch (which decide the reference point and the coordinate check), with the
// records that `lines` writes on `segment_layer`.
PcbLinesResult BuildPcbLines(int32_t width, int32_t height, const ConversionSettings& settings, int segment_layer,
                             const platform::UString& output_path, platform::StringList& list,
                             platform::PathRules rules, const LinesWriter& lines);

}  // namespace conversion
