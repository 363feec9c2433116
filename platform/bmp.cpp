#include "platform/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "platform/errors.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VESMARK_BMP_SSSE3 1
#include <immintrin.h>
#endif

namespace platform::bmp {

size_t MemorySource::Read(void* buffer, size_t n) {
  size_t left = size_ - pos_;
  if (n > left) n = left;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

const char* ErrorText(Error error) {
  switch (error) {
    case Error::Truncated: return "the file ends before its pixel data";
    case Error::Malformed: return "malformed header or data";
    case Error::Unsupported: return "unsupported kind of bitmap";
    case Error::TooLarge: return "width or height too large";
    case Error::BadSize: return "width or height zero or negative";
    case Error::BadOffset: return "pixel data offset outside the file";
    case Error::BadMasks: return "invalid colour masks";
    case Error::BadCompression: return "compression does not fit the bit count";
    case Error::BadRle: return "run-length data leave the picture";
  }
  return "";
}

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

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// Large enough that reading costs few calls, small enough to stay in the
// processor's second-level cache while its rows are decoded.
constexpr size_t kBufferBytes = 256 * 1024;

[[noreturn]] void Fail(Error e) { throw EInvalidGraphic::Bitmap(ErrorText(e)); }

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Reads the file front to back through a bounded buffer. `left_` is what the
// file still holds after the buffered bytes; every request is checked
// against it before anything is copied.
class Reader {
 public:
  explicit Reader(ByteSource& source)
      : source_(source),
        left_(source.Size()),
        buffer_(static_cast<size_t>(std::clamp<uint64_t>(source.Size(), 1, kBufferBytes))) {}

  size_t Capacity() const { return buffer_.size(); }

  uint64_t Position() const { return position_; }
  uint64_t Remaining() const { return left_ + (end_ - pos_); }

  void Read(void* out, size_t n) {
    uint8_t* dst = static_cast<uint8_t*>(out);
    size_t have = end_ - pos_;
    if (have >= n) {
      std::memcpy(dst, buffer_.data() + pos_, n);
      pos_ += n;
      position_ += n;
      return;
    }
    if (Remaining() < n) Fail(Error::Truncated);
    if (have) std::memcpy(dst, buffer_.data() + pos_, have);
    pos_ = end_ = 0;
    size_t rest = n - have;
    if (rest >= buffer_.size()) {
      // Large rows go straight to the caller's buffer.
      ReadFully(dst + have, rest);
    } else {
      Fill();
      if (end_ < rest) Fail(Error::Truncated);
      std::memcpy(dst + have, buffer_.data(), rest);
      pos_ = rest;
    }
    position_ += n;
  }

  // n bytes in place, valid until the next call; n <= Capacity(). A refill
  // reads as many whole pieces of n bytes as fit, so that a file read in
  // pieces of one size is not copied within the buffer.
  const uint8_t* Take(size_t n) {
    size_t have = end_ - pos_;
    if (have < n) {
      if (Remaining() < n) Fail(Error::Truncated);
      if (have) std::memmove(buffer_.data(), buffer_.data() + pos_, have);
      pos_ = 0;
      end_ = have;
      size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size() - have));
      if (have + want >= n) want = (have + want) / n * n - have;
      ReadFully(buffer_.data() + have, want);
      end_ += want;
      if (end_ < n) Fail(Error::Truncated);
    }
    const uint8_t* p = buffer_.data() + pos_;
    pos_ += n;
    position_ += n;
    return p;
  }

  // The next byte; false at the end of the file.
  bool Byte(uint8_t& b) {
    if (pos_ == end_) {
      Fill();
      if (end_ == 0) return false;
    }
    b = buffer_[pos_++];
    ++position_;
    return true;
  }

  void Skip(uint64_t n) {
    if (Remaining() < n) Fail(Error::Truncated);
    while (n) {
      if (pos_ == end_) {
        Fill();
        if (end_ == 0) Fail(Error::Truncated);
      }
      size_t step = static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
      pos_ += step;
      position_ += step;
      n -= step;
    }
  }

