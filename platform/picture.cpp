/*
 * Turns a picture file into a Picture, taking the kind from the extension and then testing the
 * content against it. A bitmap's bytes go from FileSource through bmp::Decode into PictureBuilder,
 * whose buffer Take moves into the result. The other kinds give a Picture without pixels, and only
 * an icon gets a size. Whatever fails leaves as an exception, so no half-read picture is returned.
 */
#include "platform/picture.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/files.h"

namespace platform {

Picture::Picture(int32_t width, int32_t height, std::vector<TColor> pixels)
    : width_(width), height_(height), kind_(PictureKind::Bitmap), pixels_(pixels.begin(), pixels.end()) {}

Picture::Picture(int32_t width, int32_t height, ColourBuffer pixels)
    : width_(width), height_(height), kind_(PictureKind::Bitmap), pixels_(std::move(pixels)) {}

Picture Picture::OtherKind(PictureKind kind, int32_t width, int32_t height) {
  Picture p;
  p.kind_ = kind;
  p.width_ = width;
  p.height_ = height;
  return p;
}

// A bitmap keeps its pixels; any other kind is replaced by an empty 0 x 0 bitmap.
void Picture::MakeBitmap() {
  if (kind_ == PictureKind::Bitmap) return;
  *this = Picture(0, 0, ColourBuffer());
}

namespace {
// Changes A to Z only, so the result does not depend on the locale.
UString Lower(UString s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

class FileSource : public bmp::ByteSource {
 public:
  explicit FileSource(const UString& path) : file_(path) {}
  uint64_t Size() const override { return file_.Size(); }
  size_t Read(void* buffer, size_t n) override { return file_.Read(buffer, n); }

 private:
  InputFile file_;
};

class PictureBuilder : public RowSink {
 public:
  // Must run before Row, ColourRow and Take, which rely on the width and the buffer set here.
  void Begin(int32_t width, int32_t height) override {
    // The decoder has checked width x height against the caller's limit, but
    // a limit above what this process can address must not wrap size_t.
    uint64_t count = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    // Dividing the limit, instead of multiplying the count, keeps the test itself from
    // overflowing.
    if (count > SIZE_MAX / sizeof(TColor)) throw EOutOfMemory();
    try {
      // Every row arrives before the picture is taken, so the colours need no
      // value of their own first.
      pixels_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::length_error&) {
      throw EOutOfMemory();
    }
    width_ = width;
    height_ = height;
  }
  void Row(int32_t y, const TColor* pixels) override {
    std::copy(pixels, pixels + width_, pixels_.begin() + static_cast<ptrdiff_t>(y) * width_);
  }
  // Row y starts y * width_ colours in: at width 100, row 2 starts at 200. The factors are widened
  // first, so that a large picture does not overflow 32 bits.
  TColor* ColourRow(int32_t y) override { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  // Gives the buffer away, so it is called once, after the last row.
  Picture Take() { return Picture(width_, height_, std::move(pixels_)); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  ColourBuffer pixels_;
};

// Without its dot, as KindForExtension compares it; a path with no extension gives "", which is
// refused there.
UString ExtensionOf(const UString& path) {
  UString ext = ExtractFileExt(path);
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}
}  // namespace

PictureKind KindForExtension(const UString& extension) {
  UString e = Lower(extension);
  if (e == u"bmp") return PictureKind::Bitmap;
  if (e == u"wmf" || e == u"emf") return PictureKind::Metafile;
  if (e == u"ico") return PictureKind::Icon;
  if (e == u"tif" || e == u"tiff") return PictureKind::Tiff;
  // Carries the extension as the caller spelled it, not the lowered copy.
  throw EInvalidGraphicFormat(extension);
}

void DecodeBitmapFile(const UString& path, RowSink& sink, uint64_t max_pixels) {
  FileSource source(path);
  bmp::Decode(source, sink, max_pixels);
}

Picture LoadPictureFromFile(const UString& path, uint64_t max_pixels) {
  const UString extension = ExtensionOf(path);
  PictureKind kind = KindForExtension(extension);
  if (kind == PictureKind::Bitmap) {
    PictureBuilder builder;
    DecodeBitmapFile(path, builder, max_pixels);
    return builder.Take();
  }
  // Other kinds are recognised by their header, not read into pixels.
  InputFile file(path);
  // A short file leaves zeros after its n bytes; the tests of n below keep those from passing as
  // header fields.
  uint8_t head[64] = {};
  size_t n = file.Read(head, sizeof head);
  // Low byte first: D7 CD C6 9A reads as 0x9AC6CDD7. The 32-bit unsigned result lets le32 shift
  // the upper half without reaching a sign bit.
  auto le16 = [&](size_t o) { return static_cast<uint32_t>(head[o] | (head[o + 1] << 8)); };
  auto le32 = [&](size_t o) { return le16(o) | (le16(o + 2) << 16); };
  const UString e = Lower(extension);
  if (e == u"wmf") {
    bool placeable = n >= 22 && le32(0) == 0x9AC6CDD7u;
    bool plain = n >= 18 && (le16(0) == 1 || le16(0) == 2) && le16(2) == 9;
    if (!placeable && !plain) throw EInvalidGraphic(u"Metafile is not valid");
    return Picture::OtherKind(kind, 0, 0);
  }
  if (e == u"emf") {
    if (n < 44 || le32(0) != 1 || le32(40) != 0x464D4520u) throw EInvalidGraphic(u"Metafile is not valid");
    return Picture::OtherKind(kind, 0, 0);
  }
  if (e == u"ico") {
    if (n < 22 || le16(0) != 0 || le16(2) != 1 || le16(4) == 0) throw EInvalidGraphic(u"Icon image is not valid");
    // The size is that of the icon's first image. One byte cannot hold 256, so 0 stands for it:
    // bytes 48 and 0 give 48 x 256.
    int32_t w = head[6] ? head[6] : 256;
    int32_t h = head[7] ? head[7] : 256;
    return Picture::OtherKind(kind, w, h);
  }
  // TIFF: "II*\0" or "MM\0*".
  bool tiff = n >= 8 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
  if (!tiff) throw EInvalidGraphic(u"TIFF image is not valid");
  return Picture::OtherKind(kind, 0, 0);
}

}  // namespace platform
