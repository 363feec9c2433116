// The Windows bitmap (BMP/DIB) decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/picture.h"

namespace platform::bmp {

// Where the decoder reads the file from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;                  // the whole file, in bytes
  virtual size_t Read(void* buffer, size_t n) = 0;    // sequential; returns bytes read
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(void* buffer, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

enum class Error {
  Truncated,      // the file ends before the header, palette or pixel data do
  Malformed,      // a header field that no bitmap has
  Unsupported,    // a valid kind of bitmap that Windows does not draw (JPEG, PNG, OS/2 Huffman)
  TooLarge,       // a side longer than kMaxPictureSide
  BadSize,        // width or height zero or negative
  BadOffset,      // the pixel data start inside the header or after the file
  BadMasks,       // bit-field masks zero, not contiguous or overlapping
  BadCompression, // compression that does not go with the bit count
  BadRle,         // run-length data that leave the picture
};
const char* ErrorText(Error error);  // the reason, for the command line

// Decodes a whole BMP file: validates the header and every size against the
// file before it allocates, then delivers the rows to `sink`.
// Raises EInvalidGraphic ("Bitmap image is not valid", with the reason as its
// detail) or EPictureTooLarge when width x height exceeds max_pixels.
void Decode(ByteSource& source, RowSink& sink, uint64_t max_pixels);

// Decodes a whole BMP file into a picture, held as the window program holds it.
Picture DecodePicture(ByteSource& source, uint64_t max_pixels);

namespace testing {
// With false, rows for a sink's dark bits take the plain per-pixel code even
// where the processor has vector instructions for them (the default: true).
void AllowSimd(bool allowed);
}  // namespace testing

}  // namespace platform::bmp
