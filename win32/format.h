// Numbers in text as the user reads them.
#pragma once
#include <initializer_list>

#include "platform/ustring.h"

namespace win32 {

// The decimal separator of the user's regional settings.
platform::UString DecimalSeparator();

// Fills the "%0.Nf" (or "%.Nf") fields of `format` with the values in order:
// fixed point with N decimals, no minimum width, no digit grouping, the
// user's decimal separator. "%%" gives "%".
platform::UString FormatFloat(platform::UStringView format, std::initializer_list<double> values);
platform::UString FormatFloat(platform::UStringView format, std::initializer_list<double> values, const platform::UString& separator);

}  // namespace win32
