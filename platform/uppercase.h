// Upper case as Windows' file systems compare names: each UTF-16 unit by
// itself, through the system's upper-case table (simple mappings of the
// Basic Multilingual Plane only: "ß", "ı" and the units of a surrogate pair
// stay as they are).
#pragma once
#include "platform/ustring.h"

namespace platform {

// By the table built into the program, made from Windows' own upper case
// (scripts/make-tables.sh): the same on every host.
char16_t UpperCaseOfUnit(char16_t c);

// Every unit in upper case: on Windows by the system (LCMapStringEx on the
// invariant locale), elsewhere by the table.
UString UpperCaseOfName(UStringView name);

}  // namespace platform
