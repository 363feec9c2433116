// Runs the fuzz harnesses over the regression inputs and the seed corpus, so
// that every old finding stays fixed in the normal test suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/tempdir.h"

// C linkage leaves the parameter types out of the symbol name, so the linker will not notice if
// one of these declarations drifts from its definition.
extern "C" int VesmarkFuzzBmp(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzConvert(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzPng(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzOutline(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzJpeg(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzGif(const uint8_t* data, size_t size);
extern "C" int VesmarkFuzzSvg(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputPassesTheHarnesses) {
  size_t files = 0;
  // VESMARK_SOURCE_DIR must be a string literal, since each path is joined to it at compile time.
  for (const char* dir : {VESMARK_SOURCE_DIR "/fuzz/regressions", VESMARK_SOURCE_DIR "/fuzz/corpus",
                          VESMARK_SOURCE_DIR "/tests/data/bmp", VESMARK_SOURCE_DIR "/tests/data/png",
                          VESMARK_SOURCE_DIR "/tests/data/jpeg", VESMARK_SOURCE_DIR "/tests/data/gif",
                          VESMARK_SOURCE_DIR "/tests/data/svg"}) {
    // The iterator below would throw on a folder that does not exist.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      const std::string bytes = testsupport::ReadFile(entry.path());
      SCOPED_TRACE(entry.path().string());
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      // Each input goes through all seven harnesses whatever folder it came from, so a PNG also
      // reaches the BMP and SVG ones. The results are dropped: passing means that each call
      // returns.
      VesmarkFuzzBmp(data, bytes.size());
      VesmarkFuzzConvert(data, bytes.size());
      VesmarkFuzzPng(data, bytes.size());
      VesmarkFuzzOutline(data, bytes.size());
      VesmarkFuzzJpeg(data, bytes.size());
      VesmarkFuzzGif(data, bytes.size());
      VesmarkFuzzSvg(data, bytes.size());
      ++files;
    }
  }
  // Without this, a wrong source path would pass with nothing run; one file from any folder
  // satisfies it.
  EXPECT_GT(files, 0u) << "the seed corpus was not found";
  RecordProperty("inputs", static_cast<int>(files));
}
