// The picture as the program holds it: its size and the colour of each pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace image {

// Bits 0-7 red, 8-15 green, 16-23 blue; bits 24-31 are not part of the colour.
using TColor = uint32_t;

// The name in parentheses: windows.h has an RGB macro.
constexpr TColor(RGB)(unsigned r, unsigned g, unsigned b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The most pixels a picture may have in the window program: it holds at most
// 4 bytes a pixel (rows of many colours; rows of long runs of one colour take
// less), and 64 Mi pixels (256 MiB, room for 8000 x 8000) leave the rest of
// a 32-bit process's 2 GiB for the output and the system.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;

// The most pixels the command-line converter reads: it holds 1 bit a pixel
// (256 MiB at the limit).
constexpr uint64_t kMaxMaskPixels = uint64_t{1} << 31;

// The longest side any picture may have (a row buffer holds one row of
// 4-byte colours).
constexpr int32_t kMaxPictureSide = int32_t{1} << 24;

// The one check of a picture's size against the limits, made by every
// decoder from its header and by whatever makes a picture of a new size,
// before anything of that size is allocated: each side at most
// kMaxPictureSide, width x height at most max_pixels. Sides below 1 are for
// the caller's format to refuse. Raises EPictureTooLarge, naming the picture
// as `what` ("Bitmap image", "PNG image", ...).
void CheckPictureSize(int64_t width, int64_t height, uint64_t max_pixels, const char* what = "Bitmap image");

// The kinds of picture files. A picture decoded into pixels is a bitmap,
// whatever kind of file it came from (Picture::Kind); the others are known
// by their header only.
enum class PictureKind {
  None,      // no picture loaded
  Bitmap,    // a Windows bitmap (.bmp)
  Png,       // .png
  Jpeg,      // .jpg, .jpeg
  Gif,       // .gif
  Svg,       // .svg, .svgz
  Metafile,  // .wmf, .emf
  Icon,      // .ico
  Tiff,      // .tif, .tiff
};

// Leaves the colours it makes room for unset, for a writer that sets them
// all: a picture of many megapixels is not written twice.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ColourBuffer = std::vector<TColor, UninitializedAllocator<TColor>>;

class PictureWriter;

// A bitmap holds each row in whichever form is smaller: its colours, or runs
// of one colour (two words a run: the column the run ends before, then its
// colour), so large areas of one colour take little memory and no picture
// more than its colours plus a few percent: 12 bytes a row of bookkeeping,
// and the unused ends of the 4 MiB chunks the rows are kept in. Pictures
// narrower than kMinRunsWidth hold plain colours only, in one piece, where
// the bookkeeping of a row would outweigh what runs save.
constexpr int32_t kMinRunsWidth = 64;

class Picture {
 public:
  Picture() = default;  // no picture: width and height 0
  // A bitmap of width x height colours, row 0 first.
  Picture(int32_t width, int32_t height, std::vector<TColor> pixels);
  Picture(int32_t width, int32_t height, ColourBuffer pixels);
  // A picture of another kind, which this program does not read into pixels.
  static Picture OtherKind(PictureKind kind, int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  PictureKind Kind() const { return kind_; }
  bool IsBitmap() const { return kind_ == PictureKind::Bitmap; }
  bool IsEmptyBitmap() const { return !IsBitmap() || width_ == 0 || height_ == 0; }

  // Row `row` as held: `colours` (Width() of them) for a plain row, else
  // `runs` (run_count of them, left to right, 2 words each: the column the
  // run ends before, its colour; the last ends at Width()).
  struct StoredRow {
    const TColor* colours = nullptr;
    const uint32_t* runs = nullptr;
    size_t run_count = 0;
  };
  // Only for rows inside a bitmap (as Pixel and the copies below).
  StoredRow Stored(int32_t row) const;

  TColor Pixel(int32_t column, int32_t row) const;
  // The Width() colours of a row into `out`.
  void CopyRow(int32_t row, TColor* out) const { CopyColours(row, 0, width_, out); }
  // `count` colours of a row from column `first` on into `out`.
  void CopyColours(int32_t row, int32_t first, int32_t count, TColor* out) const;

  // The words the rows take, their colours and runs, without the bookkeeping.
  size_t StoredWords() const { return stored_words_; }

  // Turns a picture of another kind into an empty bitmap.
  void MakeBitmap();

 private:
  friend class PictureWriter;
  struct RowPlace {
    uint32_t chunk = UINT32_MAX;  // UINT32_MAX: not written yet
    uint32_t offset = 0;          // in words, in that chunk
    uint32_t runs = 0;            // 0: plain colours
  };

  int32_t width_ = 0;
  int32_t height_ = 0;
  PictureKind kind_ = PictureKind::None;
  // Plain pictures: one chunk of width x height colours, no places. Others:
  // the rows where they were written, each wholly inside one chunk.
  std::vector<ColourBuffer> chunks_;
  std::vector<RowPlace> places_;
  size_t stored_words_ = 0;
};

// Makes a bitmap row by row: each row 0 <= y < height once, in any order;
// rows never written are black. Raises EOutOfMemory when memory runs out.
class PictureWriter {
 public:
  PictureWriter(int32_t width, int32_t height);
  // Room for the colours of row y, for Put(y, RowBuffer(y)); valid until the
  // next call.
  TColor* RowBuffer(int32_t y);
  // Keeps row y's width colours (which may lie in RowBuffer(y)).
  void Put(int32_t y, const TColor* colours);
  Picture Take();

 private:
  TColor* Allocate(size_t words, Picture::RowPlace& place);
  void Store(int32_t y, const TColor* colours);

  Picture picture_;
  ColourBuffer row_;   // one row of colours
  ColourBuffer runs_;  // one row's runs while they are counted
  std::vector<bool> plain_written_;  // of a plain picture, the rows written
  uint64_t rows_left_ = 0;
  uint32_t current_ = UINT32_MAX;  // the chunk rows go on filling
  size_t used_ = 0;                // words of it in use
};

}  // namespace image
