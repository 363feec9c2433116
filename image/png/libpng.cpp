// PNG through libpng. libpng hands over the rows as stored (no transforms
// are asked for, so no gamma, cHRM, sRGB or iCCP correction either); this
// file widens them to colours itself.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "image/png/decoder.h"
#include "image/rowkernels.h"

namespace image::png {

namespace {

// The bytes libpng asks for: the head already read and checked, then the
// rest of the source. A failure is kept here for the caller to raise once
// libpng has returned.
struct Input {
  platform::ByteSource* source = nullptr;
  const uint8_t* head = nullptr;
  size_t head_left = 0;
  std::exception_ptr error;
  char message[200] = {};
  // The stored rows still to be decoded; once none is, the reading stops
  // after kTailBytes more (libpng would inflate the rest of the image data).
  uint64_t rows_left = 0;
  uint64_t tail = 0;
  bool stopped = false;  // the reading stopped there, with every row decoded

  // False, with the reason kept, when the bytes are not there or the reading
  // stops.
  bool Fill(uint8_t* out, size_t n) noexcept {
    if (rows_left == 0) {
      if (n > kTailBytes - tail) {
        stopped = true;
        return false;
      }
      tail += n;
    }
    const size_t from_head = std::min(n, head_left);
    std::memcpy(out, head, from_head);
    head += from_head;
    head_left -= from_head;
    out += from_head;
    n -= from_head;
    try {
      while (n) {
        const size_t got = source->Read(out, n);
        if (got == 0 || got > n) {
          std::snprintf(message, sizeof message, "%s", "the file ends before its image data");
          return false;
        }
        out += got;
        n -= got;
      }
      return true;
    } catch (...) {
      error = std::current_exception();
      std::snprintf(message, sizeof message, "%s", "read error");
      return false;
    }
  }
};

// libpng reports a failure by a long jump to the setjmp of the call that
// made it. The callbacks and the wrappers below hold no object that would
// need destroying on the way, and libpng's own frames are C.
void ReadData(png_structp png, png_bytep out, size_t n) {
  Input* input = static_cast<Input*>(png_get_io_ptr(png));
  if (!input->Fill(out, n)) png_error(png, input->message);
}

void OnError(png_structp png, png_const_charp message) {
  Input* input = static_cast<Input*>(png_get_error_ptr(png));
  if (input->message[0] == 0) std::snprintf(input->message, sizeof input->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Called for each stored row libpng has inflated and unfiltered, before the
// row is handed over and before libpng goes on reading.
void CountRow(png_structp png, png_row_infop, png_bytep) {
  Input* input = static_cast<Input*>(png_get_io_ptr(png));
  if (input->rows_left) --input->rows_left;
}

bool ReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool StartRows(png_structp png, png_infop info, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  *passes = png_set_interlace_handling(png);
  png_set_read_user_transform_fn(png, CountRow);
  png_read_update_info(png, info);
  return true;
}

// False when libpng failed, or when the reading stopped (Input::stopped)
// once the last stored row was in place.
bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

// Ancillary chunks that change nothing here: libpng skips them unread.
const png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

class Library {
 public:
  explicit Library(Input& input) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
    if (!png_) throw platform::EOutOfMemory();
    info_ = png_create_info_struct(png_);
    if (!info_) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw platform::EOutOfMemory();
    }
    png_set_read_fn(png_, &input, ReadData);
    // The sides were checked against this program's own limits already.
    png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, (sizeof kIgnoredChunks) / 5);
  }
  ~Library() { png_destroy_read_struct(&png_, &info_, nullptr); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Turns rows as stored into colours with their opacity in bits 24-31.
class Widener {
 public:
  Widener(const Header& h, png_structp png, png_infop info) : h_(h) {
    for (TColor& c : palette_) c = 0xFF000000u;
    png_colorp entries = nullptr;
    int count = 0;
    if (h.colour_type == 3 && png_get_PLTE(png, info, &entries, &count) & PNG_INFO_PLTE) {
      for (int i = 0; i < count && i < 256; ++i)
        palette_[i] = RGB(entries[i].red, entries[i].green, entries[i].blue) | 0xFF000000u;
      palette_size_ = static_cast<unsigned>(std::clamp(count, 0, 256));
    }
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alphas, &alpha_count, &key) & PNG_INFO_tRNS) {
      if (h.colour_type == 3) {
        for (int i = 0; i < alpha_count && i < 256; ++i)
          palette_[i] = (palette_[i] & 0xFFFFFF) | (TColor{alphas[i]} << 24);
        transparency_ = true;
      } else if ((h.colour_type == 0 || h.colour_type == 2) && key) {
        key_[0] = key->gray, key_[1] = key->red, key_[2] = key->green, key_[3] = key->blue;
        transparency_ = true;
      }
    }
  }

  bool HasAlpha() const { return transparency_ || h_.colour_type == 4 || h_.colour_type == 6; }

