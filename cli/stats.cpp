#include "cli/stats.h"

#include <cstdio>

namespace cli {

std::string Mm(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  return buffer;
}

std::string FormatStatistics(const Statistics& s) {
  const uint64_t records = s.HorizontalRuns + s.ElongatedSinglePixels + s.VerticalJoins + s.DiagonalJoins;
  std::string out;
  out += "  segments: " + std::to_string(records) + " (horizontal runs " + std::to_string(s.HorizontalRuns) +
         ", elongated single pixels " + std::to_string(s.ElongatedSinglePixels) + ", vertical joins " +
         std::to_string(s.VerticalJoins) + ", diagonal joins " + std::to_string(s.DiagonalJoins) + ")\n";
  out += std::string(s.LightMotif ? "  light pixels (the motif): " : "  dark pixels: ") +
         std::to_string(s.MotifPixels) + ", covered by no segment: " + std::to_string(s.UncoveredPixels) + "\n";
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
