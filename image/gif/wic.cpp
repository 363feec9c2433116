// GIF through the Windows Imaging Component (image/wic.h). The records up to
// the first frame's image data are read here, as giflib reads them in the
// other build; the system's codec is then given the file up to the end of
// that frame, so that it decodes no later frame, and hands over the frame's
// colour indices, which are coloured here by the same rules.
#include "image/wic.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image/gif/decoder.h"
#include "platform/byteorder.h"
#include "platform/errors.h"

namespace image::gif {

namespace {

constexpr char kEndsEarly[] = "the file ends inside the image data";
constexpr char kEndsInHeader[] = "the file ends inside its header";
constexpr size_t kPieceBytes = size_t{64} << 10;
constexpr uint8_t kImage = 0x2C, kExtension = 0x21, kTrailer = 0x3B, kGraphicControl = 0xF9;

// The file read from its start, every byte kept for the codec, in pieces
// of 64 KiB (a frame's data comes in blocks of at most 255 bytes).
class Records {
 public:
  explicit Records(platform::ByteSource& source) : source_(source) {}

  // The next `n` bytes, valid until the next call.
  const uint8_t* Take(size_t n, const char* short_reason = kEndsEarly) {
    while (file_.size() - at_ < n) {
      const size_t had = file_.size();
      file_.resize(had + std::max(kPieceBytes, n));
      const size_t got = platform::ReadUpTo(source_, file_.data() + had, file_.size() - had);
      file_.resize(had + got);
      if (got == 0) Fail(short_reason);
    }
    at_ += n;
    return file_.data() + at_ - n;
  }
  uint8_t Byte() { return *Take(1); }
  // A colour table of 2^(bits + 1) entries, into `table`.
  void Table(unsigned bits, TColor (&table)[256], const char* short_reason = kEndsEarly) {
    const int count = 1 << (bits + 1);
    ColourTable(Take(3 * static_cast<size_t>(count), short_reason), count, table);
  }
  // Sub-blocks up to the empty one that ends them; `first` gets the first
  // one's bytes where given.
  void Blocks(std::vector<uint8_t>* first = nullptr) {
    for (bool at_first = true;; at_first = false) {
      const uint8_t n = Byte();
      if (n == 0) return;
      const uint8_t* data = Take(n);
      if (at_first && first) first->assign(data, data + n);
    }
  }
  // The bytes taken so far; those read beyond them are dropped.
  std::vector<uint8_t>& File() {
    file_.resize(at_);
    return file_;
  }

 private:
  platform::ByteSource& source_;
  std::vector<uint8_t> file_;
  size_t at_ = 0;
};

void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  Records r(source);
  // giflib looks at "GIF" only, not at the version after it.
  if (std::memcmp(r.Take(6, kEndsInHeader), "GIF", 3) != 0) Fail("not a GIF file");
  FirstFrame f;
  const uint8_t* screen = r.Take(7, kEndsInHeader);
  f.screen_width = static_cast<int32_t>(platform::Le16(screen));
  f.screen_height = static_cast<int32_t>(platform::Le16(screen + 2));
  const uint8_t packed = screen[4];
  f.background = screen[5];
  if (packed & 0x80) r.Table(packed & 7u, f.screen, kEndsInHeader);
  else ColourTable(nullptr, 0, f.screen);
  // The records before the first frame; the last graphic control block counts.
  for (;;) {
    const uint8_t record = r.Byte();
    if (record == kImage) break;
    if (record == kTrailer) Fail("the file holds no image");
    if (record != kExtension) Fail("a record of unknown type");
    const uint8_t label = r.Byte();
    std::vector<uint8_t> first;
    r.Blocks(&first);
    if (label == kGraphicControl && first.size() == 4) f.transparent = first[0] & 1 ? first[3] : -1;
  }
  const uint8_t* image = r.Take(9);
  f.left = static_cast<int32_t>(platform::Le16(image));
  f.top = static_cast<int32_t>(platform::Le16(image + 2));
  f.width = static_cast<int32_t>(platform::Le16(image + 4));
  f.height = static_cast<int32_t>(platform::Le16(image + 6));
  const uint8_t local = image[8];
  f.interlaced = (local & 0x40) != 0;
  if (local & 0x80) r.Table(local & 7u, f.palette);
  else std::copy(std::begin(f.screen), std::end(f.screen), f.palette);
  ScreenWriter writer(sink, f, max_pixels);
  wic::CheckFrameBytes(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height), 8, "GIF image",
                       "save it with fewer pixels");
  r.Byte();  // the LZW code size
  r.Blocks();
  std::vector<uint8_t>& file = r.File();
  file.push_back(kTrailer);

  wic::Frame frame(file.data(), file.size(), GUID_ContainerFormatGif, Fail);
  frame.ExpectSize(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height));
  if (!frame.Is(GUID_WICPixelFormat8bppIndexed)) Fail("the system's decoder reads another pixel format");
  writer.Begin();
  std::vector<uint8_t> indices(static_cast<size_t>(f.width));
  for (int32_t y = 0; y < f.height; ++y) {
    frame.CopyRow(y, indices.size(), indices.data());
    writer.FrameRow(indices.data());
  }
  writer.Finish();
}

}  // namespace

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  wic::WithOutOfMemory([&] { DecodeWithSystem(source, sink, max_pixels); });
}

}  // namespace image::gif
