// What both JPEG readers share.
#include "image/jpeg/decoder.h"

#include "platform/errors.h"

namespace image::jpeg {

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"JPEG image is not valid", reason); }

}  // namespace image::jpeg
