// GIF through giflib's record-by-record reading, so that only the first
// frame is decoded and its size is checked before anything in proportion to
// it is allocated.
#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "image/delivery.h"
#include "image/gif/decoder.h"
#include "image/picture.h"
#include "platform/errors.h"

namespace image::gif {

namespace {

// An interlaced frame is held, one byte a pixel, until its last pass.
constexpr uint64_t kMaxInterlacedBytes = uint64_t{1} << 30;

struct Input {
  platform::ByteSource* source = nullptr;
  std::exception_ptr error;
};

int ReadInput(GifFileType* gif, GifByteType* out, int n) {
  auto* input = static_cast<Input*>(gif->UserData);
  if (n <= 0 || input->error) return 0;
  try {
    return static_cast<int>(platform::ReadUpTo(*input->source, out, static_cast<size_t>(n)));
  } catch (...) {
    input->error = std::current_exception();
    return 0;
  }
}

const char* Reason(int error) {
  switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON: return "the file ends inside the image data";
    case D_GIF_ERR_NOT_GIF_FILE: return "not a GIF file";
    case D_GIF_ERR_NO_SCRN_DSCR: return "the file ends inside its header";
    case D_GIF_ERR_NO_IMAG_DSCR: return "the file holds no image";
    case D_GIF_ERR_WRONG_RECORD: return "a record of unknown type";
    case D_GIF_ERR_DATA_TOO_BIG: return "a frame larger than the picture";
    case D_GIF_ERR_IMAGE_DEFECT: return "damaged image data";
    default: return "damaged file";
  }
}

class File {
 public:
  explicit File(Input& input) : input_(input) {
    int error = 0;
    gif_ = DGifOpen(&input, ReadInput, &error);
    // Opening reads the signature and the screen descriptor.
    if (!gif_) Failed(error == D_GIF_ERR_READ_FAILED ? D_GIF_ERR_NO_SCRN_DSCR : error);
  }
  ~File() {
    int error = 0;
    DGifCloseFile(gif_, &error);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }
  [[noreturn]] void Failed(int error) const {
    if (input_.error) std::rethrow_exception(input_.error);
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw platform::EOutOfMemory();
    Fail(Reason(error));
  }
  void Check(int result) const {
    if (result == GIF_ERROR) Failed(gif_->Error);
  }

 private:
  Input& input_;
  GifFileType* gif_ = nullptr;
};

// Colours of a colour table, every index past its end opaque black.
void Palette(const ColorMapObject* map, TColor (&palette)[256]) {
  std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
  if (!map || !map->Colors) return;
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    palette[i] = RGB(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue) | 0xFF000000u;
}

}  // namespace

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  try {
    Input input;
    input.source = &source;
    File gif(input);

    // Extensions before the first frame; the last graphic control block counts.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      gif.Check(DGifGetRecordType(gif.get(), &type));
      if (type == TERMINATE_RECORD_TYPE) Fail("the file holds no image");
      if (type == IMAGE_DESC_RECORD_TYPE) break;
      if (type != EXTENSION_RECORD_TYPE) Fail("a record of unknown type");
      int code = 0;
      GifByteType* block = nullptr;
      gif.Check(DGifGetExtension(gif.get(), &code, &block));
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block) gif.Check(DGifGetExtensionNext(gif.get(), &block));
    }
    gif.Check(DGifGetImageDesc(gif.get()));
    const GifImageDesc frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
      Fail("a frame of width or height zero");

    // The screen, grown to hold the frame.
    const int64_t width = std::max<int64_t>(gif->SWidth, int64_t{frame.Left} + frame.Width);
    const int64_t height = std::max<int64_t>(gif->SHeight, int64_t{frame.Top} + frame.Height);
    CheckPictureSize(width, height, max_pixels, "GIF image");
    const size_t frame_width = static_cast<size_t>(frame.Width);
    const uint64_t frame_bytes = uint64_t{frame_width} * static_cast<uint64_t>(frame.Height);
    if (frame.Interlace && frame_bytes > kMaxInterlacedBytes)
      throw platform::Exception(platform::U(
          "GIF image is too large to read interlaced: a frame of " + std::to_string(frame.Width) + " x " +
          std::to_string(frame.Height) + " pixels takes " + std::to_string(frame_bytes >> 20) +
          " MiB held whole, more than " + std::to_string(kMaxInterlacedBytes >> 20) + " MiB"));

    TColor palette[256];
    Palette(frame.ColorMap ? frame.ColorMap : gif->SColorMap, palette);
    TColor screen[256];
    Palette(gif->SColorMap, screen);
    const bool keyed = transparent >= 0 && transparent < 256;
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;

    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    sink.Begin(w, h);
    const Delivery delivery = DeliveryFor(sink, keyed || !covers);
    // Outside the frame: transparent, or the screen's background colour.
    const TColor outside =
        delivery.alpha ? 0 : screen[static_cast<uint8_t>(gif->SBackGroundColor)] & 0xFFFFFF;
    if (keyed && delivery.alpha) palette[transparent] &= 0xFFFFFF;
    if (!delivery.alpha)
      for (TColor& c : palette) c &= 0xFFFFFF;

    std::vector<TColor> row(static_cast<size_t>(w), outside);
    const std::vector<TColor> empty(static_cast<size_t>(w), outside);
    std::vector<GifPixelType> indices(frame.Interlace ? static_cast<size_t>(frame_bytes) : frame_width);
    auto deliver_frame_row = [&](int32_t y, const GifPixelType* line) {
      TColor* at = row.data() + frame.Left;
      for (size_t x = 0; x < frame_width; ++x) at[x] = palette[line[x]];
      DeliverRow(sink, delivery, y, row.data(), row.size());
    };
    for (int32_t y = 0; y < frame.Top; ++y) DeliverRow(sink, delivery, y, empty.data(), empty.size());
    if (frame.Interlace) {
      // Rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6, ...; then 1, 3, ...
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < frame.Height; y += kStep[pass])
          gif.Check(DGifGetLine(gif.get(), indices.data() + frame_width * static_cast<size_t>(y), frame.Width));
      for (int y = 0; y < frame.Height; ++y)
        deliver_frame_row(frame.Top + y, indices.data() + frame_width * static_cast<size_t>(y));
    } else {
      for (int y = 0; y < frame.Height; ++y) {
        gif.Check(DGifGetLine(gif.get(), indices.data(), frame.Width));
        deliver_frame_row(frame.Top + y, indices.data());
      }
    }
    for (int32_t y = frame.Top + frame.Height; y < h; ++y) DeliverRow(sink, delivery, y, empty.data(), empty.size());
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace image::gif
