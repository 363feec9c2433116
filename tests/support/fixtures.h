// The files under tests/data as bytes, and test names made from their names.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f) << path;
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The names, without their extension, of the files in `folder` that end in
// `extension` (".png"), sorted.
inline std::vector<std::string> FixtureNames(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == extension) names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fixture's name as the name of a parameterized test ('-' is not allowed there).
inline std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

// Whether a JPEG file's frame header (SOF0 or SOF2) gives its components
// different sampling factors: colour stored at less than the picture's
// resolution, which the system's codec on Windows upsamples its own way, so
// that its colours near colour edges are not libjpeg-turbo's.
inline bool JpegSubsampled(const Bytes& b) {
  for (size_t i = 2; i + 10 < b.size();) {
    const size_t length = (size_t{b[i + 2]} << 8) | b[i + 3];
    if (b[i + 1] == 0xC0 || b[i + 1] == 0xC2) {
      for (size_t k = 1; k < b[i + 9] && i + 12 + 3 * k < b.size(); ++k)
        if (b[i + 11 + 3 * k] != b[i + 11]) return true;
      return false;
    }
    i += 2 + length;
  }
  return false;
}

#ifdef _WIN32
constexpr bool kSystemJpegCodec = true;
#else
constexpr bool kSystemJpegCodec = false;
#endif

}  // namespace testsupport
