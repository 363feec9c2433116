// Where a pixel lands on the board: the one map from pixel positions to the
// board coordinates of the output file, and from lengths to millimetres.
#pragma once
#include <cstdint>

namespace conversion {

// Board coordinates are whole board units of 0.0254 mm, X to the right and
// Y upward from the origin (1000, 1000), which is the left end of the row
// below the picture's bottom row. A pixel's position is its column and its
// height above that row times the pitch (in board units).
class BoardMap {
 public:
  static constexpr int32_t kOrigin = 1000;
  // A board unit is 25400 nm (0.0254 mm), a thousandth of an inch.
  static constexpr int64_t kNanometresPerUnit = 25400;
  static constexpr int64_t kUnitsPerInch = 1000;
  static constexpr double kMmPerUnit = static_cast<double>(kNanometresPerUnit) / 1e6;
  static_assert(kMmPerUnit == 0.0254);

  // A length in board units as an exact fraction, for the counts that every
  // build must agree on: numerator / denominator units.
  struct ExactUnits {
    uint64_t numerator, denominator;
  };
  // The board units of `nanometres` (millionths of a millimetre).
  static constexpr ExactUnits UnitsOfNanometres(uint64_t nanometres) {
    return {nanometres, uint64_t{kNanometresPerUnit}};
  }
  // The board units of `count` / `per_inch` inches, such as pixels at a
  // resolution in pixels an inch.
  static constexpr ExactUnits UnitsOfInches(uint64_t count, uint64_t per_inch) {
    return {count * uint64_t{kUnitsPerInch}, per_inch};
  }
  // The board units of `count` / `per_metre` metres: a metre is 10^9 / 25400
  // = 10^7 / 254 units.
  static constexpr ExactUnits UnitsOfMetres(uint64_t count, uint64_t per_metre) {
    return {count * 10000000, per_metre * 254};
  }

  BoardMap(int32_t pitch, int32_t height) : pitch_(pitch), height_(height) {}

  int32_t Pitch() const { return pitch_; }

  // In 32 bits, as the file holds them; the caller has checked that they fit.
  int32_t X(int32_t column) const { return column * pitch_ + kOrigin; }
  int32_t Y(int32_t row) const { return (height_ - row) * pitch_ + kOrigin; }
  // The same in 64 bits, for the checks that they fit.
  int64_t X64(int64_t column) const { return column * pitch_ + kOrigin; }
  int64_t Y64(int64_t row) const { return (height_ - row) * pitch_ + kOrigin; }

  // Millimetres of a length in board units.
  static double Mm(double units) { return units * kMmPerUnit; }
  // Board units of a length in millimetres.
  static double Units(double mm) { return mm / kMmPerUnit; }
  // The pitch in millimetres, and the length of `pixels` pitches.
  double PitchMm() const { return pitch_ * kMmPerUnit; }
  double PixelsMm(int64_t pixels) const { return static_cast<double>(pixels) * PitchMm(); }

 private:
  int32_t pitch_;
  int32_t height_;
};

}  // namespace conversion
