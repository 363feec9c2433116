// The whole converter on any file under any name: the first byte picks the
// name, the rest is the file. The kind its bytes show wins over the name,
// whatever the name; the conversion ends in a PCB file or in the program's
// own error.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/convert.h"
#include "image/load.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"in.bmp", "in.png", "in.jpg", "in.JPEG", "in.gif",
                                       "in.svg", "in.svgz", "in.ico", "in.txt",  "in"};
  if (size == 0) return 0;
  const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vesmark-kind-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  const std::string path = dir + "/" + name, output = dir + "/out.pcb";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  const auto shown = image::KindFromContent(data + 1, std::min(size - 1, image::kKindHeadBytes));
  try {
    const image::PictureFile file(platform::U(path));
    if (shown && file.Kind() != *shown) std::abort();
  } catch (const platform::Exception&) {
    if (shown) std::abort();  // a kind the bytes show is never refused by name
  }
  try {
    cli::ConvertRequest request;
    request.settings.Scale = 1 + data[0] % 3;
    // A few bytes can claim a picture of 2^31 pixels (a GIF's screen, say),
    // which takes seconds to fill under the sanitizers: keep them small.
    request.max_pixels = uint64_t{1} << 22;
    cli::ConvertFile(platform::U(path), platform::U(output), request);
  } catch (const platform::Exception&) {
  }
  std::remove(path.c_str());
  std::remove(output.c_str());
  return 0;
}
