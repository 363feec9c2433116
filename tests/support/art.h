// Small pictures drawn as text for tests: '#' dark (black), '.' light (white).
#pragma once
#include <string>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/picture.h"

namespace testsupport {

inline platform::Picture PictureFromArt(const std::vector<std::string>& rows) {
  const int h = static_cast<int>(rows.size());
  const int w = h ? static_cast<int>(rows[0].size()) : 0;
  std::vector<platform::TColor> pixels;
  for (const std::string& row : rows)
    for (char c : row) pixels.push_back(c == '#' ? platform::RGB(0, 0, 0) : platform::RGB(255, 255, 255));
  return platform::Picture(w, h, std::move(pixels));
}

inline conversion::DarkMask MaskFromArt(const std::vector<std::string>& rows) {
  return conversion::DarkMask::FromPicture(PictureFromArt(rows));
}

}  // namespace testsupport
