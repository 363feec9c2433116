// SVG pictures, drawn by the program itself at whatever size its caller
// needs: librsvg (with cairo) where the program is built against it; the
// Windows build has no SVG renderer among the system's libraries and
// refuses SVG files with a message that says where they are read.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "image/rowsink.h"
#include "platform/source.h"

namespace image::svg {

// The whole file is held while it is parsed: at most this many bytes.
constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;
// A band of rows is drawn at a time, at most this many pixels (4 bytes each).
constexpr uint64_t kBandPixels = uint64_t{1} << 22;

// A part of a document, in the CSS pixels of its own size (Document::Width
// and Height): the whole is {0, 0, Width(), Height()}.
struct Area {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// A parsed SVG document. It is read from memory without a base file, so
// nothing it refers to outside itself (images, style sheets, included text)
// is ever read; data: URLs inside it are.
class Document {
 public:
  // Reads the whole file (plain or gzip-compressed) and parses it. Raises
  // EInvalidGraphic ("SVG image is not valid", with the reason), EOutOfMemory;
  // in a build without a renderer platform::Exception saying so.
  explicit Document(platform::ByteSource& source);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // Its own size in CSS pixels of 1/96 inch: its width and height converted
  // from their units, or, where they are relative or missing, the size of its
  // view box.
  double Width() const { return width_; }
  double Height() const { return height_; }

  // Draws the document, or the part of it in `area` (nothing: the whole),
  // stretched to width x height pixels and delivers the rows top first: with their opacity through AlphaRow when the sink takes
  // it (the colours then as drawn, before they were blended with what lies
  // under them), else as drawn on white. Width x height is checked against
  // max_pixels and kMaxPictureSide before anything is drawn. Each band of
  // band_rows rows (0: as many as kBandPixels hold) is drawn on its own, so
  // memory stays that of one band whatever the size. Raises EPictureTooLarge,
  // EInvalidGraphic when drawing fails, EOutOfMemory.
  void Render(int64_t width, int64_t height, RowSink& sink, uint64_t max_pixels, int32_t band_rows = 0,
              const std::optional<Area>& area = std::nullopt) const;

 private:
  struct Renderer;
  std::unique_ptr<Renderer> renderer_;
  double width_ = 0, height_ = 0;
};

// The error of a file that is no valid SVG, with `reason` as its detail.
[[noreturn]] void Fail(const char* reason);

}  // namespace image::svg
