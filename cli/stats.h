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
  // --trim cut margins: the picture's pixels and those of the part kept.
  bool Trimmed = false;
  int64_t PictureWidth = 0, PictureHeight = 0, TrimmedWidth = 0, TrimmedHeight = 0;
  // Resampled to a size on the board: the picture's own pixels (those kept
  // by --trim) and the new ones.
  bool Resampled = false;
  int64_t SourceWidth = 0, SourceHeight = 0, Width = 0, Height = 0;
  // --despeckle N: N, and the groups removed with their pixels.
  uint32_t DespeckleBelow = 0;
  uint64_t DespeckledGroups = 0, DespeckledPixels = 0;
};

// The lines printed after the success line, each ending in "\n".
std::string FormatStatistics(const Statistics& s);

// Millimetres as the success line shows them: 4 decimals, a point.
std::string Mm(double v);

}  // namespace cli
