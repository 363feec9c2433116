// Numbers as files store them, in either byte order: the one reader of
// 16- and 32-bit values from bytes.
#pragma once
#include <cstdint>

namespace platform {

// Least significant byte first (BMP, ICO, WMF, EMF, Windows' own samples).
constexpr uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
constexpr uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Most significant byte first (PNG).
constexpr uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
constexpr uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

}  // namespace platform
