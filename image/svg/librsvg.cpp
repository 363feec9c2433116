// SVG through librsvg, drawn with cairo into a band of rows at a time.
#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "image/delivery.h"
#include "image/svg/document.h"
#include "platform/errors.h"

// In the builds with the address sanitizer, its leak checker is told of the
// one leak of the libraries here: librsvg keeps the entities of a document's
// DOCTYPE, which libxml2 allocated, and never frees them. The function's
// name is known only where a symbolizer is installed; the library's module
// name always is.
#if defined(__SANITIZE_ADDRESS__)
#define VESMARK_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESMARK_LEAKS_CHECKED 1
#endif
#endif
#ifdef VESMARK_LEAKS_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:xmlParseEntityValue\nleak:libxml2.so\n"; }
#endif

namespace image::svg {

namespace {

// Reads the whole source, refusing one larger than kMaxFileBytes.
std::vector<uint8_t> ReadAll(platform::ByteSource& source) {
  if (source.Size() > kMaxFileBytes)
    throw platform::Exception(platform::U("SVG image is too large: " + std::to_string(source.Size() >> 20) +
                                          " MiB, more than the " + std::to_string(kMaxFileBytes >> 20) +
                                          " MiB this program reads"));
  std::vector<uint8_t> bytes(static_cast<size_t>(source.Size()));
  bytes.resize(platform::ReadUpTo(source, bytes.data(), bytes.size()));
  return bytes;
}

struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  // The library's message on one line.
  std::string Text(const char* otherwise) const {
    std::string text = error && error->message ? error->message : otherwise;
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

}  // namespace

struct Document::Renderer {
  RsvgHandle* handle = nullptr;
  ~Renderer() {
    if (handle) g_object_unref(handle);
  }
};

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"SVG image is not valid", reason); }

Document::Document(platform::ByteSource& source) : renderer_(std::make_unique<Renderer>()) {
  const std::vector<uint8_t> bytes = ReadAll(source);
  if (bytes.empty()) Fail("the file is empty");
  // No base file: the library then reads nothing the document refers to
  // outside itself. The parser's own limits stay on.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  GErrorText error;
  renderer_->handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error.error);
  g_object_unref(stream);
  if (!renderer_->handle) Fail(error.Text("not an SVG document").c_str());
  rsvg_handle_set_dpi(renderer_->handle, 96);

  gdouble w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(renderer_->handle, &w, &h) && w > 0 && h > 0) {
    width_ = w;
    height_ = h;
    return;
  }
  gboolean has_viewbox = FALSE;
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(renderer_->handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
  if (!has_viewbox || !(viewbox.width > 0) || !(viewbox.height > 0))
    Fail("the document gives no size: no width and height in absolute units, and no view box");
  width_ = viewbox.width;
  height_ = viewbox.height;
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::Render(int64_t wide, int64_t high, RowSink& sink, uint64_t max_pixels, int32_t band_rows,
                      const std::optional<Area>& part) const {
  if (wide <= 0 || high <= 0) throw platform::EPictureTooLarge(wide, high, max_pixels, "The SVG drawing");
  CheckPictureSize(wide, high, max_pixels, "The SVG drawing");
  const int32_t width = static_cast<int32_t>(wide), height = static_cast<int32_t>(high);
  if (band_rows <= 0)
    band_rows = static_cast<int32_t>(std::clamp<uint64_t>(kBandPixels / static_cast<uint32_t>(width), 1,
                                                          static_cast<uint64_t>(height)));
  // Cairo draws no surface of a side longer than this: a wider drawing is
  // drawn in tiles side by side, a band at a time.
  constexpr int32_t kCairoSide = 32767;
  band_rows = std::min({band_rows, height, kCairoSide});
  const int32_t tile_width = std::min(width, kCairoSide);
  const Area area = part.value_or(Area{0, 0, width_, height_});
  if (!(area.Width > 0) || !(area.Height > 0)) Fail("the part of the drawing asked for is empty");
  try {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile_width, band_rows);
    struct SurfaceOwner {
      cairo_surface_t* s;
      ~SurfaceOwner() { cairo_surface_destroy(s); }
    } owner{surface};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw platform::EOutOfMemory();
    const int stride = cairo_image_surface_get_stride(surface);

    sink.Begin(width, height);
    const Delivery delivery = DeliveryFor(sink, true);
    // A tiled band's rows are put together before they are delivered.
    std::vector<TColor> band(static_cast<size_t>(width) * static_cast<size_t>(band_rows));
    const RsvgRectangle viewport{0, 0, width_, height_};
    for (int32_t top = 0; top < height; top += band_rows) {
      const int32_t rows = std::min(band_rows, height - top);
      for (int32_t left = 0; left < width; left += tile_width) {
        const int32_t columns = std::min(tile_width, width - left);
        uint8_t* data = cairo_image_surface_get_data(surface);
        cairo_surface_flush(surface);
        std::fill(data, data + static_cast<size_t>(stride) * static_cast<size_t>(band_rows), uint8_t{0});
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, -static_cast<double>(left), -static_cast<double>(top));
        cairo_scale(cr, width / area.Width, height / area.Height);
        cairo_translate(cr, -area.Left, -area.Top);
        GErrorText error;
        const gboolean drawn = rsvg_handle_render_document(renderer_->handle, cr, &viewport, &error.error);
        cairo_destroy(cr);
        if (!drawn) Fail(error.Text("the document cannot be drawn").c_str());
        cairo_surface_flush(surface);
        for (int32_t r = 0; r < rows; ++r) {
          // Cairo's pixels: alpha, red, green, blue from the top bit down,
          // the colours multiplied by the alpha.
          const auto* p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * static_cast<size_t>(r));
          TColor* out = band.data() + static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(left);
          for (int32_t x = 0; x < columns; ++x) {
            const uint32_t v = p[x], a = v >> 24;
            const uint32_t red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
            if (delivery.alpha) {
              // Unmultiplied as cairo does when it writes a PNG.
              auto un = [a](uint32_t c) { return a ? (c * 255 + a / 2) / a : 0; };
              out[x] = RGB(un(red), un(green), un(blue)) | (a << 24);
            } else {
              // Over white: what the alpha leaves uncovered is white.
              out[x] = RGB(red + 255 - a, green + 255 - a, blue + 255 - a);
            }
          }
        }
      }
      for (int32_t r = 0; r < rows; ++r)
        DeliverRow(sink, delivery, top + r, band.data() + static_cast<size_t>(r) * static_cast<size_t>(width),
                   static_cast<size_t>(width));
    }
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace image::svg
