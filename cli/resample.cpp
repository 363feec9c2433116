#include "cli/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "conversion/boardmap.h"
#include "platform/errors.h"

namespace cli {

using conversion::BoardMap;
using image::TColor;

namespace {

// a / b rounded to the nearest, halves up; a >= 0, b > 0.
int64_t RoundDiv(uint64_t a, uint64_t b) { return static_cast<int64_t>((2 * a + b) / (2 * b)); }

// The whole number of pitches nearest to a length, at least one.
int64_t Pitches(conversion::BoardMap::ExactUnits length, uint64_t pitch) {
  return std::max<int64_t>(1, RoundDiv(length.numerator, length.denominator * pitch));
}

}  // namespace

PixelSize TargetSize(const SizeRequest& request, int pitch, int32_t width, int32_t height, uint32_t x_per_metre,
                     uint32_t y_per_metre) {
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height), p = static_cast<uint64_t>(pitch);
  PixelSize s{width, height};
  switch (request.mode) {
    case SizeRequest::Mode::Pixels:
      break;
    case SizeRequest::Mode::Width:
      s.Width = Pitches(BoardMap::UnitsOfNanometres(request.nanometres), p);
      s.Height = std::max<int64_t>(1, RoundDiv(h * static_cast<uint64_t>(s.Width), w));
      break;
    case SizeRequest::Mode::Height:
      s.Height = Pitches(BoardMap::UnitsOfNanometres(request.nanometres), p);
      s.Width = std::max<int64_t>(1, RoundDiv(w * static_cast<uint64_t>(s.Height), h));
      break;
    case SizeRequest::Mode::Dpi:
      // Each side is side / dpi inches.
      s.Width = Pitches(BoardMap::UnitsOfInches(w, request.dpi), p);
      s.Height = Pitches(BoardMap::UnitsOfInches(h, request.dpi), p);
      break;
    case SizeRequest::Mode::DpiFile:
      if (!x_per_metre || !y_per_metre)
        throw platform::Exception(u"The picture file stores no resolution; give it with --dpi N");
      s.Width = Pitches(BoardMap::UnitsOfMetres(w, x_per_metre), p);
      s.Height = Pitches(BoardMap::UnitsOfMetres(h, y_per_metre), p);
      break;
  }
  return s;
}

namespace {

// At least one pixel; beyond what a side can be (also infinity, or no
// number), the largest, which the size check then refuses.
int64_t AtLeastOne(double pixels) {
  if (!(pixels < 9.2e18)) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(1, std::llround(pixels));
}

}  // namespace

PixelSize DrawingSize(const SizeRequest& request, int pitch, double width, double height) {
  // An inch is 1000 board units.
  const auto pixels = [&](double side, double per_inch) { return AtLeastOne(side * 1000 / (per_inch * pitch)); };
  const uint64_t p = static_cast<uint64_t>(pitch);
  PixelSize s;
  switch (request.mode) {
    case SizeRequest::Mode::Pixels:
    case SizeRequest::Mode::DpiFile:
      s = {pixels(width, 96), pixels(height, 96)};
      break;
    case SizeRequest::Mode::Dpi:
      s = {pixels(width, request.dpi), pixels(height, request.dpi)};
      break;
    case SizeRequest::Mode::Width:
      s.Width = Pitches(BoardMap::UnitsOfNanometres(request.nanometres), p);
      s.Height = AtLeastOne(static_cast<double>(s.Width) * height / width);
      break;
    case SizeRequest::Mode::Height:
      s.Height = Pitches(BoardMap::UnitsOfNanometres(request.nanometres), p);
      s.Width = AtLeastOne(static_cast<double>(s.Height) * width / height);
      break;
  }
  return s;
}

PixelSize OutlineGrid(PixelSize board, int pitch, int64_t source_width, int64_t source_height) {
  const int64_t most = int64_t{pitch} * kOutlineSamplesPerUnit;
  PixelSize grid{std::min(source_width, board.Width * most), std::min(source_height, board.Height * most)};
  const bool across = grid.Width < board.Width, down = grid.Height < board.Height;
  if (!across && !down) return grid;
  // Interpolated sides at k samples a board pixel, k from pitch * 2 down to 1.
  for (int64_t k = int64_t{pitch} * kOutlineSamplesPerUnit; k >= 1; --k) {
    grid = {across ? board.Width * k : std::min(source_width, board.Width * most),
            down ? board.Height * k : std::min(source_height, board.Height * most)};
    if (static_cast<uint64_t>(grid.Width) * static_cast<uint64_t>(grid.Height) <= kMaxOutlineSamples) break;
  }
  return grid;
}

