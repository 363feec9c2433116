// The converter's PNG entry, in a file of its own: the window program, which
// reads no PNG, then links none of the PNG reader (nor, on Windows, COM).
#include "platform/load.h"
#include "platform/png/decoder.h"

namespace platform {

void DecodePngFile(const UString& path, RowSink& sink, uint64_t max_pixels) {
  FileSource source(path);
  png::Decode(source, sink, max_pixels);
}

}  // namespace platform
