#include "text_rasteriser.h"

#include "fax_writer.h"
#include "font.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_input.h"

int16_t underline_on = 0;

namespace {

constexpr int border_pixels = 64;
constexpr int scan_line_pixels = scan_line_bytes * 8;
constexpr uint8_t escape = 27;

// The working state of one row pass. Runs go to the coder as soon as the colour
// changes; the coder's own colour toggle follows them. The run being built never
// reaches past fax pixel 1728: pixels beyond the line's end are dropped, so that no
// margin, scale or glyph width, however large, can code a line longer than the page
// or a run outside the code tables.
struct RowPass {
    int16_t position;  // fax pixel where the run being built starts
    int16_t colour;    // the run coder's toggle, 1 white
    int16_t white;     // colour of the run being built
    int16_t length;    // its pixels so far
};

RowPass pass;

// Where text starts, in scan_line pixels; a negative margin counts as none.
int margin_pixels()
{
    return settings.left_margin > 0 ? 16 * settings.left_margin : 0;
}

// Output pixels per glyph pixel. The text input never hands over a scale below 1; should
// one arrive all the same, it is drawn as 1 rather than as negative widths.
int horizontal_scale()
{
    return settings.scale_x > 0 ? settings.scale_x : 1;
}

// A new scan line: the white border and the margin, nothing handed to the coder yet.
void start_pass()
{
    const int start = border_pixels + margin_pixels();
    pass.position = 0;
    pass.colour = 1;
    pass.white = 1;
    pass.length = static_cast<int16_t>(start < fax_line_width ? start : fax_line_width);
}

bool line_full()
{
    return pass.position + pass.length >= fax_line_width;
}

// Adds `count` pixels of one colour (1 white) to the line.
void add_pixels(int16_t white, int count)
{
    const int room = fax_line_width - pass.position - pass.length;
    if (count > room) count = room;
    if (count <= 0) return;
    if (white == pass.white) {
        pass.length = static_cast<int16_t>(pass.length + count);
        return;
    }
    pass.position = put_run(pass.length, pass.position, pass.colour, 0);
    pass.white = white;
    pass.length = static_cast<int16_t>(count);
}

// Ends the line: the last white run reaches pixel 1728 (after a black run, a white run of
// whatever is left, possibly 0), then the EOL.
void finish_pass()
{
    if (pass.white) {
        put_run(pass.length, pass.position, pass.colour, 1);
        return;
    }
    pass.position = put_run(pass.length, pass.position, pass.colour, 0);
    put_run(1, pass.position, pass.colour, 1);
}

// Steps over an escape sequence at line[i] (ESC and the byte after it, both counted
// against n) and switches underlining; true when line[i] was one. An ESC that is the
// line's last character pairs with the 0 byte after it and so switches underlining off.
bool take_escape(const uint8_t* line, int16_t n, int16_t& i)
{
    if (line[i] != escape) return false;
    ++i;
    underline_on = i < n && line[i] == 'U' ? 1 : 0;
    return true;
}

// The glyph that character c is drawn with: its own, else the space's, else none.
int glyph_of(uint8_t c)
{
    if (font.glyph_bits[c] != nullptr) return c;
    constexpr int space = ' ';
    return font.glyph_bits[space] != nullptr ? space : -1;
}

// The pixels drawn of each row of glyph c: its width as a signed byte (widths above 127
// read negative and are not drawn), and never more than its row's bytes hold.
int drawn_width(int c)
{
    const int width = static_cast<int8_t>(font.glyph_width[c]);
    const int row_pixels = 8 * font.glyph_stride[c];
    return width < row_pixels ? width : row_pixels;
}

// The glyph that character i of the line draws, with its drawn width in `w`; -1 when the
// character draws nothing (an escape sequence, which it steps over, no glyph and no
// space, no width, or a line already full).
int drawable_glyph(const uint8_t* line, int16_t n, int16_t& i, int& w)
{
    if (take_escape(line, n, i) || line_full()) return -1;
    const int c = glyph_of(line[i]);
    if (c < 0) return -1;
    w = drawn_width(c);
    return w > 0 ? c : -1;
}

bool row_in_glyph(int8_t row)
{
    return row >= 0 && row < font.cell_height;
}

bool image_white(int pixel)
{
    return pixel >= scan_line_pixels || ((scan_line[pixel >> 3] >> (7 - (pixel & 7))) & 1) != 0;
}

}  // namespace

void rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax.scan_lines;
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
            add_pixels(0, w * scale);
            continue;
        }
        const uint8_t* bits = font.glyph_bits[c] + font.glyph_stride[c] * row;
        for (int x = 0; x < w; x += 8, ++bits) {
            const int count = w - x < 8 ? w - x : 8;
            // A byte wholly of the run's colour (mostly paper bytes in a white run) only
            // lengthens the run: no need to look at its pixels one by one.
            if (*bits == (pass.white ? 0xFF : 0x00)) {
                add_pixels(pass.white, count * scale);
                continue;
            }
            for (int b = 0; b < count; ++b) add_pixels(static_cast<int16_t>((*bits >> (7 - b)) & 1), scale);
        }
    }
    finish_pass();
}

void rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax.scan_lines;
    fill_scan_line();
    // The image's last byte with any black; after it the line is white.
    int end_byte = scan_line_bytes - 1;
    while (end_byte > 0 && scan_line[end_byte] == 0xFF) --end_byte;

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
            add_pixels(0, w * scale);
            cursor += w * scale;
            continue;
        }
        const uint8_t* bits = in_glyph ? font.glyph_bits[c] + font.glyph_stride[c] * row : nullptr;
        for (int x = 0; x < w && !line_full(); ++x) {
            const bool glyph_white = bits == nullptr || ((bits[x >> 3] >> (7 - (x & 7))) & 1) != 0;
            for (int k = 0; k < scale && !line_full(); ++k, ++cursor)
                add_pixels(glyph_white && image_white(cursor) ? 1 : 0, 1);
        }
    }

    // The rest of the image after the text; bytes wholly of the run's colour at a time.
    while (cursor >> 3 <= end_byte && !line_full()) {
        if ((cursor & 7) == 0 && scan_line[cursor >> 3] == (pass.white ? 0xFF : 0x00)) {
            add_pixels(pass.white, 8);
            cursor += 8;
            continue;
        }
        add_pixels(image_white(cursor) ? 1 : 0, 1);
        ++cursor;
    }
    finish_pass();
}

void draw_text_line()
{
    // Rows drawn (every step-th) and how often each is coded, from the output resolution,
    // the resolution the font was designed for and the vertical scale.
    int step = 1;
    int reps = settings.scale_y > 0 ? settings.scale_y : 1;
    if (!settings.high_resolution && font.resolution == 'H') step = 2;
    if (settings.high_resolution && font.resolution == 'L') reps = 2 * reps;
    // Halving the repetitions keeps every row, which looks better than dropping rows.
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    const int band_first = font.underline_row + 2;
    const int band_last = font.underline_row + font.underline_rows + 1;
    const int height = font.cell_height;
    const uint8_t* line = reinterpret_cast<const uint8_t*>(text_line);
    const bool overlay = open_pcx_count > 0;
    auto code_row = [&](int row) {
        const int16_t in_band = row >= band_first && row <= band_last && row < height ? 1 : 0;
        for (int k = 0; k < reps; ++k) {
            if (overlay) rasterise_row_overlay(line, text_length, static_cast<int8_t>(row), in_band);
            else rasterise_row(line, text_length, static_cast<int8_t>(row), in_band);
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
