// The SVG reader on arbitrary bytes: parsing gives a document or the
// program's own error, and a document is drawn at a small size taken from the
// last byte, in bands of rows from the byte before, every row once.
#include <cstdint>

#include "checking_sink.h"
#include "image/svg/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t width = 1 + data[size - 1] % 48, height = 1 + data[size - 1] / 48 % 48;
  const int32_t band = data[size - 2] % 8;
  try {
    platform::MemorySource source(data, size);
    const image::svg::Document document(source);
    if (!(document.Width() > 0) || !(document.Height() > 0)) std::abort();
    for (bool alpha : {true, false}) {
      fuzzsupport::CheckingSink sink(alpha, std::nullopt);
      document.Render(width, height, sink, 1u << 20, band);
      sink.End();
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
