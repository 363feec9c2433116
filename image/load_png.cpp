// The converter's PNG entry, in a file of its own: the window program, which
// reads no PNG, then links none of the PNG reader (nor, on Windows, COM).
#include "image/load.h"
#include "image/png/decoder.h"

namespace image {

void DecodePngFile(const platform::UString& path, RowSink& sink, uint64_t max_pixels) {
  platform::FileSource source(path);
  png::Decode(source, sink, max_pixels);
}

}  // namespace image
