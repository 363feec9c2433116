// What the file code of each system shares.
#pragma once
#include <cstddef>

#include "platform/ustring.h"

namespace platform {

// A system's error text without its trailing blanks and full stops.
UString TrimReason(UString text);

// How many of n bytes the write seam (testing::FailWritesAfter) lets through;
// sets *fail when it stops the write there.
size_t AllowedBytes(size_t n, bool* fail);

}  // namespace platform