void Resampler::Resolution(uint32_t x_per_metre, uint32_t y_per_metre) {
  x_per_metre_ = x_per_metre;
  y_per_metre_ = y_per_metre;
  next_.Resolution(x_per_metre, y_per_metre);
}

void Resampler::Begin(int32_t width, int32_t height) {
  source_width_ = width;
  source_height_ = height;
  board_ = TargetSize(request_, pitch_, width, height, x_per_metre_, y_per_metre_);
  const PixelSize size = grid_ == Grid::Outline ? OutlineGrid(board_, pitch_, width, height) : board_;
  image::CheckPictureSize(size.Width, size.Height, image::kMaxMaskPixels, "The resampled picture");
  width_ = static_cast<int32_t>(size.Width);
  height_ = static_cast<int32_t>(size.Height);
  passing_ = width_ == width && height_ == height;
  next_.Begin(width_, height_);
  if (passing_) return;
  rows_seen_ = 0;
  enlarger_.reset();
  to_enlarger_.reset();
  averaged_ = &next_;
  average_width_ = std::min(width, width_);
  average_height_ = std::min(height, height_);
  if (width_ > width || height_ > height) {
    // The enlarger interpolates the sides that grow; a side that shrinks is
    // averaged here first, so that it only meets sides that grow or keep
    // their size.
    enlarger_.emplace(next_, average_width_, average_height_, width_, height_, weigh_);
    if (average_width_ == width && average_height_ == height) return;
    averaged_ = &to_enlarger_.emplace(*enlarger_);
  }

  const uint64_t gx = std::gcd(static_cast<uint64_t>(width), static_cast<uint64_t>(average_width_));
  column_units_ = static_cast<uint64_t>(average_width_) / gx;
  new_column_units_ = static_cast<uint64_t>(width) / gx;
  const uint64_t gy = std::gcd(static_cast<uint64_t>(height), static_cast<uint64_t>(average_height_));
  row_units_ = static_cast<uint64_t>(average_height_) / gy;
  new_row_units_ = static_cast<uint64_t>(height) / gy;
  total_ = new_column_units_ * new_row_units_;
  inverse_total_ = 1.0 / static_cast<double>(total_);
  rows_seen_ = 0;
  first_y_ = -1;
  next_new_row_ = 0;
  across_.assign(static_cast<size_t>(average_width_) * 4, 0);
  if (weigh_) weighed_.assign(static_cast<size_t>(average_width_) * 4, 0);
  open_.assign(static_cast<size_t>(average_width_) * 4, 0);
  out_.assign(static_cast<size_t>(average_width_), 0);
}

void Resampler::Row(int32_t y, const TColor* pixels) {
  if (passing_) return next_.Row(y, pixels);
  Take(y, pixels, false);
}

void Resampler::AlphaRow(int32_t y, const TColor* pixels) {
  if (passing_) return next_.AlphaRow(y, pixels);
  Take(y, pixels, true);
}

template <typename F>
void Resampler::EachStep(F&& step) const {
  uint64_t at = 0, source_end = column_units_, new_end = new_column_units_;
  uint32_t from = 0, to = 0;
  while (from < static_cast<uint32_t>(source_width_)) {
    const uint64_t end = std::min(source_end, new_end);
    step(from, to, static_cast<uint32_t>(end - at));
    at = end;
    if (end == source_end) ++from, source_end += column_units_;
    if (end == new_end) ++to, new_end += new_column_units_;
  }
}

