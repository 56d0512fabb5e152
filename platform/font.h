#pragma once
// The built-in 8x16 bitmap font for the characters 32..127.

#include <cstdint>

namespace platform {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kFirstGlyph = 32;
inline constexpr int kLastGlyph = 127;

// The 16 rows of a glyph, top row first; bit 7 of a row is its leftmost
// pixel. Characters outside 32..127 get nullptr (nothing is drawn).
const std::uint8_t* GlyphRows(int character);

}  // namespace platform
