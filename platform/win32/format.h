// Numbers in text as the user reads them.
#pragma once
#include <initializer_list>

#include "platform/ustring.h"

namespace platform::win32 {

// The decimal separator of the user's regional settings.
UString DecimalSeparator();

// Fills the "%0.Nf" (or "%.Nf") fields of `format` with the values in order:
// fixed point with N decimals, no minimum width, no digit grouping, the
// user's decimal separator. "%%" gives "%".
UString FormatFloat(UStringView format, std::initializer_list<double> values);
UString FormatFloat(UStringView format, std::initializer_list<double> values, const UString& separator);

}  // namespace platform::win32
