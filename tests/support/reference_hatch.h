// The row hatching written plainly, position by position, with no mask
// tricks: the word-at-a-time scan must give exactly these records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/mask.h"
#include "conversion/settings.h"
#include "image/picture.h"

namespace testsupport {

// Computes hatching records straight from a picture's colours. Records walks the rows from the top
// and splits each into stretches of dark pixels; two or more go to Add as a run, a lone one to
// Single, which may join it to a neighbouring row through Add. The picture and settings are held
// by reference and must outlive the object. Records pile up in out_, so call Records once per
// object.
class ReferenceHatch {
 public:
  ReferenceHatch(const image::Picture& picture, const conversion::ConversionSettings& s, int segment_layer)
      : pic_(picture), s_(s), layer_(segment_layer) {
    if (!pic_.IsEmptyBitmap()) {
      colours_.resize(static_cast<size_t>(pic_.Width()) * static_cast<size_t>(pic_.Height()));
      for (int32_t y = 0; y < pic_.Height(); ++y)
        pic_.CopyRow(y, colours_.data() + static_cast<size_t>(y) * static_cast<size_t>(pic_.Width()));
    }
  }

  std::vector<std::string> Records() {
    const int32_t h = pic_.IsEmptyBitmap() ? 0 : pic_.Height();
    for (int32_t y = 0; y < h; ++y) {
      int32_t last_light = -1;
      const int32_t w = pic_.Width();
      // Column w counts as light, so a run touching the right edge is closed too: in "..##", x = 4
      // gives s = 2 and e = 3.
      for (int32_t x = 0; x <= w; ++x) {
        if (Dark(x, y)) continue;
        int32_t s = last_light + 1, e = x - 1;
        if (s < e) Add(s, y, e, y);
        else if (s == e) Single(s, y);
        last_light = x;
      }
    }
    return out_;
  }

 private:
  bool Dark(int32_t c, int32_t r) const {
    if (c < 0 || r < 0 || c >= pic_.Width() || r >= pic_.Height()) return false;
    return conversion::IsDarkColor(colours_[static_cast<size_t>(r) * static_cast<size_t>(pic_.Width()) +
                                            static_cast<size_t>(c)]);
  }
  bool RunDark(int32_t c, int32_t r) const { return Dark(c, r) && (Dark(c - 1, r) || Dark(c + 1, r)); }
  int64_t X(int32_t c) const { return int64_t{c} * s_.Scale + 1000; }
  int64_t Y(int32_t r) const { return int64_t{pic_.Height() - r} * s_.Scale + 1000; }

  void Add(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Joins between rows are never lengthened, nor is anything at Scale 1, where 1 more would
    // already be the next pixel's position.
    int e = (y1 == y2 && s_.Scale > 1 && (s_.ElongateAll || (s_.ElongateWhereNecessary && x1 == x2))) ? 1 : 0;
    // A record that is still a point is dropped, so a lone pixel without elongation leaves
    // nothing.
    if (x1 == x2 && y1 == y2 && e == 0) return;
    out_.push_back("      (" + std::to_string(X(x1)) + " " + std::to_string(Y(y1)) + " " + std::to_string(X(x2) + e) +
                   " " + std::to_string(Y(y2)) + " 0 " + std::to_string(layer_) + ")");
  }

  void Single(int32_t p, int32_t y) {
    bool down = false, above = false;
    if (s_.VerticalSegments) {
      if (Dark(p, y + 1)) { Add(p, y, p, y + 1); down = true; }
      else if (Dark(p + 1, y + 1)) { Add(p, y, p + 1, y + 1); down = true; }
      else if (Dark(p - 1, y + 1)) { Add(p, y, p - 1, y + 1); down = true; }
      // Only a run is joined upward; a lone pixel above has already looked downward in its own
      // turn.
      if (RunDark(p, y - 1)) Add(p, y, p, y - 1);
      else if (RunDark(p + 1, y - 1)) Add(p, y, p + 1, y - 1);
      else if (RunDark(p - 1, y - 1)) Add(p, y, p - 1, y - 1);
      // A dark pixel above rules out a separate record even if it joined elsewhere: with ".#."
      // over "#.#" the top pixel joins down-right and the left one gets nothing.
      above = Dark(p, y - 1) || Dark(p + 1, y - 1) || Dark(p - 1, y - 1);
    }
    if (!s_.VerticalSegments || (!down && !above)) Add(p, y, p, y);
  }

  const image::Picture& pic_;
  std::vector<image::TColor> colours_;  // the picture's, row 0 first
  const conversion::ConversionSettings& s_;
  int layer_;
  std::vector<std::string> out_;
};

}  // namespace testsupport
