// Whatever the decoder accepts is converted under every setting combination,
// its dark mask read straight from the file equals the one from its colours,
// and the records must equal those of the plain position-by-position scan
// (which reads the edges at columns -1 and width, rows -1 and height).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion/pcbfile.h"
#include "image/bmp/decoder.h"
#include "platform/errors.h"
#include "image/load.h"
#include "support/reference_hatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemorySource source(data, size);
  image::Picture picture;
  try {
    picture = image::DecodeBitmap(source, uint64_t{1} << 14);
  } catch (const platform::Exception&) {
    return 0;
  }
  const conversion::DarkMask mask = conversion::DarkMask::FromPicture(picture);
  // The decoder's own thresholding into the mask words gives the same mask.
  {
    platform::MemorySource again(data, size);
    conversion::DarkMaskBuilder builder;
    image::bmp::Decode(again, builder, uint64_t{1} << 16);
    const conversion::DarkMask& direct = builder.Mask();
    if (direct.Width() != mask.Width() || direct.Height() != mask.Height()) std::abort();
    for (int32_t y = 0; y < mask.Height(); ++y)
      for (size_t w = 0; w < mask.WordsPerRow(); ++w)
        if (direct.Row(y)[w] != mask.Row(y)[w]) std::abort();
  }
  for (int combo = 0; combo < 48; ++combo) {
    conversion::ConversionSettings s;
    s.Scale = 1 + combo % 3;
    s.VerticalSegments = (combo / 3) & 1;
    s.SetElongation(!((combo / 6) & 1)   ? conversion::Elongation::None
                    : (combo / 12) & 1 ? conversion::Elongation::All
                                       : conversion::Elongation::WhereNecessary);
    s.ConvertToComponent = (combo / 24) & 1;
    s.FileFormatIndex = combo & 1;
    platform::StringList list;
    conversion::BuildPcbLines(mask, s, u"fuzz.pcb", list);
    std::vector<std::string> expected = testsupport::ReferenceHatch(picture, s, s.SegmentLayer()).Records();
    std::vector<std::u16string> lines = list.Lines();
    const size_t first = s.ConvertToComponent ? 16 : 12;  // after "    Lines ("
    if (lines.size() != first + expected.size() + (s.ConvertToComponent ? 3 : 2)) std::abort();
    for (size_t i = 0; i < expected.size(); ++i)
      if (platform::Utf16ToUtf8(lines[first + i]) != expected[i]) std::abort();
  }
  return 0;
}
