// Loading a picture file by extension: the first byte picks the extension,
// the rest is the file. Only the program's own errors may come out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "image/load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {"bmp", "BMP", "wmf", "emf", "ico", "tif", "TIFF", "png", "jpg", "gif", ""};
  if (size == 0) return 0;
  const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vesmark-load-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  const std::string path = dir + "/input" + (*ext ? std::string(".") + ext : std::string());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  try {
    image::Picture p = image::LoadPictureFromFile(platform::U(path), uint64_t{1} << 22);
    if (p.IsBitmap() && !p.IsEmptyBitmap()) (void)p.Pixel(p.Width() - 1, p.Height() - 1);
    p.MakeBitmap();
  } catch (const platform::Exception&) {
  }
  std::remove(path.c_str());
  return 0;
}
