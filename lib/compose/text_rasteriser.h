#pragma once
// Turns one prepared text line into coded scan lines, run by run, straight from the
// glyph bits of the current font: no bitmap of the line is ever built. While PCX images
// are open the text is merged (AND) with the image lines under it.

#include <cstdint>

#include "compose/font.h"
#include "compose/pcx_images.h"
#include "compose/settings.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

namespace telk {

class TextRasteriser {
public:
    TextRasteriser(const Settings& settings, const Font& font, T4Coder& coder, FaxWriter& fax, PcxImages& images)
        : settings_(settings), font_(font), coder_(coder), fax_(fax), images_(images)
    {
    }

    // Draws the n characters of `line` (followed by a 0 byte) with the current settings and font: chooses
    // the glyph rows and how often each is coded for the resolution and the vertical scale,
    // and codes them with rasterise_row, or with rasterise_row_overlay for the whole line
    // when an image is open as it starts. A vertical scale below 1 counts as 1.
    void draw_text_line(const uint8_t* line, int16_t n);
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

    // Underlining, switched by ESC 'U' (on) and ESC followed by any other byte (off); it
    // lasts across lines, pages and input files.
    int16_t underline_on = 0;

private:
    // The working state of one row pass. Runs go to the coder as soon as the colour
    // changes; the coder's own colour toggle follows them. The run being built never
    // reaches past fax pixel 1728: pixels beyond the line's end are dropped, so that no
    // margin, scale or glyph width, however large, can code a line longer than the page
    // or a run outside the code tables.
    struct RowPass {
        int16_t position = 0;  // fax pixel where the run being built starts
        int16_t colour = 1;    // the run coder's toggle, 1 white
        int16_t white = 1;     // colour of the run being built
        int16_t length = 0;    // its pixels so far
    };

    int margin_pixels() const;
    int horizontal_scale() const;
    void start_pass();
    bool line_full() const;
    void add_pixels(int16_t white, int count);
    void add_underlined_cell(int count);
    void finish_pass();
    bool take_escape(const uint8_t* line, int16_t n, int16_t& i);
    int glyph_of(uint8_t c) const;
    int drawn_width(int c) const;
    int drawable_glyph(const uint8_t* line, int16_t n, int16_t& i, int& w);
    bool row_in_glyph(int8_t row) const;
    bool image_white(int pixel) const;

    const Settings& settings_;
    const Font& font_;
    T4Coder& coder_;
    FaxWriter& fax_;
    PcxImages& images_;
    RowPass pass_;
};

}  // namespace telk
