#pragma once
// The one current font of a run: font-wide values, three per-character tables and a
// fixed block of glyph memory. It starts as the built-in 16 x 16 font; load_font
// replaces it with a font from the font file.

#include <cstdint>

#include "common/run_context.h"

namespace telk {

inline constexpr int glyph_memory_size = 24600;

struct Font {
    char kind;               // 'P' proportional; anything else fixed
    char resolution;         // 'L' normal, 'H' fine vertical resolution
    int8_t stride;           // bytes per glyph row (of the last character, for 'P')
    int8_t cell_width;
    int8_t cell_height;
    int8_t underline_row;    // first underlined row is underline_row + 2
    int8_t underline_rows;
    uint8_t glyph_width[256];
    uint8_t glyph_stride[256];
    const uint8_t* glyph_bits[256];  // where each glyph starts in glyph_memory, or null
    uint8_t glyph_memory[glyph_memory_size];
};

// The built-in font of the variant with its glyphs in place and its tables not yet laid
// out (init_font_tables does that).
void set_builtin_font(Font& font, Variant variant);
// Gives every character the layout of the current font-wide values: with the built-in
// font, character c at byte 32 * c.
void init_font_tables(Font& font);

// Which font to load: its number, counted from 0, in the file `file`, looked for as named,
// then in `companion_dir`, and only when both fail, a relative name in `data_dir`, where
// the font file installed with the programs lies (empty or null: not looked for there).
struct FontRequest {
    int16_t number;
    const char* file;
    const char* companion_dir;
    const char* data_dir = nullptr;
};

// Loads the requested font into `font`. Reports errors 3, 4 and 5; a load that fails
// leaves the font as it was, underline values included. A file that ends inside the width
// table or the glyphs still loads: the tables are laid out in full and the bytes it lacks
// keep their old values.
void load_font(Font& font, const FontRequest& request, const RunContext& context);

}  // namespace telk
