#include "platform/bmp.h"

#include <cstring>

#include "platform/errors.h"

namespace platform::bmp {

size_t MemorySource::Read(void* buffer, size_t n) {
  size_t left = size_ - pos_;
  if (n > left) n = left;
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

const char* ErrorText(Error error) {
  switch (error) {
    case Error::Truncated: return "the file ends before its pixel data";
    case Error::Malformed: return "malformed header or data";
    case Error::Unsupported: return "unsupported kind of bitmap";
    case Error::TooLarge: return "too large";
  }
  return "";
}

// Placeholder: the full decoder replaces this.
void Decode(ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  (void)source;
  (void)sink;
  (void)max_pixels;
  throw EInvalidGraphic::Bitmap(ErrorText(Error::Unsupported));
}

}  // namespace platform::bmp