 private:
  void Fill() {
    pos_ = end_ = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
    if (!want) return;
    ReadFully(buffer_.data(), want);
    end_ = want;
  }

  // A source may return fewer bytes than asked; only 0 is its end.
  void ReadFully(uint8_t* dst, size_t n) {
    while (n) {
      size_t got = source_.Read(dst, n);
      if (got == 0 || got > n) Fail(Error::Truncated);  // the file shrank under us
      dst += got;
      n -= got;
      left_ -= got;
    }
  }

  ByteSource& source_;
  uint64_t left_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t position_ = 0;
};

// One colour channel of a bit-field pixel: where it sits and how it widens
// to 8 bits.
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;
  std::vector<uint8_t> scale;  // value -> 8 bits, for channels of up to 16 bits

  void Set(uint32_t m) {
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
  uint32_t Get(uint32_t pixel) const {
    uint32_t v = (pixel & mask) >> shift;
    if (bits == 8) return v;
    if (bits <= 16) return scale[v];
    uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint32_t>((uint64_t{v} * 255u + max / 2) / max);
  }
};

// Dark bits straight from the file's bytes: bit (x mod 64) of word x / 64 is
// set when red + green + blue of column x is at most `limit`; the words past
// the width's last bit are clear.
bool g_simd_allowed = true;

// Sums of the bytes of 16 pixels at p: 3 (24-bit) or 4 bytes a pixel, the
// fourth not counted.
#ifdef VESMARK_BMP_SSSE3
__attribute__((target("ssse3"))) unsigned LightBits24x16(const uint8_t* p, __m128i limit) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  // Four pixels of 3 bytes each become four of 4 bytes, the fourth zero.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i a0 = _mm_shuffle_epi8(v0, spread);
  const __m128i a1 = _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread);
  const __m128i a2 = _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread);
  const __m128i a3 = _mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread);
  // Blue + green and red + 0 as 16-bit pairs, then the pairs added.
  const __m128i s0 = _mm_hadd_epi16(_mm_maddubs_epi16(a0, ones), _mm_maddubs_epi16(a1, ones));
  const __m128i s1 = _mm_hadd_epi16(_mm_maddubs_epi16(a2, ones), _mm_maddubs_epi16(a3, ones));
  const __m128i light = _mm_packs_epi16(_mm_cmpgt_epi16(s0, limit), _mm_cmpgt_epi16(s1, limit));
  return static_cast<unsigned>(_mm_movemask_epi8(light));
}

__attribute__((target("ssse3"))) unsigned LightBits32x16(const uint8_t* p, __m128i limit) {
  const __m128i weights = _mm_setr_epi8(1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0);
  const __m128i m0 = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), weights);
  const __m128i m1 = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), weights);
  const __m128i m2 = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), weights);
  const __m128i m3 = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), weights);
  const __m128i light = _mm_packs_epi16(_mm_cmpgt_epi16(_mm_hadd_epi16(m0, m1), limit),
                                        _mm_cmpgt_epi16(_mm_hadd_epi16(m2, m3), limit));
  return static_cast<unsigned>(_mm_movemask_epi8(light));
}

// Whole words of 64 pixels; returns how many pixels it did.
template <int kBytes>
__attribute__((target("ssse3"))) size_t DarkWordsSsse3(const uint8_t* p, size_t width, int limit, uint64_t* out) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(limit));
  size_t x = 0;
  for (; x + 64 <= width; x += 64, p += 64 * kBytes) {
    uint64_t light = 0;
    for (int g = 0; g < 4; ++g) {
      unsigned bits = kBytes == 3 ? LightBits24x16(p + 16 * 3 * g, l) : LightBits32x16(p + 16 * 4 * g, l);
      light |= uint64_t{bits} << (16 * g);
    }
    *out++ = ~light;
  }
  return x;
}

