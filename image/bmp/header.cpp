#include "image/bmp/header.h"


namespace image::bmp {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;      // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t kOs2ShortHeaderBytes = 16;  // OS/2 2.x header cut after the bit count
constexpr uint32_t kInfoHeaderV3Bytes = 40;    // BITMAPINFOHEADER
constexpr uint32_t kInfoHeaderV2Bytes = 52;    // BITMAPV2INFOHEADER: + RGB masks
constexpr uint32_t kInfoHeaderV3AlphaBytes = 56;  // BITMAPV3INFOHEADER: + alpha mask
constexpr uint32_t kOs2HeaderBytes = 64;       // OS/2 2.x BITMAPINFOHEADER2
constexpr uint32_t kInfoHeaderV4Bytes = 108;
constexpr uint32_t kInfoHeaderV5Bytes = 124;
constexpr uint32_t kMaxHeaderBytes = kInfoHeaderV5Bytes;

// The two headers as stored, before their fields are checked.
struct StoredHeaders {
  uint32_t data_offset = 0;             // of the pixel data, from the start of the file
  uint32_t size = 0;                    // of the info header, which names its kind
  uint8_t bytes[kMaxHeaderBytes] = {};  // the info header, zero past its size
};

StoredHeaders ReadStoredHeaders(Reader& in) {
  StoredHeaders s;
  uint8_t fh[kFileHeaderBytes + 4];
  in.Read(fh, sizeof fh);
  if (fh[0] != 'B' || fh[1] != 'M') Fail(Error::Malformed);
  s.data_offset = Le32(fh + 10);
  s.size = Le32(fh + 14);
  if (s.size != kCoreHeaderBytes && s.size != kOs2ShortHeaderBytes && s.size != kInfoHeaderV3Bytes &&
      s.size != kInfoHeaderV2Bytes && s.size != kInfoHeaderV3AlphaBytes && s.size != kOs2HeaderBytes &&
      s.size != kInfoHeaderV4Bytes && s.size != kInfoHeaderV5Bytes)
    Fail(Error::Malformed);
  std::memcpy(s.bytes, fh + kFileHeaderBytes, 4);
  in.Read(s.bytes + 4, s.size - 4);
  return s;
}

// The size and the top-down flag: sides of at least one pixel.
void SetSize(int64_t width, int64_t height, Header& h) {
  // INT32_MIN has no positive counterpart; it is caught before negating.
  if (width <= 0 || height == 0 || height == INT32_MIN) Fail(Error::BadSize);
  if (height < 0) {
    h.top_down = true;
    height = -height;
  }
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
}

// Size, bit count and compression from the info header of either layout;
// returns the number of palette entries it names (0: as many as the bit
// count allows).
uint32_t ParseInfoHeader(const StoredHeaders& s, Header& h) {
  const uint8_t* hd = s.bytes;
  int64_t width, height;
  unsigned planes;
  uint32_t colours_used = 0;
  if (s.size == kCoreHeaderBytes) {
    width = Le16(hd + 4);
    height = Le16(hd + 6);
    planes = Le16(hd + 8);
    h.bit_count = Le16(hd + 10);
  } else {
    width = static_cast<int32_t>(Le32(hd + 4));
    height = static_cast<int32_t>(Le32(hd + 8));
    planes = Le16(hd + 12);
    h.bit_count = Le16(hd + 14);
    if (s.size >= kInfoHeaderV3Bytes) {
      h.compression = Le32(hd + 16);
      colours_used = Le32(hd + 32);
      // Pixels per metre; a file that stores none (or nonsense) has 0 here.
      const auto x = static_cast<int32_t>(Le32(hd + 24)), y = static_cast<int32_t>(Le32(hd + 28));
      if (x > 0 && y > 0) h.x_per_metre = static_cast<uint32_t>(x), h.y_per_metre = static_cast<uint32_t>(y);
    }
  }
  if (planes != 1) Fail(Error::Malformed);
  SetSize(width, height, h);
  return colours_used;
}

void CheckBitCountAndCompression(uint32_t header_size, Header& h) {
  const unsigned bpp = h.bit_count;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    if (bpp == 0) Fail(Error::Unsupported);  // the pixels are a JPEG or PNG image
    Fail(Error::Malformed);
  }
  if (header_size == kCoreHeaderBytes && bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) Fail(Error::Malformed);

  // OS/2 2.x numbers its compressions differently: 3 is Huffman 1D, 4 is
  // RLE24, and it has no bit fields.
  if (header_size == kOs2HeaderBytes && h.compression > kBiRle4)
    Fail(h.compression == 3 || h.compression == 4 ? Error::Unsupported : Error::Malformed);
  switch (h.compression) {
    case kBiRgb: break;
    case kBiRle8: if (bpp != 8) Fail(Error::BadCompression); break;
    case kBiRle4: if (bpp != 4) Fail(Error::BadCompression); break;
    case kBiBitfields:
    case kBiAlphaBitfields: if (bpp != 16 && bpp != 32) Fail(Error::BadCompression); break;
    case kBiJpeg:
    case kBiPng: Fail(Error::Unsupported);
    default: Fail(Error::Malformed);
  }
  // Run-length data are bottom-up by definition.
  if (h.Rle() && h.top_down) Fail(Error::BadCompression);
}

