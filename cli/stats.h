// The figures --stats prints about one converted file.
#pragma once
#include <cstdint>
#include <string>

namespace cli {

struct Statistics {
  uint64_t HorizontalRuns = 0;
  uint64_t ElongatedSinglePixels = 0;
  uint64_t VerticalJoins = 0;
  uint64_t DiagonalJoins = 0;
  uint64_t MotifPixels = 0;
  uint64_t UncoveredPixels = 0;  // motif pixels that no record covers
  bool LightMotif = false;       // --invert: the motif is the light pixels
  double WidthMm = 0;
  double HeightMm = 0;
  uint64_t FileBytes = 0;
};

// The lines printed after the success line, each ending in "\n".
std::string FormatStatistics(const Statistics& s);

// Millimetres as the success line shows them: 4 decimals, a point.
std::string Mm(double v);

}  // namespace cli