// Colours of whole groups of 16 pixels; returns how many pixels it did.
template <int kBytes>
__attribute__((target("ssse3"))) size_t ColoursSsse3(const uint8_t* p, size_t width, TColor* out) {
  // Blue, green, red (, unused) to red, green, blue, 0: the bytes of a TColor.
  const __m128i order = kBytes == 3 ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                    : _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  size_t x = 0;
  for (; x + 16 <= width; x += 16, p += 16 * kBytes, out += 16) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i a[4];
    if (kBytes == 3) {
      a[0] = v0;
      a[1] = _mm_alignr_epi8(v1, v0, 12);
      a[2] = _mm_alignr_epi8(v2, v1, 8);
      a[3] = _mm_srli_si128(v2, 4);
    } else {
      a[0] = v0;
      a[1] = v1;
      a[2] = v2;
      a[3] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), _mm_shuffle_epi8(a[k], order));
  }
  return x;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// kBytes is 3 or 4: blue, green, red (and one byte not counted).
template <int kBytes>
void DarkBitsDirect(const uint8_t* p, size_t width, int limit, uint64_t* out) {
  size_t x = 0;
#ifdef VESMARK_BMP_SSSE3
  if (g_simd_allowed && HasSsse3()) {
    x = DarkWordsSsse3<kBytes>(p, width, limit, out);
    p += x * kBytes;
    out += x / 64;
  }
#endif
  for (; x < width; x += 64) {
    const size_t n = std::min<size_t>(64, width - x);
    uint64_t bits = 0;
    for (size_t b = 0; b < n; ++b, p += kBytes)
      bits |= uint64_t{static_cast<int>(p[0] + p[1] + p[2]) <= limit} << b;
    *out++ = bits;
  }
}

// kBytes is 3 or 4: blue, green, red (and one byte not counted).
template <int kBytes>
void ColoursDirect(const uint8_t* p, size_t width, TColor* out) {
  size_t x = 0;
#ifdef VESMARK_BMP_SSSE3
  if (std::endian::native == std::endian::little && g_simd_allowed && HasSsse3()) {
    x = ColoursSsse3<kBytes>(p, width, out);
    p += x * kBytes;
  }
#endif
  for (; x < width; ++x, p += kBytes) out[x] = RGB(p[2], p[1], p[0]);
}

uint64_t LowBits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// 1, 2 or 4 pixels a byte, through a table from a byte to its pixels' bits.
template <int kPixelsPerByte>
void DarkBitsPacked(const uint8_t* p, size_t width, const uint8_t* table, uint64_t* out) {
  constexpr size_t kBytesPerWord = 64 / kPixelsPerByte;
  const size_t bytes = (width + kPixelsPerByte - 1) / kPixelsPerByte;
  size_t i = 0;
  for (size_t x = 0; x < width; x += 64) {
    uint64_t bits = 0;
    const size_t n = std::min(kBytesPerWord, bytes - i);
    for (size_t k = 0; k < n; ++k) bits |= uint64_t{table[p[i + k]]} << (k * kPixelsPerByte);
    i += n;
    *out++ = bits & LowBits(width - x);
  }
}

bool Contiguous(uint32_t m) {
  if (!m) return false;
  while (!(m & 1)) m >>= 1;
  return (m & (m + 1)) == 0;
}

struct Header {
  int32_t width = 0;
  int32_t height = 0;  // always positive here
  bool top_down = false;
  unsigned bit_count = 0;
  uint32_t compression = kBiRgb;
  uint32_t masks[3] = {};
  uint32_t alpha_mask = 0;   // 0: no alpha channel declared
  uint32_t x_per_metre = 0, y_per_metre = 0;  // 0: no resolution stored
  TColor palette[256] = {};  // black beyond the file's entries
};

class Decoder {
 public:
  Decoder(ByteSource& source, RowSink& sink, uint64_t max_pixels)
      : in_(source), sink_(sink), max_pixels_(max_pixels) {}

  void Run() {
    ReadHeader();
    if (h_.compression == kBiRle8 || h_.compression == kBiRle4)
      DecodeRle();
    else
      DecodePlain();
  }

