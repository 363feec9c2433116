/*
 * Turns the figures of a conversion into lines of advice; printing them is left to the caller.
 * Notes runs independent checks and may return several lines or none, while EmptyMotifNote returns
 * one text for a conversion without segments, asking first what hatching was left with, then about
 * despeckling, transparency and the dark test. MarginNote and PenNote compare a share with a limit
 * from the header and return nothing when it gives no cause.
 */
#include "cli/notes.h"

#include <cstdio>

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
    // Widened before the product: 65536 x 65536 pixels would not fit 32 bits.
    const uint64_t area = static_cast<uint64_t>(m->Width()) * static_cast<uint64_t>(m->Height());
    // Strictly more than half: of 10 x 10 pixels, 50 give no note and 51 do. The pixels are
    // counted only once the corners and the tones already speak for it.
    if (corners && f.TwoToned && 2 * CountPixels(*m) > area)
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

std::string EmptyMotifNote(const EmptyFacts& f) {
  std::string note = "no segment was written: ";
  if (f.MotifPixels) {
    // Only single pixels with no dark pixel to join them to are left.
    return note + (f.MotifPixels == 1 ? "the motif is one pixel" : "the motif's " + std::to_string(f.MotifPixels) +
                                                                         " pixels stand each alone") +
           ", and a single pixel with no dark neighbour is a segment only when it is elongated: at a --pitch of 2 "
           "or more with --elongate necessary (the default) or all";
  }
  // The motif is empty from here on, so if despeckling removed pixels it removed all there were.
  if (f.DespeckledPixels) {
    return note + "--despeckle " + std::to_string(f.DespeckleBelow) + " removed the whole motif (" +
           std::to_string(f.DespeckledGroups) + (f.DespeckledGroups == 1 ? " group" : " groups") + ", " +
           std::to_string(f.DespeckledPixels) + (f.DespeckledPixels == 1 ? " pixel" : " pixels") +
           "); a smaller --despeckle keeps its larger groups";
  }
  const ToneHistogram* t = f.Tones;
  // Asked before the threshold is blamed: with no tone counted, another limit would find no motif
  // pixel either.
  if (t && t->Pixels() && !t->Counted()) return note + "every pixel is transparent; --no-alpha lets the colours decide";
  const std::string limit = std::to_string(f.Rule.Limit);
  note += f.Rule.Invert ? "with --invert the light pixels are the motif, and no pixel is light (red + green + blue "
                          "above " + limit + ")"
                        : "no pixel is dark (red + green + blue at most " + limit + ")";
  // Darkest and Lightest below are read only with at least one pixel counted.
  if (!t || !t->Counted()) return note;
  std::vector<std::string> tries;
  // Light art on a transparent ground: nothing but the art is opaque.
  if (t->Counted() < t->Pixels())
    tries.push_back(f.Rule.Invert ? "for dark art on a transparent ground, leave out --invert"
                                  : "for light art on a transparent ground, --invert takes the light pixels as the "
                                    "motif");
  // Dark means at most the limit, so a darkest sum of 600 becomes motif at 600. With --invert,
  // light means above the limit, so a lightest sum of 300 needs 299 or less. Two different sums
  // also keep Lightest() - 1 from falling below 0.
  if (t->Darkest() < t->Lightest())
    tries.push_back(f.Rule.Invert ? "for dark colours, --threshold auto, or --threshold " +
                                        std::to_string(t->Lightest() - 1) + " or less (the lightest pixel's sum is " +
                                        std::to_string(t->Lightest()) + ")"
                                  : "for pale colours, --threshold auto, or --threshold " +
                                        std::to_string(t->Darkest()) + " or more (the darkest pixel's sum)");
  if (tries.empty())
    return note + "; the picture is of one colour, red + green + blue " + std::to_string(t->Darkest()) +
           " everywhere";
  for (const std::string& s : tries) note += "; " + s;
  return note;
}

std::optional<std::string> MarginNote(const char* side, double motif_mm, double board_mm) {
  // On a 20 mm board a motif of 15 mm is under the 16 mm limit and reads "15.0 of the board's 20.0
  // mm (75%)". Written as a negation, the test also ends here for a NaN, and for a motif and board
  // of 0 mm before the division.
  if (!(motif_mm < kFilledShare * board_mm)) return std::nullopt;
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.1f of the board's %.1f mm (%.0f%%)", motif_mm, board_mm,
                100 * motif_mm / board_mm);
  return std::string("the motif's ") + side + " is only " + figures +
         ": the picture has margins; --trim cuts them, so that the motif itself gets the size asked for";
}

std::optional<std::string> PenNote(const conversion::PenCheck& check, double pen_mm, bool outline) {
  // 20 of 1000 samples are 2 %, above the limit of 1 %; 5 are not. The first test keeps narrow
  // false without samples, where 0 >= 0 would make it true.
  const bool narrow = check.MotifSamples && double(check.NarrowSamples) >= kNarrowShare * double(check.MotifSamples);
  if (!narrow && !check.NarrowGaps) return std::nullopt;
  char pen[64], share[32];
  std::snprintf(pen, sizeof pen, "the pen (%.4f mm, the pitch)", pen_mm);
  std::snprintf(share, sizeof share, "%.1f", 100.0 * double(check.NarrowSamples) / double(check.MotifSamples));
  const bool one = check.NarrowGaps == 1;
  const std::string gaps = std::to_string(check.NarrowGaps) + (one ? " gap is narrower than " : " gaps are narrower than ");
  std::string note;
  if (narrow)
    note = std::string(share) + " % of the motif is narrower than " + pen + " and prints wider than " +
           (outline ? "it is drawn" : "the picture shows it");
  // After a first half the pen is "it"; alone, this half names the pen itself.
  if (check.NarrowGaps)
    note += narrow ? "; " + gaps + "it and " + (one ? "closes" : "close") : gaps + pen + " and " + (one ? "closes" : "close");
  return note + "; a larger --width or a smaller --pitch keeps them (--preview marks them)";
}

}  // namespace cli
