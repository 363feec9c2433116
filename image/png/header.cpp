// What both PNG decoders share: the header check that comes before them.
#include "image/png/decoder.h"

#include <cstring>
#include <new>

#include "platform/errors.h"

namespace image::png {

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"PNG image is not valid", reason); }

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  try {
    DecodeWithSystem(source, sink, max_pixels);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

namespace {
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kHeaderChunkBytes = 13;

// Unknown colour types are refused here. ReadHead relies on that before it calls Channels, which
// would count them as one channel.
bool DepthFits(unsigned colour_type, unsigned depth) {
  switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
  }
  return false;
}
// Adam7: where each pass starts and how far apart its pixels lie.
constexpr unsigned kPassColumn[7] = {0, 4, 0, 2, 0, 1, 0}, kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr unsigned kPassRow[7] = {0, 0, 4, 0, 2, 0, 1}, kPassRowStep[7] = {8, 8, 8, 4, 4, 2, 2};

// Grey and palette pictures have one sample a pixel, the palette index counting as one.
unsigned Channels(unsigned colour_type) {
  return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}
}  // namespace

StoredData StoredRows(const Header& h) {
  const uint64_t bits = uint64_t{Channels(h.colour_type)} * h.bit_depth;
  const uint64_t width = static_cast<uint32_t>(h.width), height = static_cast<uint32_t>(h.height);
  StoredData d;
  auto add = [&](uint64_t columns, uint64_t rows) {
    // An empty pass has no filter bytes either. Counting its rows would keep Input::rows_left
    // above 0 after the last real row, and the kTailBytes limit would never take hold.
    if (columns == 0 || rows == 0) return;
    d.rows += rows;
    // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes, 3 with the filter byte.
    d.bytes += rows * (1 + (columns * bits + 7) / 8);
  };
  if (!h.interlaced) {
    add(width, height);
    return d;
  }
  for (int p = 0; p < 7; ++p) {
    // Rounds up. Pass 1 starts at column 4 with step 8, so width 5 gives (5 - 4 + 7) / 8 = 1
    // column and width 4 none. Without the comparison the unsigned subtraction would wrap.
    const uint64_t columns = width > kPassColumn[p] ? (width - kPassColumn[p] + kPassColumnStep[p] - 1) / kPassColumnStep[p] : 0;
    const uint64_t rows = height > kPassRow[p] ? (height - kPassRow[p] + kPassRowStep[p] - 1) / kPassRowStep[p] : 0;
    add(columns, rows);
  }
  return d;
}

Header ReadHead(const uint8_t* head, size_t size, uint64_t max_pixels) {
  if (size < sizeof kSignature || std::memcmp(head, kSignature, sizeof kSignature) != 0) {
    // A file cut short inside the signature is no PNG either.
    Fail("not a PNG file");
  }
  // Every read below relies on this length.
  if (size < kHeadBytes) Fail("the file ends inside its header");
  // A chunk starts with its length (4 bytes) and its type (4 bytes); its data follows at offset 8.
  const uint8_t* chunk = head + sizeof kSignature;
  if (Be32(chunk) != kHeaderChunkBytes || std::memcmp(chunk + 4, "IHDR", 4) != 0)
    Fail("the file does not begin with an image header");
  const uint8_t* ihdr = chunk + 8;
  const uint32_t width = Be32(ihdr), height = Be32(ihdr + 4);
  Header h;
  h.bit_depth = ihdr[8];
  h.colour_type = ihdr[9];
  // The format allows sides of up to 2^31 - 1.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    Fail("width or height zero or too large");
  if (!DepthFits(h.colour_type, h.bit_depth)) Fail("colour type and bit depth do not go together");
  if (ihdr[10] != 0 || ihdr[11] != 0) Fail("unknown compression or filter method");
  if (ihdr[12] > 1) Fail("unknown interlace method");
  h.interlaced = ihdr[12] == 1;
  // From here on both sides are at most kMaxPictureSide, so the casts to int32_t lose nothing and
  // the byte count below cannot overflow 64 bits.
  CheckPictureSize(width, height, max_pixels, "PNG image");
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  if (h.interlaced) {
    const unsigned channels = Channels(h.colour_type);
    // Without the filter byte, matching the buffer libpng.cpp allocates. A 16384 x 16384 RGBA
    // picture of 16-bit samples has rows of 131072 bytes, 2 GiB in all, and is refused even where
    // max_pixels admits it.
    const uint64_t row_bytes = (uint64_t{width} * channels * h.bit_depth + 7) / 8;
    if (row_bytes * height > kMaxInterlacedBytes)
      throw platform::Exception(platform::U("PNG image is too large to read interlaced: " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels take " + std::to_string(row_bytes * height >> 20) +
                        " MiB held whole, more than " + std::to_string(kMaxInterlacedBytes >> 20) +
                        " MiB; save it without interlacing"));
  }
  return h;
}

}  // namespace image::png