 private:
  void ReadHeader() {
    uint8_t fh[kFileHeaderBytes + 4];
    in_.Read(fh, sizeof fh);
    if (fh[0] != 'B' || fh[1] != 'M') Fail(Error::Malformed);
    const uint32_t data_offset = Le32(fh + 10);
    const uint32_t header_bytes = Le32(fh + 14);
    if (header_bytes != kCoreHeaderBytes && header_bytes != kOs2ShortHeaderBytes &&
        header_bytes != kInfoHeaderV3Bytes && header_bytes != kInfoHeaderV2Bytes &&
        header_bytes != kInfoHeaderV3AlphaBytes && header_bytes != kOs2HeaderBytes &&
        header_bytes != kInfoHeaderV4Bytes && header_bytes != kInfoHeaderV5Bytes)
      Fail(Error::Malformed);
    uint8_t hd[kMaxHeaderBytes] = {};
    std::memcpy(hd, fh + kFileHeaderBytes, 4);
    in_.Read(hd + 4, header_bytes - 4);

    int64_t width, height;
    unsigned planes;
    uint32_t colors_used = 0;
    unsigned palette_entry_bytes = 4;
    if (header_bytes == kCoreHeaderBytes) {
      width = Le16(hd + 4);
      height = Le16(hd + 6);
      planes = Le16(hd + 8);
      h_.bit_count = Le16(hd + 10);
      palette_entry_bytes = 3;
    } else {
      width = static_cast<int32_t>(Le32(hd + 4));
      height = static_cast<int32_t>(Le32(hd + 8));
      planes = Le16(hd + 12);
      h_.bit_count = Le16(hd + 14);
      if (header_bytes >= kInfoHeaderV3Bytes) {
        h_.compression = Le32(hd + 16);
        colors_used = Le32(hd + 32);
        const int32_t x = static_cast<int32_t>(Le32(hd + 24)), y = static_cast<int32_t>(Le32(hd + 28));
        if (x > 0 && y > 0) h_.x_per_metre = static_cast<uint32_t>(x), h_.y_per_metre = static_cast<uint32_t>(y);
      }
    }
    if (planes != 1) Fail(Error::Malformed);
    // INT32_MIN has no positive counterpart; it is caught before negating.
    if (width <= 0 || height == 0 || height == INT32_MIN) Fail(Error::BadSize);
    if (height < 0) {
      h_.top_down = true;
      height = -height;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) Fail(Error::TooLarge);
    h_.width = static_cast<int32_t>(width);
    h_.height = static_cast<int32_t>(height);

    const unsigned bpp = h_.bit_count;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
      if (bpp == 0) Fail(Error::Unsupported);  // the pixels are a JPEG or PNG image
      Fail(Error::Malformed);
    }
    if (header_bytes == kCoreHeaderBytes && bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) Fail(Error::Malformed);

    // OS/2 2.x numbers its compressions differently: 3 is Huffman 1D, 4 is
    // RLE24, and it has no bit fields.
    if (header_bytes == kOs2HeaderBytes && h_.compression > kBiRle4)
      Fail(h_.compression == 3 || h_.compression == 4 ? Error::Unsupported : Error::Malformed);
    switch (h_.compression) {
      case kBiRgb: break;
      case kBiRle8: if (bpp != 8) Fail(Error::BadCompression); break;
      case kBiRle4: if (bpp != 4) Fail(Error::BadCompression); break;
      case kBiBitfields:
      case kBiAlphaBitfields: if (bpp != 16 && bpp != 32) Fail(Error::BadCompression); break;
      case kBiJpeg:
      case kBiPng: Fail(Error::Unsupported);
      default: Fail(Error::Malformed);
    }
    const bool rle = h_.compression == kBiRle8 || h_.compression == kBiRle4;
    // Run-length data are bottom-up by definition.
    if (rle && h_.top_down) Fail(Error::BadCompression);

