// Notes on a result that will likely disappoint, each one line that says
// what to do; printed on stderr unless --quiet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/mask.h"

namespace cli {

// More segments than this and the design system may be slow to import them.
constexpr uint64_t kManySegments = 100000;

struct NoteFacts {
  uint64_t Segments = 0;
  const conversion::DarkMask* Motif = nullptr;  // as hatched
  bool Inverted = false;                        // --invert
  uint64_t TransparentInMotif = 0;  // motif pixels less than half opaque, their opacity ignored
};

std::vector<std::string> Notes(const NoteFacts& facts);

}  // namespace cli
