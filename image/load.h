// Loading a picture from a file: its kind, the decoder for that kind, and the
// picture or the rows it gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/picture.h"
#include "image/rowsink.h"
#include "image/svg/document.h"
#include "platform/source.h"
#include "platform/ustring.h"

namespace image {

// The picture kind an extension ("bmp", "ICO", ...; no point) names.
// Raises EInvalidGraphicFormat for an extension that names none.
PictureKind KindForExtension(const platform::UString& extension);
// The same for the extension of a path.
PictureKind KindForPath(const platform::UString& path);

// How many of a file's first bytes KindFromContent looks at, at most: room
// for what comes before an SVG's root element (an XML declaration, comments,
// a DOCTYPE with its entities).
constexpr size_t kKindHeadBytes = 4096;
// The kind that a file's first bytes show: BMP ("BM" and a header size of a
// bitmap), PNG, JPEG (FF D8 FF), GIF ("GIF87a", "GIF89a") and SVG (text that
// opens with an svg element, after an optional byte order mark, white space,
// an XML declaration, processing instructions, comments and a DOCTYPE; or
// gzip-compressed data, which is how an SVG is compressed, .svgz). Nothing
// when they show none of them.
std::optional<PictureKind> KindFromContent(const uint8_t* head, size_t size);

// A picture file opened once, for the converter and the window's loader: its
// kind, read from its first bytes, or from its name where they show none, and
// then its rows from the same reading of the file.
class PictureFile {
 public:
  // Raises EFOpenError when the file cannot be opened, EInvalidGraphicFormat
  // when neither its content nor its name tells a kind. A file whose first
  // bytes show no kind but whose name is that of a kind read here (.png,
  // .jpg, .jpeg, .gif, .svg, .svgz) is of that kind, so that a damaged one
  // gets its reader's message.
  explicit PictureFile(const platform::UString& path);

  PictureKind Kind() const { return kind_; }
  // Whether Decode reads this kind into pixels: BMP, PNG, JPEG and GIF (an
  // SVG is drawn, ReadSvg; the others are known by their header only).
  bool Decodable() const {
    return kind_ == PictureKind::Bitmap || kind_ == PictureKind::Png || kind_ == PictureKind::Jpeg ||
           kind_ == PictureKind::Gif;
  }
  // Decodes the rows into `sink`, once. Raises the decoder's errors:
  // EInvalidGraphic, EPictureTooLarge, EOutOfMemory.
  void Decode(RowSink& sink, uint64_t max_pixels);
  // Reads and parses an SVG file (Kind() Svg), once, for drawing at the size
  // its caller chooses. Raises what svg::Document raises.
  svg::Document ReadSvg();

 private:
  platform::FileSource source_;
  std::vector<uint8_t> head_;
  PictureKind kind_ = PictureKind::None;
};

// Loads a picture for the window program by its file's extension, letter
// case ignored: "bmp" is decoded as a bitmap; "wmf", "emf", "ico", "tif" and
// "tiff" are checked by their header and give a picture of that kind without
// pixels; "png", "jpg", "jpeg" and "gif" are decoded by their content
// (PictureFile), a pixel less than half opaque as white. Any other extension
// raises EInvalidGraphicFormat. Raises EFOpenError, EInvalidGraphic,
// EPictureTooLarge, EOutOfMemory, and the limits of the readers.
Picture LoadPictureFromFile(const platform::UString& path, uint64_t max_pixels = kMaxPicturePixels);

// Decodes a whole BMP file into a picture, held as the window program holds it.
Picture DecodeBitmap(platform::ByteSource& source, uint64_t max_pixels);

}  // namespace image
