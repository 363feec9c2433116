#include "image/bmp/rows.h"

#include <algorithm>
#include <vector>

#include "image/rowkernels.h"

namespace image::bmp {

namespace {

// For each byte of palette indices, the dark bits of its pixels, leftmost
// first from the lowest bit up.
void DarkIndexTable(const Header& h, DarkRule rule, uint8_t table[256]) {
  const unsigned bpp = h.bit_count;
  bool dark[256];
  for (int i = 0; i < 256; ++i) dark[i] = rule.IsDark(h.palette[i]);
  const unsigned per_byte = 8 / bpp, index_mask = (1u << bpp) - 1;
  for (unsigned v = 0; v < 256; ++v) {
    unsigned bits = 0;
    for (unsigned k = 0; k < per_byte; ++k) bits |= unsigned{dark[(v >> (8 - bpp * (k + 1))) & index_mask]} << k;
    table[v] = static_cast<uint8_t>(bits);
  }
}

class RowDecoder {
 public:
  RowDecoder(Reader& in, const Header& h, RowSink& sink) : in_(in), h_(h), sink_(sink) {}

  void Plain() {
    const size_t w = static_cast<size_t>(h_.width);
    const size_t stride = static_cast<size_t>(h_.stride);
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
    std::optional<DarkRule> rule = alpha ? std::nullopt : sink_.DarkRowRule();
    if (rule && (rule->Limit < 0 || rule->Limit > DarkRule::kMaxLimit)) rule.reset();
    const bool dark = rule && (bpp <= 8 || bpp == 24 || (bpp == 32 && rgb));
    std::vector<TColor> row(dark ? 0 : w);
    uint8_t table[256] = {};
    if (dark && bpp <= 8) DarkIndexTable(h_, *rule, table);
    for (int32_t i = 0; i < h_.height; ++i) {
      const uint8_t* p;
      if (in_place) {
        p = in_.Take(stride);
      } else {
        in_.Read(raw.data(), raw.size());
        p = raw.data();
      }
      if (dark) {
        uint64_t* bits = sink_.DarkRow(h_.RowFor(i));
        if (bpp <= 8)
          DarkBitsOfIndices(p, w, bpp, table, bits);
        else
          DarkBitsOfBgr(p, w, bpp == 24 ? 3 : 4, *rule, bits);
        continue;
      }
      if (alpha) {
        Colours(p, rgb, row.data());
        for (size_t x = 0; x < w; ++x)
          row[x] |= h_.OpacityOf(bpp == 16 ? Le16(p + 2 * x) : Le32(p + 4 * x)) << 24;
        sink_.AlphaRow(h_.RowFor(i), row.data());
      } else if (TColor* target = sink_.ColourRow(h_.RowFor(i))) {
        Colours(p, rgb, target);
      } else {
        Colours(p, rgb, row.data());
        sink_.Row(h_.RowFor(i), row.data());
      }
    }
  }

  // Run-length data, streamed: a row goes out once the data leave it.
  // Every step consumes input, so the loop ends with the file.
  // Pixels the data skip (delta, end of line, early end of bitmap) take
  // palette entry 0.
  void Rle() {
    const int32_t w = h_.width;
    const bool four = h_.compression == kBiRle4;
    const TColor background = h_.palette[0];
    std::vector<TColor> row(static_cast<size_t>(w), background);
    sink_.Begin(h_.width, h_.height);
    int32_t file_row = 0;  // rows below have been delivered
    int32_t x = 0;
    auto next_row = [&] {
      sink_.Row(h_.RowFor(file_row), row.data());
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

 private:
  void Colours(const uint8_t* p, bool rgb, TColor* out) const {
    const size_t w = static_cast<size_t>(h_.width);
    const TColor* pal = h_.palette;
    switch (h_.bit_count) {
      case 1: {
        size_t x = 0;
        for (; x + 8 <= w; x += 8, ++p) {
          unsigned b = *p;
          for (unsigned k = 0; k < 8; ++k) out[x + k] = pal[(b >> (7 - k)) & 1];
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
        ColoursOfBgr(p, w, 3, out);
        break;
      case 16:
        for (size_t x = 0; x < w; ++x) out[x] = h_.FromBits(Le16(p + 2 * x));
        break;
      case 32:
        if (rgb) {
          ColoursOfBgr(p, w, 4, out);
        } else {
          for (size_t x = 0; x < w; ++x) out[x] = h_.FromBits(Le32(p + 4 * x));
        }
        break;
    }
  }

  uint8_t Next() {
    uint8_t b;
    if (!in_.Byte(b)) Fail(Error::Truncated);  // no end-of-bitmap marker
    return b;
  }

  Reader& in_;
  const Header& h_;
  RowSink& sink_;
};

}  // namespace

void DecodeRows(Reader& in, const Header& h, RowSink& sink) {
  if (h.x_per_metre) sink.Resolution(h.x_per_metre, h.y_per_metre);
  RowDecoder decoder(in, h, sink);
  if (h.Rle())
    decoder.Rle();
  else
    decoder.Plain();
}

}  // namespace image::bmp
