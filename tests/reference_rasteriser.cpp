/*
 * Draws a text line as a series of coded scan lines, alone or over an image. draw_text_line picks
 * the font rows and how often each is repeated. Every pass opens a white run in start_pass,
 * lengthens or replaces it in add_pixels and closes the line in finish_pass. A run goes to the
 * coder when the colour changes or the line ends, so position plus length is the current pixel.
 * underline_on is not reset between passes: what the last escape set still holds when the next
 * pass begins.
 */
#include "reference_rasteriser.h"

using namespace telk;

namespace {

constexpr int border_pixels = 64;
constexpr int scan_line_pixels = scan_line_bytes * 8;
constexpr uint8_t escape = 27;

}  // namespace

int ReferenceRasteriser::margin_pixels() const
{
    return settings_.left_margin > 0 ? 16 * settings_.left_margin : 0;
}

int ReferenceRasteriser::horizontal_scale() const
{
    return settings_.scale_x > 0 ? settings_.scale_x : 1;
}

void ReferenceRasteriser::start_pass()
{
    const int start = border_pixels + margin_pixels();
    pass_.position = 0;
    pass_.colour = 1;
    pass_.white = 1;
    pass_.length = static_cast<int16_t>(start < fax_line_width ? start : fax_line_width);
}

bool ReferenceRasteriser::line_full() const
{
    return pass_.position + pass_.length >= fax_line_width;
}

void ReferenceRasteriser::add_pixels(int16_t white, int count)
{
    const int room = fax_line_width - pass_.position - pass_.length;
    // Pixels past the right edge are dropped here, so the open run can't outgrow the line.
    if (count > room) count = room;
    if (count <= 0) return;
    if (white == pass_.white) {
        pass_.length = static_cast<int16_t>(pass_.length + count);
        return;
    }
    pass_.position = coder_.put_run(pass_.length, pass_.position, pass_.colour, 0);
    pass_.white = white;
    pass_.length = static_cast<int16_t>(count);
}

void ReferenceRasteriser::add_underlined_cell(int count)
{
    if (count > 0 || !pass_.white || line_full()) {
        add_pixels(0, count);
        return;
    }
    // A cell of no width still ends the white run and opens a black one of length 0. White pixels
    // after it make put_run code that empty black run, which changes the stream but not the
    // picture.
    pass_.position = coder_.put_run(pass_.length, pass_.position, pass_.colour, 0);
    pass_.white = 0;
    pass_.length = 0;
}

void ReferenceRasteriser::finish_pass()
{
    if (pass_.white) {
        coder_.put_run(pass_.length, pass_.position, pass_.colour, 1);
        return;
    }
    // A line ends in white. put_run replaces the length 1 by what is left, 0 if the black reaches
    // the edge.
    pass_.position = coder_.put_run(pass_.length, pass_.position, pass_.colour, 0);
    coder_.put_run(1, pass_.position, pass_.colour, 1);
}

bool ReferenceRasteriser::take_escape(const uint8_t* line, int16_t n, int16_t& i)
{
    if (line[i] != escape) return false;
    // i moves to the byte after the escape and the caller's loop steps past that, so neither is
    // drawn. An escape at the very end turns underlining off.
    ++i;
    underline_on = i < n && line[i] == 'U' ? 1 : 0;
    return true;
}

int ReferenceRasteriser::glyph_of(uint8_t c) const
{
    if (font_.glyph_bits[c] != nullptr) return c;
    constexpr int space = ' ';
    return font_.glyph_bits[space] != nullptr ? space : -1;
}

int ReferenceRasteriser::drawn_width(int c) const
{
    // The width is read as signed: 200 becomes -56, and drawable_glyph then skips the character.
    const int width = static_cast<int8_t>(font_.glyph_width[c]);
    const int row_pixels = 8 * font_.glyph_stride[c];
    return width < row_pixels ? width : row_pixels;
}

int ReferenceRasteriser::drawable_glyph(const uint8_t* line, int16_t n, int16_t& i, int& w)
{
    // Escapes are taken before the edge is tested, so underlining is still switched by those
    // beyond a full line.
    if (take_escape(line, n, i) || line_full()) return -1;
    const int c = glyph_of(line[i]);
    if (c < 0) return -1;
    w = drawn_width(c);
    return w >= 0 ? c : -1;
}

