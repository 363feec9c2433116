#include "cli/notes.h"

#include "cli/tally.h"

namespace cli {

std::vector<std::string> Notes(const NoteFacts& f) {
  std::vector<std::string> notes;
  if (f.Segments > kManySegments)
    notes.push_back(std::to_string(f.Segments) +
                    " segments: the design system may be slow to import them; a larger --pitch, a smaller "
                    "--width or --despeckle gives fewer");
  // Four corners need two rows and two columns.
  if (const conversion::DarkMask* m = f.Motif; m && m->Width() > 1 && m->Height() > 1) {
    const int32_t right = m->Width() - 1, bottom = m->Height() - 1;
    const bool corners = m->Get(0, 0) && m->Get(right, 0) && m->Get(0, bottom) && m->Get(right, bottom);
    const uint64_t area = static_cast<uint64_t>(m->Width()) * static_cast<uint64_t>(m->Height());
    if (corners && 2 * CountPixels(*m) > area)
      notes.push_back(f.Inverted ? "the motif covers more than half of the picture and all four corners: likely "
                                   "dark art on a light ground; without --invert the dark pixels are the motif"
                                 : "the motif covers more than half of the picture and all four corners: likely "
                                   "white-on-black art; --invert takes the light pixels as the motif");
  }
  if (f.TransparentInMotif)
    notes.push_back("the bitmap's transparency is ignored, and " + std::to_string(f.TransparentInMotif) +
                    (f.TransparentInMotif == 1 ? " pixel less than half opaque is"
                                               : " pixels less than half opaque are") +
                    " in the motif; --alpha makes them background");
  return notes;
}

}  // namespace cli
