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
  out += "  board: " + Mm(s.WidthMm) + " by " + Mm(s.HeightMm) + " mm\n";
  out += "  file: " + std::to_string(s.FileBytes) + " bytes\n";
  return out;
}

}  // namespace cli