  // `with_alpha` false: bits 24-31 are left 0.
  void Row(const uint8_t* p, TColor* out, bool with_alpha) const {
    const size_t w = static_cast<size_t>(h_.width);
    const unsigned d = h_.bit_depth;
    switch (h_.colour_type) {
      case 0:
        if (d == 16) {
          for (size_t x = 0; x < w; ++x, p += 2) {
            const unsigned v = Be16(p), g = Reduce16(v);
            out[x] = RGB(g, g, g) | Opacity(v == key_[0]);
          }
        } else {
          // 1, 2 or 4 bits widen by repeating them: 255, 85 or 17 a step.
          const unsigned scale = 255 / ((1u << d) - 1), mask = (1u << d) - 1;
          for (size_t x = 0; x < w; ++x) {
            const size_t bit = x * d;
            const unsigned v = (p[bit >> 3] >> (8 - d - (bit & 7))) & mask, g = v * scale;
            out[x] = RGB(g, g, g) | Opacity(v == key_[0]);
          }
        }
        break;
      case 2:
        if (d == 16) {
          for (size_t x = 0; x < w; ++x, p += 6) {
            const unsigned r = Be16(p), g = Be16(p + 2), b = Be16(p + 4);
            out[x] = RGB(Reduce16(r), Reduce16(g), Reduce16(b)) | Opacity(r == key_[1] && g == key_[2] && b == key_[3]);
          }
        } else {
          for (size_t x = 0; x < w; ++x, p += 3)
            out[x] = RGB(p[0], p[1], p[2]) | Opacity(p[0] == key_[1] && p[1] == key_[2] && p[2] == key_[3]);
        }
        break;
      case 3: {
        const unsigned mask = (1u << d) - 1;
        for (size_t x = 0; x < w; ++x) {
          const size_t bit = x * d;
          const unsigned index = (p[bit >> 3] >> (8 - d - (bit & 7))) & mask;
          if (index >= palette_size_) Fail(kIndexPastPalette);
          out[x] = palette_[index];
        }
        break;
      }
      case 4:
        if (d == 16) {
          for (size_t x = 0; x < w; ++x, p += 4) {
            const unsigned g = Reduce16(Be16(p));
            out[x] = RGB(g, g, g) | (TColor{Reduce16(Be16(p + 2))} << 24);
          }
        } else {
          for (size_t x = 0; x < w; ++x, p += 2) out[x] = RGB(p[0], p[0], p[0]) | (TColor{p[1]} << 24);
        }
        break;
      case 6:
        if (d == 16) {
          for (size_t x = 0; x < w; ++x, p += 8)
            out[x] = RGB(Reduce16(Be16(p)), Reduce16(Be16(p + 2)), Reduce16(Be16(p + 4))) |
                     (TColor{Reduce16(Be16(p + 6))} << 24);
        } else {
          for (size_t x = 0; x < w; ++x, p += 4) out[x] = RGB(p[0], p[1], p[2]) | (TColor{p[3]} << 24);
        }
        break;
    }
    if (!with_alpha)
      for (size_t x = 0; x < w; ++x) out[x] &= 0xFFFFFF;
  }

 private:
  // A tRNS key names one colour, as stored, that is wholly transparent.
  TColor Opacity(bool is_key) const { return transparency_ && is_key ? 0 : 0xFF000000u; }

  Header h_;
  TColor palette_[256];
  unsigned palette_size_ = 0;
  bool transparency_ = false;
  unsigned key_[4] = {};  // grey, red, green, blue
};

// Widens a row of the file's samples and hands it over: straight into the
// sink's own row where it offers one.
void Deliver(RowSink& sink, const Widener& widener, const Delivery& d, int32_t y, const uint8_t* raw,
             std::vector<TColor>& colours) {
  TColor* target = !d.alpha && !d.dark ? sink.ColourRow(y) : nullptr;
  widener.Row(raw, target ? target : colours.data(), d.alpha);
  if (!target) DeliverRow(sink, d, y, colours.data(), colours.size());
}

[[noreturn]] void Failed(const Input& input) {
  if (input.error) std::rethrow_exception(input.error);
  if (std::strstr(input.message, "memory")) throw platform::EOutOfMemory();
  Fail(input.message[0] ? input.message : "damaged image data");
}

}  // namespace

void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  uint8_t head[kHeadBytes];
  const size_t have = platform::ReadUpTo(source, head, sizeof head);
  const Header h = ReadHead(head, have, max_pixels);

  Input input;
  input.source = &source;
  input.head = head;
  input.head_left = have;
  input.rows_left = StoredRows(h).rows;
  Library lib(input);
  png_structp png = lib.png();
  png_infop info = lib.info();
  if (!ReadInfo(png, info)) Failed(input);

  png_uint_32 x_res = 0, y_res = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_res, &y_res, &unit) & PNG_INFO_pHYs)
    if (unit == PNG_RESOLUTION_METER && IsResolution(x_res, y_res)) sink.Resolution(x_res, y_res);

  const Widener widener(h, png, info);
  int passes = 1;
  if (!StartRows(png, info, &passes)) Failed(input);
  const size_t row_bytes = png_get_rowbytes(png, info);

  sink.Begin(h.width, h.height);
  const Delivery delivery = DeliveryFor(sink, widener.HasAlpha());
  std::vector<TColor> colours(static_cast<size_t>(h.width));
  if (!h.interlaced) {
    std::vector<uint8_t> raw(row_bytes);
    for (int32_t y = 0; y < h.height; ++y) {
      if (!ReadRow(png, raw.data()) && !input.stopped) Failed(input);
      Deliver(sink, widener, delivery, y, raw.data(), colours);
    }
    return;
  }
  // Each pass fills in more pixels of the rows it crosses; only after the
  // last pass is a row whole. ReadHead has bounded this buffer.
  std::vector<uint8_t> image(row_bytes * static_cast<size_t>(h.height));
  for (int pass = 0; pass < passes && !input.stopped; ++pass)
    for (int32_t y = 0; y < h.height && !input.stopped; ++y)
      if (!ReadRow(png, image.data() + row_bytes * static_cast<size_t>(y)) && !input.stopped) Failed(input);
  for (int32_t y = 0; y < h.height; ++y)
    Deliver(sink, widener, delivery, y, image.data() + row_bytes * static_cast<size_t>(y), colours);
}

}  // namespace image::png
