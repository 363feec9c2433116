#include "image/rowkernels.h"

#include <algorithm>
#include <bit>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VESMARK_SSSE3 1
#include <immintrin.h>
#endif

namespace image {

namespace {

bool g_simd_allowed = true;

#ifdef VESMARK_SSSE3
// Which of 16 pixels at p are light: their sums (3 or 4 bytes a pixel, the
// fourth not counted) above `limit`, one bit a pixel.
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

// Whole words of 64 pixels; returns how many pixels it did. The dark bits
// are the light ones flipped, and flipped once more when inverted.
template <int kBytes>
__attribute__((target("ssse3"))) size_t DarkWordsSsse3(const uint8_t* p, size_t width, DarkRule rule, uint64_t* out) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(rule.Limit));
  const uint64_t flip = rule.Invert ? ~uint64_t{0} : 0;
  size_t x = 0;
  for (; x + 64 <= width; x += 64, p += 64 * kBytes) {
    uint64_t light = 0;
    for (int g = 0; g < 4; ++g) {
      unsigned bits = kBytes == 3 ? LightBits24x16(p + 16 * 3 * g, l) : LightBits32x16(p + 16 * 4 * g, l);
      light |= uint64_t{bits} << (16 * g);
    }
    *out++ = ~light ^ flip;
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

// Whole words of 64 grey pixels: light when the sample is above `top`, so
// where max(g, top + 1) is g. Returns how many pixels it did.
__attribute__((target("ssse3"))) size_t DarkGreyWordsSsse3(const uint8_t* p, size_t width, unsigned top,
                                                           uint64_t flip, uint64_t* out) {
  const __m128i above = _mm_set1_epi8(static_cast<char>(top + 1));
  size_t x = 0;
  for (; x + 64 <= width; x += 64, p += 64) {
    uint64_t light = 0;
    for (int g = 0; g < 4; ++g) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g));
      light |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, above), v)))} << (16 * g);
    }
    *out++ = ~light ^ flip;
  }
  return x;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

template <int kBytes>
void DarkBitsDirect(const uint8_t* p, size_t width, DarkRule rule, uint64_t* out) {
  size_t x = 0;
#ifdef VESMARK_SSSE3
  if (g_simd_allowed && HasSsse3()) {
    x = DarkWordsSsse3<kBytes>(p, width, rule, out);
    p += x * kBytes;
    out += x / 64;
  }
#endif
  for (; x < width; x += 64) {
    const size_t n = std::min<size_t>(64, width - x);
    uint64_t bits = 0;
    for (size_t b = 0; b < n; ++b, p += kBytes) bits |= uint64_t{rule.IsDarkSum(p[0] + p[1] + p[2])} << b;
    *out++ = bits;
  }
}

template <int kBytes>
void ColoursDirect(const uint8_t* p, size_t width, TColor* out) {
  size_t x = 0;
#ifdef VESMARK_SSSE3
  if (std::endian::native == std::endian::little && g_simd_allowed && HasSsse3()) {
    x = ColoursSsse3<kBytes>(p, width, out);
    p += x * kBytes;
  }
#endif
  for (; x < width; ++x, p += kBytes) out[x] = RGB(p[2], p[1], p[0]);
}

uint64_t LowBits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// 1, 2 or 4 pixels a byte, through the table from a byte to its pixels' bits.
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

}  // namespace

namespace testing {
void AllowSimd(bool allowed) { g_simd_allowed = allowed; }
}  // namespace testing

void ColoursOfBgr(const uint8_t* pixels, size_t width, int bytes_per_pixel, TColor* out) {
  if (bytes_per_pixel == 3)
    ColoursDirect<3>(pixels, width, out);
  else
    ColoursDirect<4>(pixels, width, out);
}

void DarkBitsOfBgr(const uint8_t* pixels, size_t width, int bytes_per_pixel, DarkRule rule, uint64_t* bits) {
  if (bytes_per_pixel == 3)
    DarkBitsDirect<3>(pixels, width, rule, bits);
  else
    DarkBitsDirect<4>(pixels, width, rule, bits);
}

void DarkBitsOfIndices(const uint8_t* indices, size_t width, unsigned bits_per_pixel, const uint8_t table[256],
                       uint64_t* bits) {
  switch (bits_per_pixel) {
    case 1: DarkBitsPacked<8>(indices, width, table, bits); break;
    case 2: DarkBitsPacked<4>(indices, width, table, bits); break;
    case 4: DarkBitsPacked<2>(indices, width, table, bits); break;
    default: DarkBitsPacked<1>(indices, width, table, bits); break;
  }
}

void DarkBitsOfGrey(const uint8_t* grey, size_t width, DarkRule rule, uint64_t* bits) {
  // Dark when 3 x g <= limit: g <= limit / 3, rounded down.
  const unsigned top = static_cast<unsigned>(rule.Limit) / 3;
  size_t x = 0;
#ifdef VESMARK_SSSE3
  if (top < 255 && g_simd_allowed && HasSsse3()) {
    x = DarkGreyWordsSsse3(grey, width, top, rule.Invert ? ~uint64_t{0} : 0, bits);
    grey += x;
    bits += x / 64;
  }
#endif
  for (; x < width; x += 64) {
    const size_t n = std::min<size_t>(64, width - x);
    uint64_t word = 0;
    for (size_t b = 0; b < n; ++b) word |= uint64_t{rule.IsDarkSum(3 * grey[b])} << b;
    grey += n;
    *bits++ = word;
  }
}

void DarkBitsOfColours(const TColor* colours, size_t n, DarkRule rule, uint64_t* bits) {
  if constexpr (std::endian::native == std::endian::little) {
    // Red, green, blue and the unused byte, in this order in memory: the
    // layout of a 32-bit pixel, whose sum does not depend on the order.
    DarkBitsOfBgr(reinterpret_cast<const uint8_t*>(colours), n, 4, rule, bits);
  } else {
    for (size_t x = 0; x < n; x += 64) {
      const size_t k = std::min<size_t>(64, n - x);
      uint64_t word = 0;
      for (size_t b = 0; b < k; ++b) word |= uint64_t{rule.IsDark(colours[x + b])} << b;
      bits[x / 64] = word;
    }
  }
}

}  // namespace image
