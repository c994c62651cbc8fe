#pragma once
// Turns one prepared text line into coded scan lines, run by run, straight from the
// glyph bits of the current font: no bitmap of the line is ever built. While PCX images
// are open the text is merged (AND) with the image lines under it.

#include <cstdint>

// Underlining, switched by ESC 'U' (on) and ESC followed by any other byte (off); it lasts
// across lines, pages and input files.
extern int16_t underline_on;

// Draws text_line (text_length characters) with the current settings and font: chooses
// the glyph rows and how often each is coded for the resolution and the vertical scale,
// and codes them with rasterise_row, or with rasterise_row_overlay for the whole line
// when an image is open as it starts. A vertical scale below 1 counts as 1.
void draw_text_line();
// Codes glyph row `row` of the n characters of `line` as one scan line of exactly 1728
// pixels and counts it in fax.scan_lines; `in_band` tells whether the row is in the
// underline band. Text starts at fax pixel 64 + 16 * left_margin (a negative margin
// counts as 0); a horizontal scale below 1 counts as 1; whatever would pass pixel 1728
// is dropped. A row outside the glyph is drawn as paper. Escape sequences switch
// underline_on even where nothing is drawn. Used while no image is open.
void rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);
// The same, after fill_scan_line (once per call): each output pixel is the AND of the
// text and the image under it; image pixels left of the text start are not drawn, those
// after the text are.
void rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);
