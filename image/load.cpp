#include "image/load.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "image/bmp/decoder.h"
#include "platform/byteorder.h"
#include "platform/errors.h"
#include "platform/filenames.h"

namespace image {

namespace {

// The rows of a decoder into a picture.
class PictureBuilder : public RowSink {
 public:
  void Begin(int32_t width, int32_t height) override {
    // The decoder has checked width x height against the caller's limit, but
    // a limit above what this process can address must not wrap size_t.
    uint64_t count = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    if (count > SIZE_MAX / sizeof(TColor)) throw platform::EOutOfMemory();
    writer_.emplace(width, height);
  }
  void Row(int32_t y, const TColor* pixels) override {
    Flush();
    writer_->Put(y, pixels);
  }
  // The decoder fills one row buffer in place; each row is kept when the
  // next one is asked for, or the picture taken.
  TColor* ColourRow(int32_t y) override {
    Flush();
    pending_ = y;
    return writer_->RowBuffer(y);
  }
  Picture Take() {
    Flush();
    return writer_->Take();
  }

 private:
  void Flush() {
    if (pending_ < 0) return;
    const int32_t y = pending_;
    pending_ = -1;
    writer_->Put(y, writer_->RowBuffer(y));
  }

  std::optional<PictureWriter> writer_;
  int32_t pending_ = -1;
};

// The extension of a path without its point ("" when it has none).
platform::UString ExtensionWithoutPoint(const platform::UString& path) {
  platform::UString ext = platform::ExtractFileExt(path);
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

// A picture of a kind this program does not read into pixels, once its
// header shows that the file is of that kind.
Picture CheckOtherKind(PictureKind kind, const platform::UString& path) {
  platform::InputFile file(path);
  uint8_t head[64] = {};
  size_t n = file.Read(head, sizeof head);
  auto le16 = [&](size_t o) { return platform::Le16(head + o); };
  auto le32 = [&](size_t o) { return platform::Le32(head + o); };
  const platform::UString e = platform::LowerAscii(ExtensionWithoutPoint(path));
  if (e == u"wmf") {
    bool placeable = n >= 22 && le32(0) == 0x9AC6CDD7u;
    bool plain = n >= 18 && (le16(0) == 1 || le16(0) == 2) && le16(2) == 9;
    if (!placeable && !plain) throw platform::EInvalidGraphic(u"Metafile is not valid");
    return Picture::OtherKind(kind, 0, 0);
  }
  if (e == u"emf") {
    if (n < 44 || le32(0) != 1 || le32(40) != 0x464D4520u) throw platform::EInvalidGraphic(u"Metafile is not valid");
    return Picture::OtherKind(kind, 0, 0);
  }
  if (e == u"ico") {
    if (n < 22 || le16(0) != 0 || le16(2) != 1 || le16(4) == 0) throw platform::EInvalidGraphic(u"Icon image is not valid");
    int32_t w = head[6] ? head[6] : 256;
    int32_t h = head[7] ? head[7] : 256;
    return Picture::OtherKind(kind, w, h);
  }
  // TIFF: "II*\0" or "MM\0*".
  bool tiff = n >= 8 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
  if (!tiff) throw platform::EInvalidGraphic(u"TIFF image is not valid");
  return Picture::OtherKind(kind, 0, 0);
}

}  // namespace

PictureKind KindForExtension(const platform::UString& extension) {
  platform::UString e = platform::LowerAscii(extension);
  if (e == u"bmp") return PictureKind::Bitmap;
  if (e == u"wmf" || e == u"emf") return PictureKind::Metafile;
  if (e == u"ico") return PictureKind::Icon;
  if (e == u"tif" || e == u"tiff") return PictureKind::Tiff;
  throw platform::EInvalidGraphicFormat(extension);
}

PictureKind KindForPath(const platform::UString& path) { return KindForExtension(ExtensionWithoutPoint(path)); }

std::optional<PictureKind> KindFromContent(const uint8_t* head, size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, kPng, 8) == 0) return PictureKind::Png;
  // "BM", then at offset 14 the size of one of the headers a bitmap has
  // (core 12, info 40 and its versions up to 124, OS/2 2.x 16 to 64).
  if (size >= 18 && head[0] == 'B' && head[1] == 'M') {
    const uint32_t header = platform::Le32(head + 14);
    if (header >= 12 && header <= 124) return PictureKind::Bitmap;
  }
  return std::nullopt;
}

PictureFile::PictureFile(const platform::UString& path) : source_(path), head_(kKindHeadBytes) {
  head_.resize(platform::ReadUpTo(source_, head_.data(), head_.size()));
  const std::optional<PictureKind> kind = KindFromContent(head_.data(), head_.size());
  // PNG is known by its name too, so that a damaged one gets the PNG
  // reader's message.
  if (kind)
    kind_ = *kind;
  else
    kind_ = platform::LowerAscii(ExtensionWithoutPoint(path)) == u"png" ? PictureKind::Png : KindForPath(path);
}

void PictureFile::Decode(RowSink& sink, uint64_t max_pixels) {
  platform::ReplaySource source(head_.data(), head_.size(), source_);
  switch (kind_) {
    case PictureKind::Bitmap: return bmp::Decode(source, sink, max_pixels);
    case PictureKind::Png: return DecodePng(source, sink, max_pixels);
    default: throw std::logic_error("PictureFile::Decode of a kind that is not decoded");
  }
}

Picture DecodeBitmap(platform::ByteSource& source, uint64_t max_pixels) {
  PictureBuilder builder;
  bmp::Decode(source, builder, max_pixels);
  return builder.Take();
}

Picture LoadPictureFromFile(const platform::UString& path, uint64_t max_pixels) {
  const PictureKind kind = KindForPath(path);
  if (kind == PictureKind::Bitmap) {
    platform::FileSource source(path);
    return DecodeBitmap(source, max_pixels);
  }
  return CheckOtherKind(kind, path);
}

}  // namespace image
