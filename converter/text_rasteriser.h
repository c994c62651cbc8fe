#pragma once
// Turns one prepared text line into coded scan lines, run by run, straight from the
// glyph bits of the current font: no bitmap of the line is ever built. While PCX images
// are open the text is merged (AND) with the image lines under it.

#include <cstdint>

// Underlining, switched by ESC 'U' (on) and ESC followed by any other byte (off); it lasts
// across lines, pages and input files.
extern int16_t underline_on;

// Draws text_line (text_length characters) with the current settings and font: chooses
// the glyph rows and how often each is coded for the resolution and the vertical scale.
void draw_text_line();
// Codes glyph row `row` of the n characters of `line` as one scan line; `in_band` tells
// whether the row is in the underline band. Used while no image is open.
void rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);
// The same, merging the text with the next line of every open image.
void rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);
