// What both GIF readers share.
#include "image/gif/decoder.h"

#include "platform/errors.h"

namespace image::gif {

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"GIF image is not valid", reason); }

}  // namespace image::gif
