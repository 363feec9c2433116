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

// What ReadInput reaches through giflib's UserData: the source to read and the exception it
// raised, kept here so that it does not unwind through giflib's C code.
struct Input {
  platform::ByteSource* source = nullptr;
  std::exception_ptr error;
};

// Gives fewer than n bytes at the end of the source, which giflib takes as a failed read. Once an
// exception is kept, later calls give 0 without touching the source again.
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
    // Also reached for a plain read failure while opening, which File's constructor turns into
    // this code.
    case D_GIF_ERR_NO_SCRN_DSCR: return "the file ends inside its header";
    case D_GIF_ERR_NO_IMAG_DSCR: return "the file holds no image";
    case D_GIF_ERR_WRONG_RECORD: return "a record of unknown type";
    case D_GIF_ERR_DATA_TOO_BIG: return "a frame larger than the picture";
    case D_GIF_ERR_IMAGE_DEFECT: return "damaged image data";
    default: return "damaged file";
  }
}

// Owns the giflib handle and turns giflib's error codes into exceptions. It keeps a reference to
// the Input, which must outlive it, so Decode declares the Input first.
class File {
 public:
  explicit File(Input& input) : input_(input) {
    int error = 0;
    // When opening fails, Failed throws out of the constructor, so the destructor never meets a
    // null handle.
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
  // The source's own exception comes first, since giflib saw it only as a short read and its code
  // would hide the real cause.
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

// A colour table of giflib's, or none.
void Table(const ColorMapObject* map, TColor (&table)[256]) {
  // With a count of 0 every index becomes black, so a frame with no table at all still decodes.
  if (!map || !map->Colors) return ColourTable(nullptr, 0, table);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    rgb.insert(rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  ColourTable(rgb.data(), static_cast<int>(rgb.size() / 3), table);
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
      // block[0] is the sub-block's length and its data start at block + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        // A later block without the transparency flag sets NO_TRANSPARENT_COLOR again, undoing an
        // earlier one.
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block) gif.Check(DGifGetExtensionNext(gif.get(), &block));
    }
    // Fills gif->Image, the frame's own colour table included, so it must come before the reads
    // below.
    gif.Check(DGifGetImageDesc(gif.get()));
    FirstFrame f;
    f.screen_width = gif->SWidth;
    f.screen_height = gif->SHeight;
    f.left = gif->Image.Left;
    f.top = gif->Image.Top;
    f.width = gif->Image.Width;
    f.height = gif->Image.Height;
    f.interlaced = gif->Image.Interlace;
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    Table(map, f.palette);
    Table(gif->SColorMap, f.screen);
    f.background = static_cast<unsigned>(gif->SBackGroundColor);
    f.transparent = transparent;
    // Constructed before the index buffer is sized, so that an empty or oversized frame is refused
    // first.
    ScreenWriter screen(sink, f, max_pixels);
    const size_t frame_width = static_cast<size_t>(f.width);
    // Multiplied in 64 bits: a frame of 40000 x 30000 takes 1,200,000,000 bytes, reported as 1144
    // MiB against the limit of 1024.
    const uint64_t frame_bytes = uint64_t{frame_width} * static_cast<uint64_t>(f.height);
    if (f.interlaced && frame_bytes > kMaxInterlacedBytes)
      throw platform::Exception(platform::U(
          "GIF image is too large to read interlaced: a frame of " + std::to_string(f.width) + " x " +
          std::to_string(f.height) + " pixels takes " + std::to_string(frame_bytes >> 20) +
          " MiB held whole, more than " + std::to_string(kMaxInterlacedBytes >> 20) + " MiB"));
    // Called only after both size checks, so a frame refused for its size never begins the sink.
    screen.Begin();

    std::vector<GifPixelType> indices(f.interlaced ? static_cast<size_t>(frame_bytes) : frame_width);
    if (f.interlaced) {
      // Rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6, ...; then 1, 3, ...
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      // Each line goes straight to its final place. With a height of 10 the passes read rows 0, 8;
      // then 4; then 2, 6; then 1, 3, 5, 7, 9.
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < f.height; y += kStep[pass])
          gif.Check(DGifGetLine(gif.get(), indices.data() + frame_width * static_cast<size_t>(y), f.width));
      // FrameRow needs rows top first, so none is delivered until the fourth pass has been read
      // without error.
      for (int y = 0; y < f.height; ++y) screen.FrameRow(indices.data() + frame_width * static_cast<size_t>(y));
    } else {
      // Rows arrive in order here, so one buffer serves them all; damage further down is found
      // after earlier rows have reached the sink.
      for (int y = 0; y < f.height; ++y) {
        gif.Check(DGifGetLine(gif.get(), indices.data(), f.width));
        screen.FrameRow(indices.data());
      }
    }
    screen.Finish();
  } catch (const std::bad_alloc&) {
    // Also catches a bad_alloc raised by the source, which ReadInput kept and Failed threw again.
    throw platform::EOutOfMemory();
  }
}

}  // namespace image::gif
