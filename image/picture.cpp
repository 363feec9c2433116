/*
 * Stores a picture's rows as plain colours or runs and reads them back. PictureWriter passes each
 * row from Put to Store, which picks the form, gets room from Allocate and notes a RowPlace; Take
 * then blackens the unwritten rows and moves the picture out. Readers go through Stored, on which
 * Pixel and CopyColours build. An empty places_ tells writer and readers alike that the picture is
 * narrow and lies in one plain chunk, so the two sides must keep to that test together.
 */
#include "image/picture.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/errors.h"

namespace image {

namespace {
// A chunk holds up to 1 Mi words (4 MiB) of rows, and no more than the rows
// still to come could take as plain colours. A row of more than a 64th of
// that has a chunk of its own, so a chunk's unused end is under 1/64 of it.
constexpr size_t kChunkWords = size_t{1} << 20;
constexpr size_t kOwnChunkWords = kChunkWords / 64;

// A vector asked for more than its max_size throws length_error, not bad_alloc, so both are caught
// to give callers one exception.
template <typename F>
auto AllocatingOrOutOfMemory(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  } catch (const std::length_error&) {
    throw platform::EOutOfMemory();
  }
}

// A template because the two constructors bring vectors with different allocators. The size of
// `pixels` is not looked at: it must hold width x height colours.
template <typename Pixels>
Picture FromColours(int32_t width, int32_t height, const Pixels& pixels) {
  PictureWriter writer(width, height);
  for (int32_t y = 0; y < height; ++y)
    writer.Put(y, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
  return writer.Take();
}
}  // namespace

// Both limits are inclusive: 8192 x 8192 is exactly 2^26 pixels and passes with kMaxPicturePixels.
void CheckPictureSize(int64_t width, int64_t height, uint64_t max_pixels, const char* what) {
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    throw platform::EPictureTooLarge::Side(width, height, kMaxPictureSide, what);
  // Sides within the limit multiply without overflow.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > max_pixels)
    throw platform::EPictureTooLarge(width, height, max_pixels, what);
}

// Copies even a narrow picture, since a vector with the standard allocator cannot be moved into a
// ColourBuffer.
Picture::Picture(int32_t width, int32_t height, std::vector<TColor> pixels)
    : Picture(FromColours(width, height, pixels)) {}

Picture::Picture(int32_t width, int32_t height, ColourBuffer pixels) {
  if (width < kMinRunsWidth) {
    // Already the plain form.
    width_ = width;
    height_ = height;
    kind_ = PictureKind::Bitmap;
    // Read before the next line moves the buffer away.
    stored_words_ = pixels.size();
    if (!pixels.empty()) AllocatingOrOutOfMemory([&] { chunks_.push_back(std::move(pixels)); });
  } else {
    *this = FromColours(width, height, pixels);
  }
}

// No chunks or places are made, so such a picture has a size but no rows to read, and
// IsEmptyBitmap() is true for it.
Picture Picture::OtherKind(PictureKind kind, int32_t width, int32_t height) {
  Picture p;
  p.kind_ = kind;
  p.width_ = width;
  p.height_ = height;
  return p;
}

// A bitmap keeps its pixels. Any other kind loses its size too: the 0 x 0 picture takes the narrow
// branch of the constructor, which sets the kind.
void Picture::MakeBitmap() {
  if (kind_ == PictureKind::Bitmap) return;
  *this = Picture(0, 0, ColourBuffer());
}

// The pointers lead into the picture's own chunks and hold only as long as those do.
Picture::StoredRow Picture::Stored(int32_t row) const {
  StoredRow r;
  if (places_.empty()) {
    r.colours = chunks_[0].data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
    return r;
  }
  const RowPlace& place = places_[static_cast<size_t>(row)];
  const TColor* words = chunks_[place.chunk].data() + place.offset;
  if (place.runs == 0) {
    r.colours = words;
  } else {
    // `colours` stays null here, which is how Pixel and CopyColours recognise a row of runs.
    r.runs = words;
    r.run_count = place.runs;
  }
  return r;
}

namespace {
// The first run of `runs` that ends after `column`.
size_t RunAt(const uint32_t* runs, size_t count, uint32_t column) {
  // The answer stays within lo..hi. With runs ending before 10, 30 and 64, column 10 gives mid 1
  // (30 > 10, hi = 1), then mid 0 (10 is not > 10, lo = 1): run 1, which covers columns 10 to 29.
  size_t lo = 0, hi = count - 1;  // the last run ends at the width, after every column
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (runs[2 * mid] > column) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
}  // namespace

TColor Picture::Pixel(int32_t column, int32_t row) const {
  const StoredRow r = Stored(row);
  if (r.colours) return r.colours[column];
  return r.runs[2 * RunAt(r.runs, r.run_count, static_cast<uint32_t>(column)) + 1];
}

void Picture::CopyColours(int32_t row, int32_t first, int32_t count, TColor* out) const {
  // Comes before Stored, so copying a row of width 0 never touches a chunk that does not exist.
  if (count <= 0) return;
  const StoredRow r = Stored(row);
  if (r.colours) {
    std::copy(r.colours + first, r.colours + first + count, out);
    return;
  }
  uint32_t x = static_cast<uint32_t>(first);
  const uint32_t end = x + static_cast<uint32_t>(count);
  // Only the first run is searched for; the rest follow in order. With runs ending before 10, 30
  // and 64, columns 5 to 14 take 5 colours from run 0 and 5 from run 1.
  for (size_t i = RunAt(r.runs, r.run_count, x); x < end; ++i) {
    const uint32_t stop = std::min(r.runs[2 * i], end);
    out = std::fill_n(out, stop - x, r.runs[2 * i + 1]);
    x = stop;
  }
}

PictureWriter::PictureWriter(int32_t width, int32_t height) {
  picture_.width_ = width;
  picture_.height_ = height;
  picture_.kind_ = PictureKind::Bitmap;
  if (width <= 0 || height <= 0) return;  // nothing to hold
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  rows_left_ = h;
  AllocatingOrOutOfMemory([&] {
    if (picture_.width_ < kMinRunsWidth) {
      // Plain colours, in one piece, every row at its place.
      if (h > SIZE_MAX / sizeof(TColor) / w) throw std::bad_alloc();
      picture_.chunks_.emplace_back();
      picture_.chunks_[0].resize(w * h);
      picture_.stored_words_ = w * h;
      // The resize above leaves the colours unset, so Take needs to know which rows were written.
      plain_written_.resize(h);
      return 0;
    }
    picture_.places_.resize(h);
    row_.resize(w);
    runs_.resize(w);  // 2 words a run; a row of more runs than w / 2 is kept plain
    return 0;
  });
}

// A narrow picture gives out the row's final place, a wide one the shared row_, which the next row
// overwrites.
TColor* PictureWriter::RowBuffer(int32_t y) {
  if (picture_.places_.empty())
    return picture_.chunks_[0].data() + static_cast<size_t>(y) * static_cast<size_t>(picture_.width_);
  return row_.data();
}

void PictureWriter::Put(int32_t y, const TColor* colours) {
  AllocatingOrOutOfMemory([&] {
    Store(y, colours);
    return 0;
  });
}

void PictureWriter::Store(int32_t y, const TColor* colours) {
  if (picture_.width_ <= 0 || picture_.height_ <= 0) return;
  const size_t w = static_cast<size_t>(picture_.width_);
  if (picture_.places_.empty()) {
    TColor* to = picture_.chunks_[0].data() + static_cast<size_t>(y) * w;
    // Colours written through RowBuffer are already in place.
    if (to != colours) std::copy(colours, colours + w, to);
    plain_written_[static_cast<size_t>(y)] = true;
    return;
  }
  Picture::RowPlace& place = picture_.places_[static_cast<size_t>(y)];
  // Runs while they take fewer words than the colours.
  const size_t max_runs = (w - 1) / 2;
  uint32_t* runs = runs_.data();
  size_t count = 0;
  for (size_t x = 0; x < w;) {
    const TColor c = colours[x];
    size_t e = x + 1;
    while (e < w && colours[e] == c) ++e;
    // Another run would no longer save anything. At width 64 max_runs is 31, or 62 words; a 32nd
    // would make 64, as many as the colours. The limit also keeps the writes inside runs_.
    if (count == max_runs) {
      count = 0;  // plain
      break;
    }
    runs[2 * count] = static_cast<uint32_t>(e);
    runs[2 * count + 1] = c;
    ++count;
    x = e;
  }
  // Counts a row only the first time it is stored, and before Allocate, which adds this row back
  // in.
  if (place.chunk == UINT32_MAX && rows_left_ > 0) --rows_left_;
  const size_t words = count ? 2 * count : w;
  Picture::RowPlace next;
  TColor* to = Allocate(words, next);
  next.runs = static_cast<uint32_t>(count);
  std::copy(count ? runs : colours, (count ? runs : colours) + words, to);
  // Set last, so that a failed allocation leaves the row's old place standing.
  place = next;
  picture_.stored_words_ += words;
}

TColor* PictureWriter::Allocate(size_t words, Picture::RowPlace& place) {
  auto& chunks = picture_.chunks_;
  // Leaves current_ alone, so smaller rows go on filling the shared chunk.
  if (words > kOwnChunkWords) {
    chunks.emplace_back();
    chunks.back().resize(words);
    place.chunk = static_cast<uint32_t>(chunks.size() - 1);
    place.offset = 0;
    return chunks.back().data();
  }
  if (current_ == UINT32_MAX || chunks[current_].size() - used_ < words) {
    // Room for this row and, at most, the plain colours of those still to come.
    const uint64_t rest = (rows_left_ + 1) * static_cast<uint64_t>(picture_.width_);
    // For 10 rows of width 100 the first chunk gets 1000 words, not 1 Mi.
    const size_t size = static_cast<size_t>(std::max<uint64_t>(words, std::min<uint64_t>(kChunkWords, rest)));
    chunks.emplace_back();
    chunks.back().resize(size);
    current_ = static_cast<uint32_t>(chunks.size() - 1);
    used_ = 0;
  }
  place.chunk = current_;
  // Fits 32 bits, as a shared chunk has at most kChunkWords words.
  place.offset = static_cast<uint32_t>(used_);
  used_ += words;
  return chunks[current_].data() + place.offset;
}

Picture PictureWriter::Take() {
  // Does nothing for a wide picture, whose plain_written_ is empty.
  for (size_t y = 0; y < plain_written_.size(); ++y) {
    if (plain_written_[y]) continue;
    const size_t w = static_cast<size_t>(picture_.width_);
    std::fill_n(picture_.chunks_[0].data() + y * w, w, TColor{0});
  }
  if (!picture_.places_.empty()) {
    for (size_t y = 0; y < picture_.places_.size(); ++y) {
      if (picture_.places_[y].chunk != UINT32_MAX) continue;
      std::fill(row_.begin(), row_.end(), TColor{0});
      // A black row is stored as a single run of 2 words.
      Put(static_cast<int32_t>(y), row_.data());
    }
  }
  // A member is not moved by a plain return, which would copy every chunk. The writer is used up
  // afterwards.
  return std::move(picture_);
}

}  // namespace image
