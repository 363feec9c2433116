// Running vesmark-convert in-process, and the pictures and files its tests use.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert.h"
#include "support/art.h"
#include "support/bmpwriter.h"
#include "support/tempdir.h"

namespace clitest {

namespace fs = std::filesystem;
// What every converter test uses of the general test support.
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

struct Result {
  int code;
  std::string out;
  std::string err;
};

// The arguments as main() hands them over: bytes of names kept as they are
// (the same as UTF-8 text where they are valid UTF-8).
inline Result RunCli(const std::vector<std::string>& args) {
  std::vector<std::u16string> u;
  for (const std::string& a : args) u.push_back(platform::NameFromBytes(a));
  std::ostringstream out, err;
  int code = cli::Run(u, out, err);
  return {code, out.str(), err.str()};
}

inline std::string S(const fs::path& p) { return platform::Utf16ToUtf8(p.u16string()); }

inline fs::path WriteArt(const testsupport::TempDir& dir, const std::string& name, const std::vector<std::string>& art) {
  fs::path p = dir / name;
  testsupport::WriteFile(p, testsupport::Bmp24(testsupport::PictureFromArt(art)));
  return p;
}

// The records between "    Lines (" and "    )", without their indentation and parentheses.
inline std::vector<std::string> Records(const std::string& file) {
  std::vector<std::string> records;
  size_t start = file.find("    Lines (\r\n");
  if (start == std::string::npos) return {"no lines section"};
  size_t pos = start + 13;
  while (file.compare(pos, 7, "      (") == 0) {
    size_t end = file.find(")\r\n", pos);
    records.push_back(file.substr(pos + 7, end - pos - 7));
    pos = end + 3;
  }
  return records;
}

// A picture from 8-bit R, G, B, A pixels, top row first; a pixel less than
// half opaque becomes `background` unless it is 0, as the converter takes it.
inline image::Picture FromRgba(const std::string& rgba, int32_t width, image::TColor background = 0) {
  std::vector<image::TColor> pixels;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(rgba[i + k]); };
    pixels.push_back(background && b(3) < 128 ? background : image::RGB(b(0), b(1), b(2)));
  }
  const int32_t height = static_cast<int32_t>(pixels.size()) / width;
  return image::Picture(width, height, std::move(pixels));
}

// Converts `input` into dir/<out>/x.pcb (so that every file's component has
// one name) and returns the file's bytes.
inline std::string Convert(const TempDir& dir, const fs::path& input, const std::string& out,
                           std::vector<std::string> args, Result* result = nullptr) {
  fs::create_directories(dir / out);
  args.insert(args.begin(), {S(input), "-o", S(dir / out / "x.pcb")});
  Result r = RunCli(args);
  EXPECT_EQ(r.code, 0) << r.err;
  if (result) *result = r;
  return ReadFile(dir / out / "x.pcb");
}

// The lines of a text, without their "\n".
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace clitest
