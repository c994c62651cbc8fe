#pragma once
// The text rasteriser as it was before it built scan lines from whole glyph bytes: every
// glyph pixel handed to the run coder one by one, every repeated row coded again. Kept as
// the model that the fast rasteriser must match byte for byte.

#include <cstdint>
#include <functional>

#include "compose/font.h"
#include "compose/settings.h"
#include "fax/t4_coder.h"
#include "reference_coder.h"

class ReferenceRasteriser {
public:
    // `next_image_line` gives the image line under each overlay pass, as fill_scan_line
    // leaves it.
    ReferenceRasteriser(const telk::Settings& settings, const telk::Font& font, ReferenceCoder& coder,
                        std::function<const telk::ScanLine&()> next_image_line = {})
        : settings_(settings), font_(font), coder_(coder), next_image_line_(std::move(next_image_line))
    {
    }

    void draw_text_line(const uint8_t* line, int16_t n, bool overlay);
    void rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);
    void rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band);

    int16_t underline_on = 0;

private:
    struct RowPass {
        int16_t position = 0;
        int16_t colour = 1;
        int16_t white = 1;
        int16_t length = 0;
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

    const telk::Settings& settings_;
    const telk::Font& font_;
    ReferenceCoder& coder_;
    std::function<const telk::ScanLine&()> next_image_line_;
    RowPass pass_;
};
