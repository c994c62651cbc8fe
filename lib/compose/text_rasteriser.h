#pragma once
// Turns one prepared text line into coded scan lines from the glyph bits of the current
// font: each scan line is built in one row of pixels from whole glyph bytes, shifted into
// place, and coded run by run. The glyphs are placed once per text line, and when every
// one of them fits in 32 pixels at scale 1 the ink of all their rows is laid down at once
// (at most 127 rows of 1728 pixels). While PCX images are open the text is merged (AND)
// with the image lines under it. A scan line that the vertical scale repeats is copied
// rather than built again.

#include <cstdint>
#include <vector>

#include "compose/font.h"
#include "compose/image_slots.h"
#include "compose/settings.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

namespace telk {

class TextRasteriser {
public:
    TextRasteriser(const Settings& settings, const Font& font, T4Coder& coder, ImageSlots& images)
        : settings_(settings), font_(font), coder_(coder), images_(images)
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
    // A glyph as a text line places it: the same on every row of the line.
    struct PlacedGlyph {
        const uint8_t* bits;  // its row 0
        int cursor;           // scan line pixel where it starts
        int16_t width;        // pixels drawn of each of its rows, before the scale
        uint8_t stride;       // bytes per row
        int8_t underline;     // 1 or 0 as an escape before it set it; -1 as the pass starts
        // A glyph at scale 1 no wider than 32 pixels whose every row has 4 bytes of glyph
        // memory from its start is drawn from those 4 bytes: the pixels of `mask` (its own).
        bool simple;
        uint64_t mask;
    };

    int margin_pixels() const;
    int horizontal_scale() const;
    int glyph_of(uint8_t c) const;
    int drawn_width(int c) const;
    bool row_in_glyph(int8_t row) const;
    void lay_out(const uint8_t* line, int16_t n);
    void code_pass(int8_t row, int16_t in_band, bool overlay);
    // The scan line of glyph row `row`: one that ink_line built, or row_ built now.
    const ScanLine& build_row(int8_t row, int16_t in_band);
    void ink_line();
    void ink_bits(int pixel, uint64_t bits);
    void ink_span(int from, int to);

    const Settings& settings_;
    const Font& font_;
    T4Coder& coder_;
    ImageSlots& images_;
    // The glyphs of the line being drawn, and what its escapes leave underline_on at
    // after a pass (-1: it has none, underline_on stays).
    std::vector<PlacedGlyph> placed_;
    bool all_simple_ = true;
    // Every glyph simple, starting on a byte and a whole number of bytes wide: its rows'
    // bytes are then the scan line's own.
    bool all_whole_bytes_ = true;
    int8_t underline_after_ = -1;
    // The ink of the scan line being built, 64 pixels a word, pixel x in bit 63 - (x mod 64)
    // of word x / 64, in the coder's coordinates (after the border); no glyph starts at
    // pixel 1664 or later. One word more, so that a glyph's bits may always spill into the
    // next.
    static constexpr int ink_words = scan_line_bytes / 8 + 1;
    uint64_t ink_[ink_words]{};
    // Every glyph row of the line as a scan line, when ink_line could build them
    // (line_ink_rows_ rows, else 0), and the ink it builds them from, ink_words a row.
    std::vector<ScanLine> line_rows_;
    std::vector<uint64_t> line_ink_;
    int line_ink_rows_ = 0;
    ScanLine row_{};  // the scan line as the coder takes it, 1 white
    // Where underlined characters of width 0 lie on it, left to right.
    std::vector<int16_t> breaks_;
};

}  // namespace telk