bool Contiguous(uint32_t m) {
  if (!m) return false;
  while (!(m & 1)) m >>= 1;
  return (m & (m + 1)) == 0;
}

// The bit-field masks, where the compression names them, or 5-5-5 for plain
// 16-bit pixels; each must be one run of bits, inside the pixel, apart from
// the others.
void ReadMasks(Reader& in, const StoredHeaders& s, Header& h) {
  const unsigned bpp = h.bit_count;
  if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
    if (s.size == kInfoHeaderV3Bytes) {
      // The masks follow the header: red, green, blue, and alpha for BI_ALPHABITFIELDS.
      uint8_t m[16];
      size_t n = h.compression == kBiAlphaBitfields ? 16 : 12;
      in.Read(m, n);
      for (int i = 0; i < 3; ++i) h.masks[i] = Le32(m + 4 * i);
      if (n == 16) h.alpha_mask = Le32(m + 12);
    } else {
      for (int i = 0; i < 3; ++i) h.masks[i] = Le32(s.bytes + 40 + 4 * i);
    }
    const uint64_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t m : h.masks) {
      if (!Contiguous(m) || m > limit || (seen & m)) Fail(Error::BadMasks);
      seen |= m;
    }
  } else if (bpp == 16) {
    h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;  // 5-5-5
  }
  for (int i = 0; i < 3; ++i)
    if (h.masks[i]) h.channels[i].Set(h.masks[i]);
}

// An alpha channel is declared by the alpha mask of a v3-alpha, v4 or v5
// header or by alpha bit fields. Windows draws such a bitmap without it, so a
// mask that does not fit the pixels is ignored, not refused.
void ReadAlphaMask(const StoredHeaders& s, Header& h) {
  const unsigned bpp = h.bit_count;
  if ((s.size == kInfoHeaderV3AlphaBytes || s.size == kInfoHeaderV4Bytes || s.size == kInfoHeaderV5Bytes) &&
      !h.alpha_mask)
    h.alpha_mask = Le32(s.bytes + 52);
  if (bpp == 16 || bpp == 32) {
    const bool bitfields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
    const uint32_t colour = (bpp == 32 && !bitfields) ? 0xFFFFFFu : (h.masks[0] | h.masks[1] | h.masks[2]);
    const uint64_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    if (!Contiguous(h.alpha_mask) || h.alpha_mask > limit || (h.alpha_mask & colour)) h.alpha_mask = 0;
  } else {
    h.alpha_mask = 0;
  }
  if (h.alpha_mask) h.alpha.Set(h.alpha_mask);
}

// The palette of up to 8 bits a pixel, which must end where the pixel data
// start (or before); entries it lacks stay black.
void ReadPalette(Reader& in, const StoredHeaders& s, uint32_t colours_used, Header& h) {
  const unsigned bpp = h.bit_count;
  if (bpp > 8) return;
  const unsigned entry_bytes = s.size == kCoreHeaderBytes ? 3 : 4;
  uint32_t entries = 1u << bpp;
  if (colours_used != 0 && colours_used < entries) entries = colours_used;
  uint64_t palette_bytes = uint64_t{entries} * entry_bytes;
  if (s.data_offset < in.Position() || s.data_offset - in.Position() < palette_bytes) Fail(Error::BadOffset);
  uint8_t raw[256 * 4];
  in.Read(raw, static_cast<size_t>(palette_bytes));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* q = raw + i * entry_bytes;
    h.palette[i] = RGB(q[2], q[1], q[0]);
  }
}

// Goes to the pixel data, which must lie inside the file and, unless run-
// length encoded, hold every row; then the picture must be within the limits.
void CheckPixelData(Reader& in, const StoredHeaders& s, uint64_t max_pixels, Header& h) {
  if (s.data_offset < in.Position()) Fail(Error::BadOffset);
  if (s.data_offset - in.Position() > in.Remaining()) Fail(Error::BadOffset);
  in.Skip(s.data_offset - in.Position());

  h.stride = (uint64_t{static_cast<uint32_t>(h.width)} * h.bit_count + 31) / 32 * 4;
  if (!h.Rle()) {
    // The stride is below 2^33 and the height below 2^31, so the product
    // cannot overflow 64 bits.
    uint64_t data_bytes = h.stride * static_cast<uint64_t>(h.height);
    if (in.Remaining() < data_bytes) Fail(Error::Truncated);
  }
  CheckPictureSize(h.width, h.height, max_pixels);
}

}  // namespace

void Channel::Set(uint32_t m) {
  mask = m;
  shift = 0;
  while (!((m >> shift) & 1)) ++shift;
  bits = 0;
  while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  if (bits != 8 && bits <= 16) {
    uint32_t max = (1u << bits) - 1;
    scale.resize(size_t{1} << bits);
    for (uint32_t v = 0; v <= max; ++v) scale[v] = static_cast<uint8_t>((v * 255u + max / 2) / max);
  }
}

Header ReadHeader(Reader& in, uint64_t max_pixels) {
  Header h;
  const StoredHeaders stored = ReadStoredHeaders(in);
  const uint32_t colours_used = ParseInfoHeader(stored, h);
  CheckBitCountAndCompression(stored.size, h);
  ReadMasks(in, stored, h);
  ReadAlphaMask(stored, h);
  ReadPalette(in, stored, colours_used, h);
  CheckPixelData(in, stored, max_pixels, h);
  return h;
}

}  // namespace image::bmp
