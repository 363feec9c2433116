// Notes on a result that will likely disappoint, each one line that says
// what to do; printed on stderr unless --quiet.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/tones.h"
#include "conversion/mask.h"
#include "conversion/outline.h"
#include "image/darkrule.h"

namespace cli {

// More segments than this and the design system may be slow to import them.
constexpr uint64_t kManySegments = 100000;

struct NoteFacts {
  uint64_t Segments = 0;
  const conversion::DarkMask* Motif = nullptr;  // as hatched
  bool Inverted = false;                        // --invert
  uint64_t TransparentInMotif = 0;  // motif pixels less than half opaque, their opacity ignored
  bool TwoToned = true;  // false: the picture's tones are those of a photo, not of drawn art
};

std::vector<std::string> Notes(const NoteFacts& facts);

// Where the motif's share narrower than the pen reaches this, or a gap is
// narrower than the pen, the pen's check gets a note.
constexpr double kNarrowShare = 0.01;

// The note on what a pen of `pen_mm` cannot keep of the motif, when it matters.
std::optional<std::string> PenNote(const conversion::PenCheck& check, double pen_mm, bool outline);

// What a conversion that wrote no segment knows of the reason.
struct EmptyFacts {
  image::DarkRule Rule;          // as applied, also a limit that --threshold auto chose
  uint64_t MotifPixels = 0;      // as hatched
  uint32_t DespeckleBelow = 0;   // --despeckle N
  uint64_t DespeckledGroups = 0, DespeckledPixels = 0;
  // The tones the dark test met; wanted only when the dark test found no
  // motif pixel at all.
  const ToneHistogram* Tones = nullptr;
};

// The note on a conversion that wrote no segment, with what to try.
std::string EmptyMotifNote(const EmptyFacts& facts);

// The note on a motif that fills less than kFilledShare of the side that
// --width or --height gave; nothing when it fills more.
constexpr double kFilledShare = 0.8;
std::optional<std::string> MarginNote(const char* side, double motif_mm, double board_mm);

}  // namespace cli
