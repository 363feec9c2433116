// Small pictures drawn as text for tests: '#' dark (black), '.' light (white).
#pragma once
#include <string>
#include <vector>

#include "conversion/mask.h"
#include "image/picture.h"

namespace testsupport {

// Turns rows of text into a picture and, through it, a dark mask; rows must be equally long,
// because the first one sets the width.
inline image::Picture PictureFromArt(const std::vector<std::string>& rows) {
  const int h = static_cast<int>(rows.size());
  // Without rows there is no rows[0] to measure, so the width is 0 as well.
  const int w = h ? static_cast<int>(rows[0].size()) : 0;
  std::vector<image::TColor> pixels;
  for (const std::string& row : rows)
    for (char c : row) pixels.push_back(c == '#' ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255));
  return image::Picture(w, h, std::move(pixels));
}

inline conversion::DarkMask MaskFromArt(const std::vector<std::string>& rows) {
  return conversion::DarkMask::FromPicture(PictureFromArt(rows));
}

}  // namespace testsupport
