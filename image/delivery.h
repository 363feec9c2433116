// How a decoder hands its rows to a sink that may take them in more than one
// way: what every reader of a picture with opacity shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/darkrule.h"
#include "image/picture.h"
#include "image/rowsink.h"

namespace image {

// How the rows go to a sink, settled once after Begin: with their alpha when
// the picture has some and the sink takes it, else as dark bits when the sink
// asks for them, else as colours.
struct Delivery {
  bool alpha = false;
  std::optional<DarkRule> dark;
};
Delivery DeliveryFor(const RowSink& sink, bool picture_has_alpha);
// Hands over a row of `width` colours (with alpha where d.alpha) that was not
// made in the sink's own ColourRow.
void DeliverRow(RowSink& sink, const Delivery& d, int32_t y, const TColor* row, size_t width);

}  // namespace image
