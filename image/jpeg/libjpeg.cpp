// JPEG through libjpeg-turbo, with the library's own colour conversion and
// upsampling (its defaults, as its djpeg uses them), so the pixels are the
// library's. libjpeg reports a failure by calling error_exit, which here
// jumps back to the setjmp of the wrapper that called into the library; the
// wrappers hold no C++ object that would need destroying on the way.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "image/jpeg/decoder.h"
#include "image/jpeg/exif.h"
#include "image/orientation.h"
#include "image/rowkernels.h"
#include "platform/errors.h"

namespace image::jpeg {

namespace {

constexpr size_t kReadBytes = 64 * 1024;
// What the library may allocate at once; a progressive picture holds all its
// coefficients, about 2 bytes a pixel and component.
constexpr long kMaxLibraryBytes = 1L << 30;

struct Decompressor {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr input;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;

  platform::ByteSource* source = nullptr;
  uint8_t* buffer = nullptr;
  size_t buffer_size = 0;
  bool ended = false;             // the source gave no more bytes
  std::exception_ptr read_error;  // what the source raised
  const char* reason = nullptr;   // why the file is refused
  bool out_of_memory = false;
  bool started = false;  // the source gave bytes
};

Decompressor& Of(j_common_ptr info) { return *reinterpret_cast<Decompressor*>(info->client_data); }

[[noreturn]] void Refuse(j_common_ptr info, const char* reason) {
  Decompressor& d = Of(info);
  if (!d.reason) d.reason = reason;
  std::longjmp(d.jump, 1);
}

void OnError(j_common_ptr info) {
  switch (info->err->msg_code) {
    case JERR_OUT_OF_MEMORY:
      Of(info).out_of_memory = true;
      Refuse(info, "out of memory");
    case JERR_NO_BACKING_STORE: Refuse(info, "the picture needs more memory to decode than this program gives it");
    case JERR_NO_SOI: Refuse(info, "not a JPEG file");
    case JERR_EMPTY_IMAGE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: Refuse(info, "width or height zero or too large");
    default: break;
  }
  Decompressor& d = Of(info);
  if (d.ended && !d.reason) Refuse(info, "the file ends inside the image data");
  static thread_local char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  Refuse(info, message);
}

// Warnings that mean the picture would be shown damaged or incomplete are
// refusals; the others (extra bytes between segments, an unknown JFIF
// version, ...) leave the pixels as the library gives them.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER: Refuse(info, "the file ends inside the image data");
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC: Refuse(info, "damaged image data");
    default: break;
  }
}

void OnProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) Refuse(info, kTooManyScans);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  Decompressor& d = Of(reinterpret_cast<j_common_ptr>(info));
  size_t got = 0;
  if (!d.ended) {
    try {
      got = d.source->Read(d.buffer, d.buffer_size);
    } catch (...) {
      d.read_error = std::current_exception();
    }
  }
  if (got == 0 || got > d.buffer_size) {
    // The library's own remedy: an end-of-image marker, and its warning
    // that the file ended early (which refuses the file), as its own file
    // reader gives it.
    d.ended = true;
    if (d.read_error) Refuse(reinterpret_cast<j_common_ptr>(info), "read error");
    if (d.started) WARNMS(info, JWRN_JPEG_EOF);
    d.buffer[0] = 0xFF;
    d.buffer[1] = JPEG_EOI;
    got = 2;
  }
  d.started = true;
  info->src->next_input_byte = d.buffer;
  info->src->bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (static_cast<size_t>(n) > src->bytes_in_buffer) {
    n -= static_cast<long>(src->bytes_in_buffer);
    FillInput(info);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= static_cast<size_t>(n);
}

bool ReadHeader(Decompressor& d) {
  if (setjmp(d.jump)) return false;
  jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d.info, TRUE);
  return true;
}

bool Start(Decompressor& d) {
  if (setjmp(d.jump)) return false;
  jpeg_start_decompress(&d.info);
  return true;
}

bool ReadRow(Decompressor& d, uint8_t* row) {
  if (setjmp(d.jump)) return false;
  JSAMPROW rows[1] = {row};
  while (jpeg_read_scanlines(&d.info, rows, 1) != 1) {
    // Only a suspending source gives no row; this one never suspends.
    if (d.ended) Refuse(reinterpret_cast<j_common_ptr>(&d.info), "the file ends inside the image data");
  }
  return true;
}

