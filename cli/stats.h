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
  // --outline: its records by kind, and the samples its motif is traced on.
  bool Outline = false;
  uint64_t ContourStrokes = 0, InsideRows = 0, MiddleLines = 0;
  int64_t TracedWidth = 0, TracedHeight = 0;
  double SampleWidth = 0, SampleHeight = 0;  // board units
  uint64_t MotifPixels = 0;      // with --outline, samples
  uint64_t UncoveredPixels = 0;  // motif pixels that no record covers
  // The pen's check: the motif's share narrower than the pen (PenMm wide),
  // in how many parts, and the gaps narrower than it.
  bool Checked = false;
  double NarrowPercent = 0, PenMm = 0;
  uint64_t NarrowParts = 0, NarrowGaps = 0;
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
