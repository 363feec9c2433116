// Where a decoder delivers the rows of a picture.
#pragma once
#include <cstdint>
#include <optional>

#include "image/darkrule.h"
#include "image/picture.h"

namespace image {

// Receives the rows of a decoded picture. Each row 0 <= y < height (row 0 at
// the top) arrives exactly once, in the order in which the file stores them:
// through Row, or, where the sink offers them, ColourRow or DarkRow.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once, before any row, after the header was validated.
  virtual void Begin(int32_t width, int32_t height) = 0;
  virtual void Row(int32_t y, const TColor* pixels) = 0;

  // A sink that keeps the colours may hand out the memory of row y (width
  // colours) for the decoder to fill in place of calling Row with a copy;
  // nullptr: Row. Called after Begin, at most once a row.
  virtual TColor* ColourRow(int32_t /*y*/) { return nullptr; }

  // A sink that keeps only one bit a pixel, set for the pixels dark under
  // some rule, returns that rule here; the decoder may then deliver a row
  // through DarkRow instead of Row. Nothing: colours only.
  virtual std::optional<DarkRule> DarkRowRule() const { return std::nullopt; }
  // The words of row y for the decoder to fill: bit (x mod 64) of word x / 64
  // for column x, (width + 63) / 64 words, every bit past the width clear.
  // Only called when DarkRowRule() gives a rule, after Begin, once a row in
  // place of Row.
  virtual uint64_t* DarkRow(int32_t /*y*/) { return nullptr; }

  // A sink that tells transparent pixels from opaque ones returns true here;
  // the rows of a picture that stores opacity then come through AlphaRow in
  // place of Row, ColourRow or DarkRow. Pictures without opacity keep coming
  // the other ways.
  virtual bool TakesAlpha() const { return false; }
  // Row y's colours with the opacity in bits 24-31: 0 transparent, 255 opaque.
  virtual void AlphaRow(int32_t y, const TColor* pixels) { Row(y, pixels); }

  // The resolution the file stores, in pixels per metre across and down.
  // Called before Begin, and only for a file that stores one.
  virtual void Resolution(uint32_t /*x_per_metre*/, uint32_t /*y_per_metre*/) {}
};

}  // namespace image