    const bool bitfields = h_.compression == kBiBitfields || h_.compression == kBiAlphaBitfields;
    if (bitfields) {
      if (header_bytes == kInfoHeaderV3Bytes) {
        // The masks follow the header: red, green, blue, and alpha for BI_ALPHABITFIELDS.
        uint8_t m[16];
        size_t n = h_.compression == kBiAlphaBitfields ? 16 : 12;
        in_.Read(m, n);
        for (int i = 0; i < 3; ++i) h_.masks[i] = Le32(m + 4 * i);
        if (n == 16) h_.alpha_mask = Le32(m + 12);
      } else {
        for (int i = 0; i < 3; ++i) h_.masks[i] = Le32(hd + 40 + 4 * i);
      }
      const uint64_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
      uint32_t seen = 0;
      for (uint32_t m : h_.masks) {
        if (!Contiguous(m) || m > limit || (seen & m)) Fail(Error::BadMasks);
        seen |= m;
      }
    } else if (bpp == 16) {
      h_.masks[0] = 0x7C00, h_.masks[1] = 0x03E0, h_.masks[2] = 0x001F;  // 5-5-5
    }
    for (int i = 0; i < 3; ++i)
      if (h_.masks[i]) channels_[i].Set(h_.masks[i]);
    // An alpha channel is declared by the alpha mask of a v3-alpha, v4 or v5
    // header or by alpha bit fields. Windows draws such a bitmap without it,
    // so a mask that does not fit the pixels is ignored, not refused.
    if ((header_bytes == kInfoHeaderV3AlphaBytes || header_bytes == kInfoHeaderV4Bytes ||
         header_bytes == kInfoHeaderV5Bytes) && !h_.alpha_mask)
      h_.alpha_mask = Le32(hd + 52);
    if (bpp == 16 || bpp == 32) {
      const uint32_t colour = (bpp == 32 && !bitfields) ? 0xFFFFFFu : (h_.masks[0] | h_.masks[1] | h_.masks[2]);
      const uint64_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
      if (!Contiguous(h_.alpha_mask) || h_.alpha_mask > limit || (h_.alpha_mask & colour)) h_.alpha_mask = 0;
    } else {
      h_.alpha_mask = 0;
    }
    if (h_.alpha_mask) alpha_.Set(h_.alpha_mask);