void Resampler::Take(int32_t y, const TColor* pixels, bool alpha) {
  if (enlarger_ && !to_enlarger_) {
    enlarger_->Take(rows_seen_++, y, pixels, alpha);
    return;
  }
  // Decoders deliver rows top down or bottom up; the new rows follow in the
  // same direction, so the same rows are mixed either way.
  if (rows_seen_ == 0) first_y_ = y;
  const int32_t expected = first_y_ == 0 ? rows_seen_ : source_height_ - 1 - rows_seen_;
  if (y != expected || (first_y_ != 0 && first_y_ != source_height_ - 1))
    throw std::logic_error("rows reach the resampler out of order");

  const bool weighed = alpha && weigh_;
  if (weighed) {
    // Each colour times its opacity (at most 255 * 255) times its length
    // (at most the picture's width) passes 32 bits.
    std::fill(weighed_.begin(), weighed_.end(), uint64_t{0});
    uint64_t* w = weighed_.data();
    EachStep([&](uint32_t from, uint32_t to, uint32_t length) {
      const TColor c = pixels[from];
      const uint64_t opacity = uint64_t{length} * (c >> 24);
      uint64_t* a = w + 4 * to;
      a[0] += opacity * (c & 0xFF);
      a[1] += opacity * ((c >> 8) & 0xFF);
      a[2] += opacity * ((c >> 16) & 0xFF);
      a[3] += opacity;
    });
  } else {
    std::fill(across_.begin(), across_.end(), 0u);
    uint32_t* across = across_.data();
    // The colours times their lengths, and the opacities where they count:
    // a loop of its own for each, the choice made once a row.
    auto sum = [&](auto with_alpha) {
      EachStep([&](uint32_t from, uint32_t to, uint32_t length) {
        const TColor c = pixels[from];
        uint32_t* a = across + 4 * to;
        a[0] += length * (c & 0xFF);
        a[1] += length * ((c >> 8) & 0xFF);
        a[2] += length * ((c >> 16) & 0xFF);
        if constexpr (decltype(with_alpha)::value) a[3] += length * (c >> 24);
      });
    };
    if (alpha)
      sum(std::true_type{});
    else
      sum(std::false_type{});
  }

  // This source row's part of each new row it reaches: whole new rows inside
  // it go out at once, the last one may wait for the next source row.
  uint64_t at = static_cast<uint64_t>(rows_seen_) * row_units_;
  const uint64_t end = at + row_units_;
  const size_t n = across_.size();
  while (at < end) {
    const uint64_t new_end = static_cast<uint64_t>(next_new_row_ + 1) * new_row_units_;
    const uint64_t stop = std::min(end, new_end);
    const uint64_t length = stop - at;
    uint64_t* open = open_.data();
    if (weighed) {
      const uint64_t* w = weighed_.data();
      for (size_t i = 0; i < n; ++i) open[i] += length * w[i];
    } else {
      const uint32_t* across = across_.data();
      for (size_t i = 0; i < n; ++i) open[i] += length * across[i];
    }
    at = stop;
    if (stop == new_end) Emit(alpha);
  }
  ++rows_seen_;
}

void Resampler::Emit(bool alpha) {
  const uint64_t half = total_ / 2;
  // The nearest whole value of sum / total_: through a reciprocal, then set
  // exact, so that no division per sample is needed and every build agrees.
  auto average = [&](uint64_t sum) {
    const uint64_t n = sum + half;
    uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * inverse_total_);
    while (q * total_ > n) --q;
    while ((q + 1) * total_ <= n) ++q;
    return static_cast<TColor>(q);
  };
  const uint64_t* open = open_.data();
  if (alpha && weigh_) {
    // Colours over the opacity they carry; a wholly transparent pixel's are 0.
    for (int32_t x = 0; x < average_width_; ++x, open += 4) {
      const uint64_t opacity = open[3];
      auto colour = [&](uint64_t sum) { return static_cast<TColor>((2 * sum + opacity) / (2 * opacity)); };
      const TColor c = opacity ? colour(open[0]) | (colour(open[1]) << 8) | (colour(open[2]) << 16) : 0;
      out_[static_cast<size_t>(x)] = c | (average(opacity) << 24);
    }
  } else {
    for (int32_t x = 0; x < average_width_; ++x, open += 4) {
      TColor c = average(open[0]) | (average(open[1]) << 8) | (average(open[2]) << 16);
      if (alpha) c |= average(open[3]) << 24;
      out_[static_cast<size_t>(x)] = c;
    }
  }
  const int32_t y = first_y_ == 0 ? next_new_row_ : average_height_ - 1 - next_new_row_;
  if (alpha)
    averaged_->AlphaRow(y, out_.data());
  else
    averaged_->Row(y, out_.data());
  std::fill(open_.begin(), open_.end(), 0u);
  ++next_new_row_;
}

}  // namespace cli
