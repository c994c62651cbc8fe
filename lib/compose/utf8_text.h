#pragma once
// Text written in UTF-8, drawn with fonts laid out in code page 437: each character
// becomes the code of its glyph, a plain stand-in, or "?".

#include <cstddef>

namespace telk {

// Decodes the zero-terminated `line` as UTF-8 into `codes` (room for as many bytes as
// `line` holds, and the zero). ASCII stays as it is, controls included, so that tabs,
// form feeds, escapes and line ends keep their meaning. Every other character becomes its
// code page 437 code (32 to 255, never a control), its stand-in (a dash "-", quotes,
// "...", " ", "EUR"), or "?" when it has neither, counted in `unmapped`. A byte that
// begins no valid sequence stands for itself, as in a code page 437 file. Returns the
// number of codes; `codes` is zero-terminated.
std::size_t decode_utf8_line(const char* line, char* codes, long& unmapped);

}  // namespace telk
