// The Windows build's JPEG reader is the system's imaging codecs, which come
// as a reader of their own; until then this build refuses JPEG files plainly.
#include "image/jpeg/decoder.h"

#include "platform/errors.h"

namespace image::jpeg {

void Decode(platform::ByteSource&, RowSink&, uint64_t) {
  throw platform::Exception(u"JPEG images are not read by this build of the program");
}

}  // namespace image::jpeg
