#include "image/load.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "image/bmp/decoder.h"
#include "image/gif/decoder.h"
#include "image/jpeg/decoder.h"
#include "image/png/decoder.h"
#include "platform/byteorder.h"
#include "platform/errors.h"
#include "platform/filenames.h"

namespace image {

namespace {

// The rows of a decoder into a picture. With `alpha`, a pixel less than half
// opaque becomes white and any other keeps its colour, as the converter
// takes transparency for background.
class PictureBuilder : public RowSink {
 public:
  explicit PictureBuilder(bool alpha = false) : alpha_(alpha) {}
  void Begin(int32_t width, int32_t height) override {
    // The decoder has checked width x height against the caller's limit, but
    // a limit above what this process can address must not wrap size_t.
    uint64_t count = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    if (count > SIZE_MAX / sizeof(TColor)) throw platform::EOutOfMemory();
    writer_.emplace(width, height);
    width_ = width;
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
  bool TakesAlpha() const override { return alpha_; }
  void AlphaRow(int32_t y, const TColor* pixels) override {
    Flush();
    TColor* row = writer_->RowBuffer(y);
    for (int32_t x = 0, w = width_; x < w; ++x) row[x] = (pixels[x] >> 24) < 128 ? RGB(255, 255, 255) : pixels[x] & 0xFFFFFF;
    writer_->Put(y, row);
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

  bool alpha_;
  std::optional<PictureWriter> writer_;
  int32_t width_ = 0;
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

namespace {

bool StartsWith(const uint8_t* p, size_t n, std::string_view s) {
  return n >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Where `s` first occurs at or after `from`; npos when not among the n bytes.
size_t Find(const uint8_t* p, size_t n, size_t from, std::string_view s) {
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  return text.find(s, from);
}

bool IsXmlSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.' || c >= 0x80;
}

// The end of a DOCTYPE that begins at `at`, past its internal subset in
// brackets and its quoted strings; npos when it does not end in the n bytes.
size_t DoctypeEnd(const uint8_t* p, size_t n, size_t at) {
  bool subset = false;
  for (size_t i = at; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(p + i + 1, c, n - i - 1);
      if (!close) return std::string_view::npos;
      i = static_cast<size_t>(static_cast<const uint8_t*>(close) - p);
    } else if (subset && c == '<' && StartsWith(p + i, n - i, "<!--")) {
      const size_t end = Find(p, n, i + 4, "-->");
      if (end == std::string_view::npos) return end;
      i = end + 2;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Whether the text's first element, after what may come before it, is an
// svg element (with or without a namespace prefix).
bool IsSvgText(const uint8_t* p, size_t n) {
  size_t i = StartsWith(p, n, "\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    while (i < n && IsXmlSpace(p[i])) ++i;
    if (i >= n || p[i] != '<') return false;
    size_t next = std::string_view::npos;
    if (StartsWith(p + i, n - i, "<?")) {
      next = Find(p, n, i + 2, "?>");
      if (next != std::string_view::npos) next += 2;
    } else if (StartsWith(p + i, n - i, "<!--")) {
      next = Find(p, n, i + 4, "-->");
      if (next != std::string_view::npos) next += 3;
    } else if (StartsWith(p + i, n - i, "<!DOCTYPE")) {
      next = DoctypeEnd(p, n, i + 9);
    } else {
      size_t end = i + 1;
      while (end < n && IsNameChar(p[end])) ++end;
      if (end >= n) return false;
      std::string_view name(reinterpret_cast<const char*>(p) + i + 1, end - i - 1);
      const size_t colon = name.rfind(':');
      if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
      return name == "svg" && (IsXmlSpace(p[end]) || p[end] == '>' || p[end] == '/');
    }
    if (next == std::string_view::npos) return false;
    i = next;
  }
}

}  // namespace

std::optional<PictureKind> KindFromContent(const uint8_t* head, size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, kPng, 8) == 0) return PictureKind::Png;
  // "BM", then at offset 14 the size of one of the headers a bitmap has
  // (core 12, info 40 and its versions up to 124, OS/2 2.x 16 to 64).
  if (size >= 18 && head[0] == 'B' && head[1] == 'M') {
    const uint32_t header = platform::Le32(head + 14);
    if (header >= 12 && header <= 124) return PictureKind::Bitmap;
  }
  // The start-of-image marker and the first byte of the next marker.
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureKind::Jpeg;
  if (StartsWith(head, size, "GIF87a") || StartsWith(head, size, "GIF89a")) return PictureKind::Gif;
  // gzip's signature and its one compression method, deflate.
  if (size >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 8) return PictureKind::Svg;
  if (IsSvgText(head, size)) return PictureKind::Svg;
  return std::nullopt;
}

namespace {
// The kinds read by their content whose names say them too, for a file whose
// first bytes show none: nothing for the others.
std::optional<PictureKind> DecodedKindOfName(const platform::UString& path) {
  const platform::UString e = platform::LowerAscii(ExtensionWithoutPoint(path));
  if (e == u"png") return PictureKind::Png;
  if (e == u"jpg" || e == u"jpeg") return PictureKind::Jpeg;
  if (e == u"gif") return PictureKind::Gif;
  if (e == u"svg" || e == u"svgz") return PictureKind::Svg;
  return std::nullopt;
}
}  // namespace

PictureFile::PictureFile(const platform::UString& path) : source_(path), head_(kKindHeadBytes) {
  head_.resize(platform::ReadUpTo(source_, head_.data(), head_.size()));
  if (const std::optional<PictureKind> kind = KindFromContent(head_.data(), head_.size())) {
    kind_ = *kind;
    return;
  }
  const std::optional<PictureKind> named = DecodedKindOfName(path);
  kind_ = named ? *named : KindForPath(path);
}

namespace {
void DecodeKind(PictureKind kind, platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  switch (kind) {
    case PictureKind::Bitmap: return bmp::Decode(source, sink, max_pixels);
    case PictureKind::Png: return png::Decode(source, sink, max_pixels);
    case PictureKind::Jpeg: return jpeg::Decode(source, sink, max_pixels);
    case PictureKind::Gif: return gif::Decode(source, sink, max_pixels);
    default: throw std::logic_error("PictureFile::Decode of a kind that is not decoded");
  }
}
}  // namespace

namespace {
// The most a bitmap's file can hold, from its header where the first bytes
// give one: the pixel data's offset and four bytes a pixel (RLE's worst
// too), the pixels at most `max_pixels`; and a MiB beside.
uint64_t BitmapBytesAtMost(const std::vector<uint8_t>& head, uint64_t max_pixels) {
  uint64_t pixels = max_pixels, offset = 0;
  if (head.size() >= 26) {
    offset = platform::Le32(head.data() + 10);
    const uint32_t info = platform::Le32(head.data() + 14);
    int64_t w = 0, h = 0;
    if (info == 12) {  // the OS/2 core header: sides of 16 bits
      w = platform::Le16(head.data() + 18), h = platform::Le16(head.data() + 20);
    } else {
      w = static_cast<int32_t>(platform::Le32(head.data() + 18));
      h = static_cast<int32_t>(platform::Le32(head.data() + 22));
    }
    const uint64_t claimed = static_cast<uint64_t>(w < 0 ? -w : w) * static_cast<uint64_t>(h < 0 ? -h : h);
    if (claimed > 0) pixels = std::min(pixels, claimed);
  }
  return std::min(offset, uint64_t{1} << 32) + 4 * pixels + (uint64_t{1} << 20);
}
}  // namespace

void PictureFile::Decode(RowSink& sink, uint64_t max_pixels) {
  platform::ReplaySource source(head_.data(), head_.size(), source_);
  // The bitmap decoder checks every size against the file's before it
  // allocates: a pipe is taken in to its end first, up to the most the
  // bitmap its header describes can take.
  if (kind_ == PictureKind::Bitmap && !source_.ReadToEnd(BitmapBytesAtMost(head_, max_pixels)))
    throw platform::EInvalidGraphic::Bitmap("the pipe gives more than the bitmap its header describes holds");
  DecodeKind(kind_, source, sink, max_pixels);
}

svg::Document PictureFile::ReadSvg() {
  // The reader takes a file whole, by its size: a pipe is taken in first.
  if (!source_.ReadToEnd(svg::kMaxFileBytes))
    throw platform::Exception(platform::U("SVG image is too large: a pipe that gives more than the " +
                                          std::to_string(svg::kMaxFileBytes >> 20) + " MiB this program reads"));
  platform::ReplaySource source(head_.data(), head_.size(), source_);
  return svg::Document(source);
}

Picture DecodeBitmap(platform::ByteSource& source, uint64_t max_pixels) {
  PictureBuilder builder;
  bmp::Decode(source, builder, max_pixels);
  return builder.Take();
}

Picture LoadPictureFromFile(const platform::UString& path, uint64_t max_pixels) {
  // The names that the platform's own kinds leave free are read by their
  // content, as the converter reads them; content of a kind that is not
  // decoded, as the name says, so that its reader tells why it fails.
  const std::optional<PictureKind> named = DecodedKindOfName(path);
  if (named && *named != PictureKind::Svg) {  // the window draws no SVG
    PictureFile file(path);
    const PictureKind kind = file.Decodable() ? file.Kind() : *named;
    PictureBuilder builder(kind != PictureKind::Bitmap);
    if (file.Decodable()) {
      file.Decode(builder, max_pixels);
    } else {
      platform::FileSource source(path);
      DecodeKind(kind, source, builder, max_pixels);
    }
    return builder.Take();
  }
  const PictureKind kind = KindForPath(path);
  if (kind == PictureKind::Bitmap) {
    platform::FileSource source(path);
    return DecodeBitmap(source, max_pixels);
  }
  return CheckOtherKind(kind, path);
}

}  // namespace image
