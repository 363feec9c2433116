// Whatever the decoder accepts is converted under every setting combination,
// and the records must equal those of the plain position-by-position scan
// (which reads the edges at columns -1 and width, rows -1 and height).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "support/reference_hatch.h"

namespace {
class PictureSink : public platform::RowSink {
 public:
  void Begin(int32_t width, int32_t height) override {
    w_ = width;
    h_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  void Row(int32_t y, const platform::TColor* p) override {
    std::copy(p, p + w_, pixels_.begin() + static_cast<ptrdiff_t>(y) * w_);
  }
  platform::Picture Take() { return platform::Picture(w_, h_, std::move(pixels_)); }

 private:
  int32_t w_ = 0, h_ = 0;
  std::vector<platform::TColor> pixels_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::bmp::MemorySource source(data, size);
  PictureSink sink;
  try {
    platform::bmp::Decode(source, sink, uint64_t{1} << 16);
  } catch (const platform::Exception&) {
    return 0;
  }
  const platform::Picture picture = sink.Take();
  const conversion::DarkMask mask = conversion::DarkMask::FromPicture(picture);
  for (int combo = 0; combo < 48; ++combo) {
    conversion::ConversionSettings s;
    s.Scale = 1 + combo % 3;
    s.VerticalSegments = (combo / 3) & 1;
    s.ElongateWhereNecessary = (combo / 6) & 1;
    s.ElongateAll = s.ElongateWhereNecessary && ((combo / 12) & 1);
    s.ConvertToComponent = (combo / 24) & 1;
    s.FileFormatIndex = combo & 1;
    platform::StringList list;
    conversion::PcbLinesResult r = conversion::BuildPcbLines(mask, s, u"fuzz.pcb", list);
    std::vector<std::string> expected = testsupport::ReferenceHatch(picture, s, r.MaxLayer).Records();
    std::vector<std::u16string> lines = list.Lines();
    const size_t first = s.ConvertToComponent ? 16 : 12;  // after "    Lines ("
    if (lines.size() != first + expected.size() + (s.ConvertToComponent ? 3 : 2)) std::abort();
    for (size_t i = 0; i < expected.size(); ++i)
      if (platform::Utf16ToUtf8(lines[first + i]) != expected[i]) std::abort();
  }
  return 0;
}
