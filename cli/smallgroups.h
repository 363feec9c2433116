// Removing specks from the motif: small groups of pixels that would each
// become a segment or a few and that a scan or a dither leaves by the hundred.
#pragma once
#include <cstdint>

#include "conversion/mask.h"

namespace cli {

struct RemovedGroups {
  uint64_t Groups = 0;  // groups removed
  uint64_t Pixels = 0;  // their pixels
};

// Clears every group of fewer than `min_pixels` set pixels, a group being
// the pixels joined to each other across sides or corners (8-connected).
// One pass over the rows' runs with a union-find of the groups of two rows at
// a time: a group is whole when no run of the next row continues it, and is
// then found again from one of its pixels and cleared. Memory beside the
// mask in proportion to the runs of two rows and of the largest group
// cleared, never to the whole picture's runs, and no recursion.
RemovedGroups RemoveSmallGroups(conversion::DarkMask& mask, uint64_t min_pixels);

}  // namespace cli
