/*
 * Builds the report of one conversion as a single string, appending a line for each group of
 * figures that applies. An outline and a hatched motif have their own first two lines; the
 * optional lines then follow by their flags, and the board and file size close the text whatever
 * was set. Apart from the segment totals nothing is computed here, so the caller must have filled
 * the fields behind each flag it sets.
 */
#include "cli/stats.h"

#include <cstdio>

namespace cli {

// The decimal character is that of the C locale in force, so the point holds as long as the
// program leaves LC_NUMERIC at "C". A text longer than the buffer would be cut, not overflow it.
std::string Mm(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  return buffer;
}

namespace {

// The `*` takes the precision from the argument before the value, which must be an int: Fixed(0.5,
// 3) gives "0.500".
std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

}  // namespace

std::string FormatStatistics(const Statistics& s) {
  std::string out;
  if (s.Outline) {
    out += "  segments: " + std::to_string(s.ContourStrokes + s.InsideRows + s.MiddleLines) + " (contour strokes " +
           std::to_string(s.ContourStrokes) + ", rows inside " + std::to_string(s.InsideRows) +
           ", middle lines of narrow parts " + std::to_string(s.MiddleLines) + ")\n";
    out += std::string(s.LightMotif ? "  light samples (the motif): " : "  dark samples: ") +
           std::to_string(s.MotifPixels) + " of " + std::to_string(s.TracedWidth) + " by " +
           std::to_string(s.TracedHeight) + ", each " + Fixed(s.SampleWidth, 3) + " by " + Fixed(s.SampleHeight, 3) +
           " board units, covered by no segment: " + std::to_string(s.UncoveredPixels) + "\n";
  } else {
    const uint64_t records = s.HorizontalRuns + s.ElongatedSinglePixels + s.VerticalJoins + s.DiagonalJoins;
    out += "  segments: " + std::to_string(records) + " (horizontal runs " + std::to_string(s.HorizontalRuns) +
           ", elongated single pixels " + std::to_string(s.ElongatedSinglePixels) + ", vertical joins " +
           std::to_string(s.VerticalJoins) + ", diagonal joins " + std::to_string(s.DiagonalJoins) + ")\n";
    out += std::string(s.LightMotif ? "  light pixels (the motif): " : "  dark pixels: ") +
           std::to_string(s.MotifPixels) + ", covered by no segment: " + std::to_string(s.UncoveredPixels) + "\n";
  }
  // The pen's check where it found something, and always for an outline.
  if (s.Checked && (s.Outline || s.NarrowParts || s.NarrowGaps)) {
    out += "  narrower than the pen (" + Fixed(s.PenMm, 4) + " mm): " + Fixed(s.NarrowPercent, 2) +
           " % of the motif, in " + std::to_string(s.NarrowParts) + (s.NarrowParts == 1 ? " part" : " parts") +
           " (they print wider than drawn)\n";
    // Printed with the line above even at 0, so one narrow part without narrow gaps still reports
    // both figures.
    out += "  gaps narrower than the pen: " + std::to_string(s.NarrowGaps) + " (they close)\n";
  }
  // 0 means that no despeckling was asked for. Any other limit prints the line even when nothing
  // was removed, as "0 groups"; the singular is for exactly 1.
  if (s.DespeckleBelow)
    out += "  despeckle: " + std::to_string(s.DespeckledGroups) + (s.DespeckledGroups == 1 ? " group" : " groups") +
           " of fewer than " + std::to_string(s.DespeckleBelow) + " pixels removed, " +
           std::to_string(s.DespeckledPixels) + (s.DespeckledPixels == 1 ? " pixel" : " pixels") + " in all\n";
  if (s.Trimmed)
    out += "  trimmed: " + std::to_string(s.PictureWidth) + " by " + std::to_string(s.PictureHeight) +
           " pixels to the motif's " + std::to_string(s.TrimmedWidth) + " by " + std::to_string(s.TrimmedHeight) + "\n";
  if (s.Resampled)
    out += "  resampled: " + std::to_string(s.SourceWidth) + " by " + std::to_string(s.SourceHeight) +
           " pixels to " + std::to_string(s.Width) + " by " + std::to_string(s.Height) + "\n";
  out += "  board: " + Mm(s.WidthMm) + " by " + Mm(s.HeightMm) + " mm\n";
  out += "  file: " + std::to_string(s.FileBytes) + " bytes\n";
  return out;
}

}  // namespace cli
