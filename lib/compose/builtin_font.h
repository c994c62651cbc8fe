#pragma once
// The built-in 16 x 16 font, in place until a font switch loads one from a font file.
//
// 256 glyphs of code page 437, 32 bytes each: 16 rows of 2 bytes, top row first,
// pixel x of a row in bit 7 - (x mod 8) of byte x / 8, 1 = paper, 0 = ink.
// The glyph of character c starts at byte 32 * c.

#include <cstdint>

namespace telk {

inline constexpr int builtin_glyph_rows = 16;
inline constexpr int builtin_glyph_stride = 2;
inline constexpr int builtin_glyph_bytes = builtin_glyph_rows * builtin_glyph_stride;
inline constexpr int builtin_font_bytes = 256 * builtin_glyph_bytes;

// The designs of the 32-bit build.
extern const uint8_t builtin_font_plain[builtin_font_bytes];
// The DOS build's variant: the same designs, emboldened.
extern const uint8_t builtin_font_bold[builtin_font_bytes];

}  // namespace telk
