#include "compose/text_rasteriser.h"

namespace telk {

namespace {

constexpr int border_pixels = 64;
constexpr int scan_line_pixels = scan_line_bytes * 8;
constexpr uint8_t escape = 27;

}  // namespace

// Where text starts, in scan_line pixels; a negative margin counts as none.
int TextRasteriser::margin_pixels() const
{
    return settings_.left_margin > 0 ? 16 * settings_.left_margin : 0;
}

// Output pixels per glyph pixel. The text input never hands over a scale below 1; should
// one arrive all the same, it is drawn as 1 rather than as negative widths.
int TextRasteriser::horizontal_scale() const
{
    return settings_.scale_x > 0 ? settings_.scale_x : 1;
}

// A new scan line: the white border and the margin, nothing handed to the coder yet.
void TextRasteriser::start_pass()
{
    const int start = border_pixels + margin_pixels();
    pass_.position = 0;
    pass_.colour = 1;
    pass_.white = 1;
    pass_.length = static_cast<int16_t>(start < fax_line_width ? start : fax_line_width);
}

bool TextRasteriser::line_full() const
{
    return pass_.position + pass_.length >= fax_line_width;
}

// Adds `count` pixels of one colour (1 white) to the line.
void TextRasteriser::add_pixels(int16_t white, int count)
{
    const int room = fax_line_width - pass_.position - pass_.length;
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

// An underlined cell is black whatever its glyph holds. Even a cell of width 0 ends a
// white run and begins a black one, of length 0, which is handed over like any other
// when the next white pixel comes or the line ends.
void TextRasteriser::add_underlined_cell(int count)
{
    if (count > 0 || !pass_.white || line_full()) {
        add_pixels(0, count);
        return;
    }
    pass_.position = coder_.put_run(pass_.length, pass_.position, pass_.colour, 0);
    pass_.white = 0;
    pass_.length = 0;
}

// Ends the line: the last white run reaches pixel 1728 (after a black run, a white run of
// whatever is left, possibly 0), then the EOL.
void TextRasteriser::finish_pass()
{
    if (pass_.white) {
        coder_.put_run(pass_.length, pass_.position, pass_.colour, 1);
        return;
    }
    pass_.position = coder_.put_run(pass_.length, pass_.position, pass_.colour, 0);
    coder_.put_run(1, pass_.position, pass_.colour, 1);
}

// Steps over an escape sequence at line[i] (ESC and the byte after it, both counted
// against n) and switches underlining; true when line[i] was one. An ESC that is the
// line's last character pairs with the 0 byte after it and so switches underlining off.
bool TextRasteriser::take_escape(const uint8_t* line, int16_t n, int16_t& i)
{
    if (line[i] != escape) return false;
    ++i;
    underline_on = i < n && line[i] == 'U' ? 1 : 0;
    return true;
}

// The glyph that character c is drawn with: its own, else the space's, else none.
int TextRasteriser::glyph_of(uint8_t c) const
{
    if (font_.glyph_bits[c] != nullptr) return c;
    constexpr int space = ' ';
    return font_.glyph_bits[space] != nullptr ? space : -1;
}

// The pixels drawn of each row of glyph c: its width as a signed byte (widths above 127
// read negative and are not drawn), and never more than its row's bytes hold.
int TextRasteriser::drawn_width(int c) const
{
    const int width = static_cast<int8_t>(font_.glyph_width[c]);
    const int row_pixels = 8 * font_.glyph_stride[c];
    return width < row_pixels ? width : row_pixels;
}

// The glyph that character i of the line draws, with its drawn width in `w`; -1 when the
// character draws nothing (an escape sequence, which it steps over, no glyph and no
// space, no width, or a line already full).
int TextRasteriser::drawable_glyph(const uint8_t* line, int16_t n, int16_t& i, int& w)
{
    if (take_escape(line, n, i) || line_full()) return -1;
    const int c = glyph_of(line[i]);
    if (c < 0) return -1;
    w = drawn_width(c);
    return w >= 0 ? c : -1;
}

bool TextRasteriser::row_in_glyph(int8_t row) const
{
    return row >= 0 && row < font_.cell_height;
}

bool TextRasteriser::image_white(int pixel) const
{
    return pixel >= scan_line_pixels || ((images_.scan_line[pixel >> 3] >> (7 - (pixel & 7))) & 1) != 0;
}

void TextRasteriser::rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax_.scan_lines;
    const int scale = horizontal_scale();
    const bool in_glyph = row_in_glyph(row);
    start_pass();
    for (int16_t i = 0; i < n; ++i) {
        int w = 0;
        const int c = drawable_glyph(line, n, i, w);
        if (c < 0) continue;
        if (!in_glyph) {
            add_pixels(1, w * scale);  // a row past the glyph is paper
            continue;
        }
        if (in_band && underline_on) {
            add_underlined_cell(w * scale);
            continue;
        }
        const uint8_t* bits = font_.glyph_bits[c] + font_.glyph_stride[c] * row;
        for (int x = 0; x < w; x += 8, ++bits) {
            const int count = w - x < 8 ? w - x : 8;
            // A byte wholly of the run's colour (mostly paper bytes in a white run) only
            // lengthens the run: no need to look at its pixels one by one.
            if (*bits == (pass_.white ? 0xFF : 0x00)) {
                add_pixels(pass_.white, count * scale);
                continue;
            }
            for (int b = 0; b < count; ++b) add_pixels(static_cast<int16_t>((*bits >> (7 - b)) & 1), scale);
        }
    }
    finish_pass();
}

void TextRasteriser::rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax_.scan_lines;
    images_.fill_scan_line();
    // The image's last byte with any black; after it the line is white.
    int end_byte = scan_line_bytes - 1;
    while (end_byte > 0 && images_.scan_line[end_byte] == 0xFF) --end_byte;

    const int scale = horizontal_scale();
    const bool in_glyph = row_in_glyph(row);
    start_pass();
    // The cursor runs along scan_line under the text. Image pixels left of the text start
    // fall into the starting white run and are not drawn on text scan lines.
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

    // The rest of the image after the text; bytes wholly of the run's colour at a time.
    while (cursor >> 3 <= end_byte && !line_full()) {
        if ((cursor & 7) == 0 && images_.scan_line[cursor >> 3] == (pass_.white ? 0xFF : 0x00)) {
            add_pixels(pass_.white, 8);
            cursor += 8;
            continue;
        }
        add_pixels(image_white(cursor) ? 1 : 0, 1);
        ++cursor;
    }
    finish_pass();
}

void TextRasteriser::draw_text_line(const uint8_t* line, int16_t n)
{
    // Rows drawn (every step-th) and how often each is coded, from the output resolution,
    // the resolution the font was designed for and the vertical scale.
    int step = 1;
    int reps = settings_.scale_y > 0 ? settings_.scale_y : 1;
    if (!settings_.high_resolution && font_.resolution == 'H') step = 2;
    if (settings_.high_resolution && font_.resolution == 'L') reps = 2 * reps;
    // Halving the repetitions keeps every row, which looks better than dropping rows.
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    const int band_first = font_.underline_row + 2;
    const int band_last = font_.underline_row + font_.underline_rows + 1;
    const int height = font_.cell_height;
    const bool overlay = images_.open_pcx_count > 0;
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
        // Dropping every other row in the plain pass keeps the odd ones: 1, 3, 5 ... For
        // a glyph of odd height the last of them lies past the glyph and is coded white.
        for (int row = 0; row < height; row += 2) code_row(row + 1);
    }
}

}  // namespace telk