bool ReferenceRasteriser::row_in_glyph(int8_t row) const
{
    return row >= 0 && row < font_.cell_height;
}

void ReferenceRasteriser::rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++coder_.scan_lines;
    const int scale = horizontal_scale();
    const bool in_glyph = row_in_glyph(row);
    start_pass();
    for (int16_t i = 0; i < n; ++i) {
        int w = 0;
        const int c = drawable_glyph(line, n, i, w);
        if (c < 0) continue;
        if (!in_glyph) {
            add_pixels(1, w * scale);
            continue;
        }
        if (in_band && underline_on) {
            add_underlined_cell(w * scale);
            continue;
        }
        const uint8_t* bits = font_.glyph_bits[c] + font_.glyph_stride[c] * row;
        for (int x = 0; x < w; ++x) add_pixels(static_cast<int16_t>((bits[x >> 3] >> (7 - (x & 7))) & 1), scale);
    }
    finish_pass();
}

void ReferenceRasteriser::rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++coder_.scan_lines;
    // Each pass takes a new image line, even when it repeats a font row. Overlay therefore needs
    // the function given to the constructor.
    const ScanLine& image = next_image_line_();
    auto image_white = [&](int pixel) {
        return pixel >= scan_line_pixels || ((image[pixel >> 3] >> (7 - (pixel & 7))) & 1) != 0;
    };
    int end_byte = scan_line_bytes - 1;
    while (end_byte > 0 && image[end_byte] == 0xFF) --end_byte;
    const int scale = horizontal_scale();
    const bool in_glyph = row_in_glyph(row);
    start_pass();
    // The cursor counts image pixels, which leave out the border: with a left margin of 2 it
    // starts at 32 while the pass stands at 96.
    int cursor = margin_pixels();
    for (int16_t i = 0; i < n; ++i) {
        int w = 0;
        const int c = drawable_glyph(line, n, i, w);
        if (c < 0) continue;
        if (in_glyph && in_band && underline_on) {
            add_underlined_cell(w * scale);
            cursor += w * scale;
            continue;
        }
        const uint8_t* bits = in_glyph ? font_.glyph_bits[c] + font_.glyph_stride[c] * row : nullptr;
        for (int x = 0; x < w && !line_full(); ++x) {
            const bool glyph_white = bits == nullptr || ((bits[x >> 3] >> (7 - (x & 7))) & 1) != 0;
            for (int k = 0; k < scale && !line_full(); ++k, ++cursor)
                add_pixels(glyph_white && image_white(cursor) ? 1 : 0, 1);
        }
    }
    // To the right of the text the image goes on alone, up to its last byte with ink.
    while (cursor >> 3 <= end_byte && !line_full()) {
        add_pixels(image_white(cursor) ? 1 : 0, 1);
        ++cursor;
    }
    finish_pass();
}

void ReferenceRasteriser::draw_text_line(const uint8_t* line, int16_t n, bool overlay)
{
    int step = 1;
    int reps = settings_.scale_y > 0 ? settings_.scale_y : 1;
    if (!settings_.high_resolution && font_.resolution == 'H') step = 2;
    if (settings_.high_resolution && font_.resolution == 'L') reps = 2 * reps;
    // Skipping rows and then doubling the rest would lose detail. For 16 rows and 2 repeats, 16
    // rows coded once give the same height as 8 coded twice.
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    // With underline_row 10 and underline_rows 2 the band is rows 12 and 13.
    const int band_first = font_.underline_row + 2;
    const int band_last = font_.underline_row + font_.underline_rows + 1;
    const int height = font_.cell_height;
    auto code_row = [&](int row) {
        const int16_t in_band = row >= band_first && row <= band_last && row < height ? 1 : 0;
        for (int k = 0; k < reps; ++k) {
            if (overlay) rasterise_row_overlay(line, n, static_cast<int8_t>(row), in_band);
            else rasterise_row(line, n, static_cast<int8_t>(row), in_band);
        }
    };
    if (overlay) {
        for (int row = 0; row < height; row += step) code_row(row);
    } else if (step == 1) {
        for (int row = 0; row < height; ++row) code_row(row);
    } else {
        // Plain text keeps the odd rows, while overlay keeps the even ones. With a height of 7 the
        // last row asked for is 7, outside the glyph, and comes out white.
        for (int row = 0; row < height; row += 2) code_row(row + 1);
    }
}
