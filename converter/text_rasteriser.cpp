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
constexpr uint8_t escape = 27;

// The run being built for one scan line. Runs are handed to the coder as soon as the
// colour changes; the coder's own colour toggle follows them.
struct RunBuilder {
    int16_t position = 0;
    int16_t colour = 1;
    bool white = true;
    int length;

    explicit RunBuilder(int start) : length(start < fax_line_width ? start : fax_line_width) {}

    // Adds `count` pixels of the given colour.
    void add(bool pixel_white, int count)
    {
        if (pixel_white == white) {
            length += count;
            return;
        }
        position = put_run(static_cast<int16_t>(length), position, colour, 0);
        white = pixel_white;
        length = count;
    }

    // Ends the line: a last white run stretched to pixel 1728, then the EOL.
    void finish()
    {
        if (!white) position = put_run(static_cast<int16_t>(length), position, colour, 0);
        put_run(white ? static_cast<int16_t>(length) : 1, position, colour, 1);
    }
};

// Where text starts, in scan_line pixels; a negative margin counts as none.
int margin_pixels()
{
    return settings.left_margin > 0 ? 16 * settings.left_margin : 0;
}

// The glyph that character c is drawn with: its own, else the space's, else none.
int glyph_of(int c)
{
    if (font.glyph_bits[c] != nullptr) return c;
    return font.glyph_bits[' '] != nullptr ? ' ' : -1;
}

// Steps over an escape sequence at line[i] (ESC and the byte after it) and switches
// underlining; true when line[i] was one.
bool take_escape(const uint8_t* line, int16_t& i)
{
    if (line[i] != escape) return false;
    ++i;
    underline_on = line[i] == 'U' ? 1 : 0;
    return true;
}

}  // namespace

void rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax.scan_lines;
    const int scale = settings.scale_x;
    RunBuilder run(border_pixels + margin_pixels());
    for (int16_t i = 0; i < n; ++i) {
        if (take_escape(line, i)) continue;
        const int c = glyph_of(line[i]);
        if (c < 0) continue;
        int w = static_cast<int8_t>(font.glyph_width[c]);
        if (w <= 0) continue;
        if (in_band && underline_on) {
            run.add(false, w * scale);
            continue;
        }
        const uint8_t* bits = font.glyph_bits[c] + font.glyph_stride[c] * row;
        // Paper bytes inside a white run are taken whole.
        while (run.white && w > 0 && *bits == 0xFF) {
            run.length += (w < 8 ? w : 8) * scale;
            w -= 8;
            ++bits;
        }
        for (int x = 0; x < w; ++x) run.add((bits[x >> 3] >> (7 - (x & 7))) & 1, scale);
    }
    run.finish();
}

void rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    ++fax.scan_lines;
    fill_scan_line();
    int end_byte = scan_line_bytes - 1;
    while (end_byte > 0 && scan_line[end_byte] == 0xFF) --end_byte;

    const int scale = settings.scale_x;
    const int margin = margin_pixels();
    RunBuilder run(border_pixels + margin);
    // The cursor runs along scan_line under the text; image pixels left of the text
    // start fall into the starting white run. Past the line's end the image is white.
    int cursor = margin;
    auto image_white = [&](int pixel) {
        return pixel >= scan_line_bytes * 8 || ((scan_line[pixel >> 3] >> (7 - (pixel & 7))) & 1) != 0;
    };

    for (int16_t i = 0; i < n; ++i) {
        if (take_escape(line, i)) continue;
        const int c = glyph_of(line[i]);
        if (c < 0) continue;
        const int w = static_cast<int8_t>(font.glyph_width[c]);
        if (w <= 0) continue;
        if (in_band && underline_on) {
            run.add(false, w * scale);
            cursor += w * scale;
            continue;
        }
        const uint8_t* bits = font.glyph_bits[c] + font.glyph_stride[c] * row;
        for (int x = 0; x < w; ++x) {
            const bool glyph_white = (bits[x >> 3] >> (7 - (x & 7))) & 1;
            for (int k = 0; k < scale; ++k) run.add(glyph_white && image_white(cursor++), 1);
        }
    }

    // The rest of the image after the text, whole bytes of the run's colour at a time.
    while (cursor >> 3 <= end_byte) {
        if ((cursor & 7) == 0) {
            while (cursor >> 3 <= end_byte && scan_line[cursor >> 3] == (run.white ? 0xFF : 0x00)) {
                run.length += 8;
                cursor += 8;
            }
            if (cursor >> 3 > end_byte) break;
        }
        run.add(image_white(cursor), 1);
        ++cursor;
    }
    run.finish();
}

void draw_text_line()
{
    int step = 1;
    int reps = settings.scale_y;
    if (!settings.high_resolution && font.resolution == 'H') step = 2;
    if (settings.high_resolution && font.resolution == 'L') reps = 2 * reps;
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    const int band_first = font.underline_row + 2;
    const int band_last = font.underline_row + font.underline_rows + 1;
    const int height = font.cell_height;
    const uint8_t* line = reinterpret_cast<const uint8_t*>(text_line);
    auto code_row = [&](int row, bool overlay) {
        const int16_t in_band = row >= band_first && row <= band_last ? 1 : 0;
        for (int k = 0; k < reps; ++k) {
            if (row >= height) blank_lines(1);  // the row past an odd glyph's last is paper
            else if (overlay) rasterise_row_overlay(line, text_length, static_cast<int8_t>(row), in_band);
            else rasterise_row(line, text_length, static_cast<int8_t>(row), in_band);
        }
    };

    if (open_pcx_count > 0) {
        for (int row = 0; row < height; row += step) code_row(row, true);
    } else if (step == 1) {
        for (int row = 0; row < height; ++row) code_row(row, false);
    } else {
        // Dropping every other row in the plain pass keeps the odd ones: 1, 3, 5 ...
        for (int row = 0; row < height; row += 2) code_row(row + 1, false);
    }
}
