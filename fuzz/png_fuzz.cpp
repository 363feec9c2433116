// The PNG reader on arbitrary bytes, and the resampling and despeckling that
// follow it: only the program's own errors may come out, every row arrives
// once inside the picture, and a resampled picture has the size asked for.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "checking_sink.h"
#include "cli/smallgroups.h"
#include "cli/motif.h"
#include "cli/resample.h"
#include "conversion/boardmap.h"
#include "platform/errors.h"
#include "image/png/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kPixels = uint64_t{1} << 20;
  fuzzsupport::DecodeEachWay(data, size, kPixels, image::png::Decode);
  // Resampled to a size taken from the last bytes, then despeckled.
  cli::SizeRequest request;
  request.mode = cli::SizeRequest::Mode::Width;
  // 1 to 64 board units.
  request.nanometres = conversion::BoardMap::kNanometresPerUnit * (size ? 1u + data[size - 1] % 64u : 1u);
  cli::MotifMaskBuilder builder(image::DarkRule{}, cli::AlphaUse::Apply);
  cli::Resampler resampler(builder, request, 1, true);
  platform::MemorySource source(data, size);
  try {
    image::png::Decode(source, resampler, kPixels);
  } catch (const platform::Exception&) {
    return 0;
  }
  conversion::DarkMask& mask = builder.Mask();
  if (mask.Width() != static_cast<int32_t>(1 + data[size - 1] % 64)) std::abort();
  const cli::RemovedGroups r = cli::RemoveSmallGroups(mask, 1 + size % 17);
  if (r.Pixels < r.Groups) std::abort();
  return 0;
}
