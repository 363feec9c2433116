// JPEG through the Windows Imaging Component (image/wic.h). The file's
// segments are read here first, up to its end-of-image marker and no
// further: the size of its frame, to be checked before the system's codec
// decodes anything, its scans, counted as the other build counts them, its
// JFIF resolution and EXIF orientation. The codec then decodes the file as
// far as that marker; the picture is turned upright, and CMYK made RGB, by
// the rules both builds share.
#include "image/wic.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "image/jpeg/decoder.h"
#include "image/jpeg/exif.h"
#include "image/orientation.h"
#include "image/rowkernels.h"
#include "platform/byteorder.h"
#include "platform/errors.h"

namespace image::jpeg {

namespace {

constexpr char kEndsEarly[] = "the file ends inside the image data";
constexpr size_t kPieceBytes = size_t{64} << 10;
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDri = 0xDD, kApp0 = 0xE0;

// What the segments before the image data say.
struct Segments {
  std::vector<uint8_t> file;  // up to the end-of-image marker
  uint32_t width = 0, height = 0;
  unsigned components = 0;
  uint32_t x_per_metre = 0, y_per_metre = 0;
};

bool IsFrameHeader(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// Markers that stand alone, without a length: restarts and TEM.
bool StandsAlone(uint8_t m) { return (m >= 0xD0 && m <= 0xD7) || m == 0x01; }
using platform::Be16;

class SegmentReader {
 public:
  explicit SegmentReader(platform::ByteSource& source) : source_(source) {}

  Segments Read() {
    std::vector<uint8_t>& f = s_.file;
    if (!Need(2) || f[0] != 0xFF || f[1] != kSoi) Fail("not a JPEG file");
    size_t at = 2;
    int scans = 0;
    for (;;) {
      // Bytes before a marker are skipped, as libjpeg skips them; fill bytes too.
      if (!Need(at + 2)) Fail(kEndsEarly);
      if (f[at] != 0xFF || f[at + 1] == 0xFF) {
        ++at;
        continue;
      }
      const uint8_t marker = f[at + 1];
      at += 2;
      if (marker == kEoi) break;
      if (StandsAlone(marker) || marker == kSoi) continue;
      if (!Need(at + 2)) Fail(kEndsEarly);
      const size_t length = Be16(f.data() + at);
      if (length < 2) Fail("damaged segment length");
      if (!Need(at + length)) Fail(kEndsEarly);
      const uint8_t* body = f.data() + at + 2;
      const size_t n = length - 2;
      if (IsFrameHeader(marker) && s_.components == 0 && n >= 6) {
        s_.height = Be16(body + 1);
        s_.width = Be16(body + 3);
        s_.components = body[5];
      }
      // libjpeg's JFIF block: "JFIF\0", the version, the unit and the densities.
      if (marker == kApp0 && scans == 0 && n >= 14 && std::memcmp(body, "JFIF\0", 5) == 0) {
        s_.x_per_metre = PixelsPerMetre(body[7], Be16(body + 8));
        s_.y_per_metre = PixelsPerMetre(body[7], Be16(body + 10));
      }
      if (marker == kDri && n >= 2) restart_interval_ = Be16(body);
      at += length;
      if (marker == kSos) {
        if (s_.components == 0) Fail("image data before the frame header");
        if (++scans > kMaxScans) Fail(kTooManyScans);
        at = EndOfScan(at);
      }
    }
    f.resize(at);
    if (s_.components == 0) Fail("the file holds no image");
    return std::move(s_);
  }

 private:
  // Whether the file has its first `end` bytes in memory, read as needed.
  bool Need(size_t end) {
    std::vector<uint8_t>& f = s_.file;
    while (f.size() < end) {
      const size_t at = f.size();
      f.resize(at + std::max(kPieceBytes, end - at));
      const size_t got = platform::ReadUpTo(source_, f.data() + at, f.size() - at);
      f.resize(at + got);
      if (got == 0) return false;
    }
    return true;
  }

  // The marker after the entropy-coded data that starts at `at`: a 0xFF
  // that is followed neither by 0 (a stuffed byte) nor by a restart. The
  // restarts come in their order (0 to 7 and round again), and only where a
  // restart interval is set: any other makes libjpeg resynchronise, which
  // the other build refuses.
  size_t EndOfScan(size_t at) {
    std::vector<uint8_t>& f = s_.file;
    unsigned restart = 0;
    for (;;) {
      if (!Need(at + 2)) Fail(kEndsEarly);
      const uint8_t* p = static_cast<const uint8_t*>(std::memchr(f.data() + at, 0xFF, f.size() - at - 1));
      if (!p) {
        at = f.size() - 1;
        continue;
      }
      at = static_cast<size_t>(p - f.data());
      const uint8_t next = f[at + 1];
      if (next == 0xFF) {  // a fill byte before a marker
        ++at;
        continue;
      }
      if (next != 0 && !(next >= 0xD0 && next <= 0xD7)) return at;
      if (next != 0) {
        if (restart_interval_ == 0 || next != 0xD0 + restart) Fail("damaged image data");
        restart = (restart + 1) % 8;
      }
      at += 2;
    }
  }

  platform::ByteSource& source_;
  Segments s_;
  unsigned restart_interval_ = 0;  // of the last DRI segment
};

void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  const Segments s = SegmentReader(source).Read();
  if (s.width == 0 || s.height == 0) Fail("width or height zero or too large");
  CheckPictureSize(s.width, s.height, max_pixels, "JPEG image");
  const bool cmyk = s.components == 4;
  wic::CheckFrameBytes(s.width, s.height, cmyk ? 32 : s.components == 1 ? 8 : 24, "JPEG image",
                       "save it with fewer pixels");

  wic::Frame frame(s.file.data(), s.file.size(), GUID_ContainerFormatJpeg, Fail);
  frame.ExpectSize(s.width, s.height);
  // The codec's CMYK is the inks themselves: it undoes an Adobe file's
  // inversion. Everything else comes through the converter as RGB.
  const bool inks = frame.Is(GUID_WICPixelFormat32bppCMYK);
  if (!inks) frame.ConvertTo(GUID_WICPixelFormat32bppRGBA);

  OrientingSink upright(sink, JpegOrientation(s.file.data(), s.file.size()), "JPEG image");
  if (s.x_per_metre && s.y_per_metre) upright.Resolution(s.x_per_metre, s.y_per_metre);
  upright.Begin(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
  const std::optional<DarkRule> dark = upright.DarkRowRule();
  std::vector<TColor> colours(s.width);
  std::vector<uint8_t> samples(size_t{s.width} * 4);
  for (int32_t y = 0; y < static_cast<int32_t>(s.height); ++y) {
    TColor* target = dark ? nullptr : upright.ColourRow(y);
    TColor* row = target ? target : colours.data();
    frame.CopyRow(y, samples.size(), samples.data());
    const uint8_t* p = samples.data();
    for (uint32_t x = 0; x < s.width; ++x, p += 4)
      row[x] = inks ? CmykToRgb(p[0], p[1], p[2], p[3]) : RGB(p[0], p[1], p[2]);
    if (dark)
      DarkBitsOfColours(row, s.width, *dark, upright.DarkRow(y));
    else if (!target)
      upright.Row(y, row);
  }
}

}  // namespace

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  wic::WithOutOfMemory([&] { DecodeWithSystem(source, sink, max_pixels); });
}

}  // namespace image::jpeg
