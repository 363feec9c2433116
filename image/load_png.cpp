// The PNG entry, in a file of its own: the window program, which reads no
// PNG, then links none of the PNG reader (nor, on Windows, COM).
#include "image/load.h"
#include "image/png/decoder.h"

namespace image {

void DecodePng(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  png::Decode(source, sink, max_pixels);
}

}  // namespace image
