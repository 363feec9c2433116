/*
 * Picks the one form in which a sink gets its rows, then hands over each row in it.
 */
#include "image/delivery.h"

#include "image/rowkernels.h"

namespace image {

Delivery DeliveryFor(const RowSink& sink, bool picture_has_alpha) {
  Delivery d;
  d.alpha = picture_has_alpha && sink.TakesAlpha();
  // Left empty when alpha is chosen, since dark bits cannot carry opacity.
  if (!d.alpha) d.dark = sink.DarkRowRule();
  return d;
}

void DeliverRow(RowSink& sink, const Delivery& d, int32_t y, const TColor* row, size_t width) {
  if (d.alpha)
    sink.AlphaRow(y, row);
  else if (d.dark)
    DarkBitsOfColours(row, width, *d.dark, sink.DarkRow(y));
  else
    sink.Row(y, row);
}

}  // namespace image
