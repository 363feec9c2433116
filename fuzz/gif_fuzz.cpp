// The GIF reader on arbitrary bytes: only the program's own errors may come
// out, and every row of the screen arrives once, whatever the first frame's
// place and size.
#include <cstdint>

#include "checking_sink.h"
#include "image/gif/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::DecodeEachWay(data, size, uint64_t{1} << 20, image::gif::Decode);
  return 0;
}
