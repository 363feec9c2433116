// The Windows build's GIF reader is the system's imaging codecs, which come
// as a reader of their own; until then this build refuses GIF files plainly.
#include "image/gif/decoder.h"

#include "platform/errors.h"

namespace image::gif {

void Decode(platform::ByteSource&, RowSink&, uint64_t) {
  throw platform::Exception(u"GIF images are not read by this build of the program");
}

}  // namespace image::gif