    if (bpp <= 8) {
      uint32_t entries = 1u << bpp;
      if (colors_used != 0 && colors_used < entries) entries = colors_used;
      // The palette must end where the pixel data start (or before).
      uint64_t palette_bytes = uint64_t{entries} * palette_entry_bytes;
      if (data_offset < in_.Position() || data_offset - in_.Position() < palette_bytes) Fail(Error::BadOffset);
      uint8_t raw[256 * 4];
      in_.Read(raw, static_cast<size_t>(palette_bytes));
      for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* q = raw + i * palette_entry_bytes;
        h_.palette[i] = RGB(q[2], q[1], q[0]);
      }
    }
    if (data_offset < in_.Position()) Fail(Error::BadOffset);
    if (data_offset - in_.Position() > in_.Remaining()) Fail(Error::BadOffset);
    in_.Skip(data_offset - in_.Position());

    stride_ = (uint64_t{static_cast<uint32_t>(h_.width)} * bpp + 31) / 32 * 4;
    if (!rle) {
      // Both factors are below 2^27, so the product cannot overflow 64 bits.
      uint64_t data_bytes = stride_ * static_cast<uint64_t>(h_.height);
      if (in_.Remaining() < data_bytes) Fail(Error::Truncated);
    }
    uint64_t pixels = uint64_t{static_cast<uint32_t>(h_.width)} * static_cast<uint32_t>(h_.height);
    if (pixels > max_pixels_) throw EPictureTooLarge(h_.width, h_.height, max_pixels_);
    if (h_.x_per_metre) sink_.Resolution(h_.x_per_metre, h_.y_per_metre);
  }

  int32_t RowFor(int32_t file_row) const { return h_.top_down ? file_row : h_.height - 1 - file_row; }

  void DecodePlain() {
    const size_t w = static_cast<size_t>(h_.width);
    const size_t stride = static_cast<size_t>(stride_);
    // Rows that fit the reader's buffer are decoded where they lie.
    const bool in_place = stride <= in_.Capacity();
    std::vector<uint8_t> raw(in_place ? 0 : stride);
    sink_.Begin(h_.width, h_.height);
    // Bit fields that name the plain byte order take the fast path.
    const bool rgb = h_.compression == kBiRgb ||
                     (h_.masks[0] == 0xFF0000 && h_.masks[1] == 0xFF00 && h_.masks[2] == 0xFF);
    const unsigned bpp = h_.bit_count;
    // Rows with opacity go as colours, to a sink that takes them.
    const bool alpha = h_.alpha_mask && sink_.TakesAlpha();
    const int limit = alpha ? -1 : sink_.DarkSumLimit();
    const bool dark = limit >= 0 && limit <= 765 && (bpp <= 8 || bpp == 24 || (bpp == 32 && rgb));
    std::vector<TColor> row(dark ? 0 : w);
    uint8_t table[256] = {};
    if (dark && bpp <= 8) {
      bool pal[256];
      for (int i = 0; i < 256; ++i) {
        const TColor c = h_.palette[i];
        pal[i] = static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) <= limit;
      }
      // A byte's pixels, leftmost first, become its bits from the lowest up.
      const unsigned per_byte = 8 / bpp, index_mask = (1u << bpp) - 1;
      for (unsigned v = 0; v < 256; ++v) {
        unsigned bits = 0;
        for (unsigned k = 0; k < per_byte; ++k)
          bits |= unsigned{pal[(v >> (8 - bpp * (k + 1))) & index_mask]} << k;
        table[v] = static_cast<uint8_t>(bits);
      }
    }
    for (int32_t i = 0; i < h_.height; ++i) {
      const uint8_t* p;
      if (in_place) {
        p = in_.Take(stride);
      } else {
        in_.Read(raw.data(), raw.size());
        p = raw.data();
      }
      if (dark) {
        uint64_t* bits = sink_.DarkRow(RowFor(i));
        switch (bpp) {
          case 1: DarkBitsPacked<8>(p, w, table, bits); break;
          case 4: DarkBitsPacked<2>(p, w, table, bits); break;
          case 8: DarkBitsPacked<1>(p, w, table, bits); break;
          case 24: DarkBitsDirect<3>(p, w, limit, bits); break;
          default: DarkBitsDirect<4>(p, w, limit, bits); break;
        }
        continue;
      }
      if (alpha) {
        ColorRow(p, rgb, row.data());
        for (size_t x = 0; x < w; ++x)
          row[x] |= alpha_.Get(bpp == 16 ? Le16(p + 2 * x) : Le32(p + 4 * x)) << 24;
        sink_.AlphaRow(RowFor(i), row.data());
      } else if (TColor* target = sink_.ColourRow(RowFor(i))) {
        ColorRow(p, rgb, target);
      } else {
        ColorRow(p, rgb, row.data());
        sink_.Row(RowFor(i), row.data());
      }
    }
  }

  void ColorRow(const uint8_t* p, bool rgb, TColor* out) const {
    const size_t w = static_cast<size_t>(h_.width);
    const TColor* pal = h_.palette;
    {
      switch (h_.bit_count) {
        case 1: {
          size_t x = 0;
          for (; x + 8 <= w; x += 8, ++p) {
            unsigned b = *p;
            for (int k = 0; k < 8; ++k) out[x + k] = pal[(b >> (7 - k)) & 1];
          }
          for (int k = 0; x < w; ++x, ++k) out[x] = pal[(*p >> (7 - k)) & 1];
          break;
        }
        case 4:
          for (size_t x = 0; x < w; ++x) out[x] = pal[(x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4)];
          break;
        case 8:
          for (size_t x = 0; x < w; ++x) out[x] = pal[p[x]];
          break;
        case 24:
          ColoursDirect<3>(p, w, out);
          break;
        case 16:
          for (size_t x = 0; x < w; ++x) out[x] = FromBits(Le16(p + 2 * x));
          break;
        case 32:
          if (rgb) {
            ColoursDirect<4>(p, w, out);
          } else {
            for (size_t x = 0; x < w; ++x) out[x] = FromBits(Le32(p + 4 * x));
          }
          break;
      }
    }
  }

  TColor FromBits(uint32_t v) const {
    return channels_[0].Get(v) | (channels_[1].Get(v) << 8) | (channels_[2].Get(v) << 16);
  }

  uint8_t Next() {
    uint8_t b;
    if (!in_.Byte(b)) Fail(Error::Truncated);  // no end-of-bitmap marker
    return b;
  }

  // Run-length data, streamed: a row goes out once the data leave it.
  // Every step consumes input, so the loop ends with the file.
  // Pixels the data skip (delta, end of line, early end of bitmap) take
  // palette entry 0.
  void DecodeRle() {
    const int32_t w = h_.width;
    const bool four = h_.compression == kBiRle4;
    const TColor background = h_.palette[0];
    std::vector<TColor> row(static_cast<size_t>(w), background);
    sink_.Begin(h_.width, h_.height);
    int32_t file_row = 0;  // rows below have been delivered
    int32_t x = 0;
    auto next_row = [&] {
      sink_.Row(RowFor(file_row), row.data());
      std::fill(row.begin(), row.end(), background);
      ++file_row;
      x = 0;
    };
    // Runs may reach past the right edge (encoders pad rows to their stride
    // this way); those pixels are dropped, not wrapped to the next row.
    auto put = [&](uint8_t index) {
      if (x < w) row[static_cast<size_t>(x++)] = h_.palette[index];
    };
    for (;;) {
      uint8_t count = Next();
      uint8_t value = Next();
      if (count) {
        if (file_row >= h_.height) Fail(Error::BadRle);
        if (four) {
          for (unsigned k = 0; k < count; ++k) put((k & 1) ? (value & 0x0F) : (value >> 4));
        } else {
          for (unsigned k = 0; k < count; ++k) put(value);
        }
        continue;
      }
      switch (value) {
        case 0:  // end of line
          if (file_row >= h_.height) Fail(Error::BadRle);
          next_row();
          break;
        case 1:  // end of bitmap
          while (file_row < h_.height) next_row();
          return;
        case 2: {  // delta: move right and up
          uint8_t dx = Next();
          uint8_t dy = Next();
          if (dx > w - x || dy > h_.height - file_row) Fail(Error::BadRle);
          if (dy == 0) {
            if (file_row >= h_.height) Fail(Error::BadRle);
            x += dx;
          } else {
            int32_t keep_x = x + dx;
            for (unsigned k = 0; k < dy; ++k) next_row();
            x = keep_x;
          }
          break;
        }
        default: {  // absolute run of `value` pixels, padded to 16 bits
          if (file_row >= h_.height) Fail(Error::BadRle);
          unsigned bytes = four ? (value + 1u) / 2 : value;
          for (unsigned k = 0; k < bytes; ++k) {
            uint8_t b = Next();
            if (four) {
              put(b >> 4);
              if (2 * k + 1 < value) put(b & 0x0F);
            } else {
              put(b);
            }
          }
          if (bytes & 1) Next();
          break;
        }
      }
    }
  }

  Reader in_;
  RowSink& sink_;
  uint64_t max_pixels_;
  Header h_;
  Channel channels_[3];
  Channel alpha_;
  uint64_t stride_ = 0;
};

}  // namespace

namespace testing {
void AllowSimd(bool allowed) { g_simd_allowed = allowed; }
}  // namespace testing

}  // namespace platform::bmp

namespace platform {

void DarkBitsOfColours(const TColor* colours, size_t n, int limit, uint64_t* bits) {
  if constexpr (std::endian::native == std::endian::little) {
    // Red, green, blue and the unused byte, in this order in memory: the
    // layout of a 32-bit pixel, whose sum does not depend on the order.
    bmp::DarkBitsDirect<4>(reinterpret_cast<const uint8_t*>(colours), n, limit, bits);
  } else {
    for (size_t x = 0; x < n; x += 64) {
      const size_t k = std::min<size_t>(64, n - x);
      uint64_t word = 0;
      for (size_t b = 0; b < k; ++b) {
        const TColor c = colours[x + b];
        word |= uint64_t{static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) <= limit} << b;
      }
      bits[x / 64] = word;
    }
  }
}

}  // namespace platform

namespace platform::bmp {

void Decode(ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  try {
    Decoder(source, sink, max_pixels).Run();
  } catch (const std::bad_alloc&) {
    // Row buffers of a long side may not fit a 32-bit process.
    throw EOutOfMemory();
  }
}

}  // namespace platform::bmp
