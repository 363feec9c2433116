// The JPEG reader on arbitrary bytes: only the program's own errors may come
// out, and every upright row arrives once inside the picture, however the
// EXIF block in the bytes says to turn it.
#include <cstdint>

#include "checking_sink.h"
#include "image/jpeg/decoder.h"
#include "image/jpeg/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::DecodeEachWay(data, size, uint64_t{1} << 20, image::jpeg::Decode);
  // The reader of the EXIF block alone, on the bytes as a file and as a block.
  const int orientation = image::jpeg::JpegOrientation(data, size);
  if (orientation < 1 || orientation > 8) std::abort();
  const int of_block = image::jpeg::ExifOrientation(data, size);
  if (of_block < 1 || of_block > 8) std::abort();
  return 0;
}