// The library's state, destroyed however the decoding ends.
class Library {
 public:
  explicit Library(Decompressor& d) : d_(d) {
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = OnError;
    d.errors.emit_message = OnMessage;
    d.info.client_data = &d;
    if (setjmp(d.jump)) throw platform::EOutOfMemory();
    jpeg_create_decompress(&d.info);
    created_ = true;
    d.info.mem->max_memory_to_use = kMaxLibraryBytes;
    d.progress.progress_monitor = OnProgress;
    d.info.progress = &d.progress;
    d.input.init_source = InitSource;
    d.input.fill_input_buffer = FillInput;
    d.input.skip_input_data = SkipInput;
    d.input.resync_to_restart = jpeg_resync_to_restart;
    d.input.term_source = TermSource;
    d.input.bytes_in_buffer = 0;
    d.input.next_input_byte = nullptr;
    d.info.src = &d.input;
  }
  ~Library() {
    if (created_) jpeg_destroy_decompress(&d_.info);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

 private:
  Decompressor& d_;
  bool created_ = false;
};

[[noreturn]] void Failed(const Decompressor& d) {
  if (d.read_error) std::rethrow_exception(d.read_error);
  if (d.out_of_memory) throw platform::EOutOfMemory();
  Fail(d.reason ? d.reason : "damaged image data");
}

// The orientation of the first EXIF block the library kept.
int Orientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    return ExifOrientation(m->data, m->data_length);
  }
  return 1;
}

void DecodeWithLibrary(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  Decompressor d;
  std::vector<uint8_t> buffer(kReadBytes);
  d.source = &source;
  d.buffer = buffer.data();
  d.buffer_size = buffer.size();
  Library library(d);
  if (!ReadHeader(d)) Failed(d);

  const uint32_t width = d.info.image_width, height = d.info.image_height;
  if (width == 0 || height == 0) Fail("width or height zero or too large");
  CheckPictureSize(width, height, max_pixels, "JPEG image");

  // CMYK and YCCK come as the inks the file stores, grey as its one sample,
  // everything else as the library's RGB (its fastest output of colour: twice
  // as fast as blue, green, red). The dark test only adds the three, so the
  // bitmap reader's kernel for blue, green, red makes dark bits of RGB too.
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  const bool grey = d.info.jpeg_color_space == JCS_GRAYSCALE;
  const bool inverted = cmyk && d.info.saw_Adobe_marker;
  d.info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  if (!Start(d)) Failed(d);

  OrientingSink upright(sink, Orientation(d.info), "JPEG image");
  const uint32_t x_per_metre = PixelsPerMetre(d.info.density_unit, d.info.X_density);
  const uint32_t y_per_metre = PixelsPerMetre(d.info.density_unit, d.info.Y_density);
  if (x_per_metre && y_per_metre) upright.Resolution(x_per_metre, y_per_metre);
  upright.Begin(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const std::optional<DarkRule> dark = upright.DarkRowRule();
  std::vector<TColor> colours(width);
  std::vector<uint8_t> raw(size_t{width} * (cmyk ? 4 : grey ? 1 : 3));
  for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
    if (!ReadRow(d, raw.data())) Failed(d);
    const uint8_t* p = raw.data();
    if (dark && !cmyk) {
      if (grey)
        DarkBitsOfGrey(p, width, *dark, upright.DarkRow(y));
      else
        DarkBitsOfBgr(p, width, 3, *dark, upright.DarkRow(y));
      continue;
    }
    TColor* target = dark ? nullptr : upright.ColourRow(y);
    TColor* row = target ? target : colours.data();
    if (cmyk) {
      for (uint32_t x = 0; x < width; ++x, p += 4)
        row[x] = CmykToRgb(Ink(p[0], inverted), Ink(p[1], inverted), Ink(p[2], inverted), Ink(p[3], inverted));
    } else if (grey) {
      for (uint32_t x = 0; x < width; ++x) row[x] = RGB(p[x], p[x], p[x]);
    } else {
      for (uint32_t x = 0; x < width; ++x, p += 3) row[x] = RGB(p[0], p[1], p[2]);
    }
    if (dark)
      DarkBitsOfColours(row, width, *dark, upright.DarkRow(y));
    else if (!target)
      upright.Row(y, row);
  }
}

}  // namespace

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  try {
    DecodeWithLibrary(source, sink, max_pixels);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace image::jpeg
