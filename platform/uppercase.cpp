#include "platform/uppercase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {
struct UpperCaseRun {
  char16_t first, last;
  uint8_t stride;
  int32_t delta;
};
#include "platform/uppercase_table.inc"
}  // namespace

char16_t UpperCaseOfUnit(char16_t c) {
  // The last run that starts at or before c.
  const UpperCaseRun* r = std::upper_bound(std::begin(kUpperCaseRuns), std::end(kUpperCaseRuns), c,
                                           [](char16_t v, const UpperCaseRun& run) { return v < run.first; });
  if (r == std::begin(kUpperCaseRuns)) return c;
  --r;
  if (c > r->last || (c - r->first) % r->stride != 0) return c;
  return static_cast<char16_t>(c + r->delta);
}

UString UpperCaseOfName(UStringView name) {
  UString out(name);
#ifdef _WIN32
  if (!out.empty()) {
    const int n = static_cast<int>(name.size());
    const wchar_t* in = reinterpret_cast<const wchar_t*>(name.data());
    wchar_t* dest = reinterpret_cast<wchar_t*>(out.data());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, n, dest, n, nullptr, nullptr, 0) == n) {
      // A system that also maps characters beyond the BMP does so where the
      // file system does not: their units stay as they came.
      for (size_t i = 0; i < out.size(); ++i)
        if (name[i] >= 0xD800 && name[i] <= 0xDFFF) out[i] = name[i];
      return out;
    }
    out.assign(name);  // a text the system refuses (lone surrogates): by the table
  }
#endif
  for (char16_t& c : out) c = UpperCaseOfUnit(c);
  return out;
}

}  // namespace platform
