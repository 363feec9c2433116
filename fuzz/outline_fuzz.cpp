// Any small mask, drawn with outlines on any grid over any board: the records
// stay on the board rectangle and near the motif, none is of zero length,
// threads change nothing, and the pen's check and the coverage run through.
// The bytes: the pitch, the mask's width and height, the board's width and
// height, then the mask's samples a bit each, row by row.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conversion/outline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t pitch = 1 + data[0] % 10;
  const int32_t width = 1 + data[1] % 40, height = 1 + data[2] % 40;
  const int32_t board_width = 1 + data[3] % 40, board_height = 1 + data[4] % 40;
  conversion::DarkMask mask(width, height);
  size_t bit = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x, ++bit) {
      const size_t byte = 5 + bit / 8;
      if (byte < size && (data[byte] >> (bit % 8)) & 1) mask.Set(x, y);
    }
  const conversion::FineGrid grid{width, height, board_width, board_height, pitch};
  const conversion::OutlineDrawing drawing = conversion::DrawOutline(mask, grid, 1);
  if (drawing.TooDetailed) std::abort();  // far below the limit
  // The board rectangle, a unit wider each way for rounding and a dot's length.
  const double left = grid.X(-0.5) - 1, right = grid.X(width - 0.5) + 1;
  const double bottom = grid.Y(height - 0.5) - 1, top = grid.Y(-0.5) + 1;
  const double near = pitch / 2.0 + std::hypot(grid.SampleWidth(), grid.SampleHeight()) / 2 + 1.5;
  for (const conversion::OutlineRecord& r : drawing.Records) {
    if (r.X1 == r.X2 && r.Y1 == r.Y2) std::abort();
    for (auto [x, y] : {std::pair{r.X1, r.Y1}, std::pair{r.X2, r.Y2}}) {
      if (x < left || x > right || y < bottom || y > top) std::abort();
      // Within the motif grown by half a pitch.
      double best = 1e18;
      for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
          if (mask.Get(i, j)) best = std::min(best, std::hypot(grid.X(i) - x, grid.Y(j) - y));
      if (best > near) std::abort();
    }
  }
  const conversion::OutlineDrawing again = conversion::DrawOutline(mask, grid, 3);
  if (again.Records.size() != drawing.Records.size()) std::abort();
  for (size_t i = 0; i < again.Records.size(); ++i) {
    const conversion::OutlineRecord &a = again.Records[i], &b = drawing.Records[i];
    if (a.Kind != b.Kind || a.X1 != b.X1 || a.Y1 != b.Y1 || a.X2 != b.X2 || a.Y2 != b.Y2) std::abort();
  }
  const std::optional<conversion::PenCheck> check = conversion::CheckPen(mask, grid);
  if (!check || check->NarrowParts != drawing.Check.NarrowParts || check->NarrowGaps != drawing.Check.NarrowGaps)
    std::abort();
  conversion::UncoveredSamples(mask, grid, drawing.Records);
  return 0;
}
