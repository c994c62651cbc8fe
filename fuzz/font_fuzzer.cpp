// Fuzz target: font loading. The input is a mode byte, a font number byte, a text length
// byte, that many bytes of text, and then a font file. The font is loaded with load_font
// and a text line is drawn with it through put_text_line, as a text file's line would be;
// then the next font number is loaded and the line drawn again, so that a failed load
// draws with the font left in place.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: a PCX image lies under the text
// (the overlay pass); bits 3-4: horizontal scale - 1; bit 5: vertical scale 2; bits 6-7:
// left margin 0, 1, 7 or 99. The font number byte is signed.
//
// Besides the checks of every target: each line codes the number of scan lines that the
// font's height and design resolution, the output resolution and the vertical scale call
// for, and no ink lies right of the 1600 pixels that text may take.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver.h"
#include "fax_check.h"
#include "font.h"
#include "harness.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_input.h"

namespace {

// Scan lines of one text line: every glyph row, or every other one where a fine font is
// drawn in normal resolution; each as often as the vertical scale says, twice as often
// for a normal font in fine resolution; every other row at an even repetition becomes
// every row at half of it.
int expected_scan_lines(int height, char resolution, bool fine, int scale_y)
{
    if (height <= 0) return 0;
    int step = !fine && resolution == 'H' ? 2 : 1;
    int reps = scale_y < 1 ? 1 : scale_y;
    if (fine && resolution == 'L') reps *= 2;
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    return (height + step - 1) / step * reps;
}

void draw(const uint8_t* text, std::size_t length)
{
    std::memcpy(text_line, text, length);
    text_line[length] = '\0';
    text_length = static_cast<int16_t>(length);
    put_text_line();
    if (text_length < 0 || text_length > static_cast<int16_t>(length)) invariant_broken("the fitted line grew");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    harness_init();
    const uint8_t mode = data[0];
    const int8_t number = static_cast<int8_t>(data[1]);
    std::size_t text_size = std::min<std::size_t>(data[2], size - 3);
    const uint8_t* text = data + 3;
    // A text line never holds a zero byte: reading stops there.
    text_size = std::min<std::size_t>({text_size, text_line_capacity,
                                       static_cast<std::size_t>(std::find(text, text + text_size, 0) - text)});
    const uint8_t* font_bytes = data + 3 + std::min<std::size_t>(data[2], size - 3);
    const std::size_t font_size = static_cast<std::size_t>(data + size - font_bytes);

    start_run();
    write_scratch("f.fnt", font_bytes, font_size);
    settings.high_resolution = mode & 1;
    settings.mr_coding = (mode >> 1) & 1;
    settings.scale_x = static_cast<int16_t>(1 + ((mode >> 3) & 3));
    settings.scale_y = static_cast<int16_t>((mode >> 5) & 1 ? 2 : 1);
    static const int16_t margins[] = {0, 1, 7, 99};
    settings.left_margin = margins[(mode >> 6) & 3];
    settings.short_page = 1;
    std::strcpy(settings.font_file, "f.fnt");

    enter_scratch();
    start_fax();
    blank_lines(8);
    const bool overlay = (mode >> 2) & 1;
    if (overlay) {
        write_scratch("under.pcx", sample_pcx_file());
        pcx_offset = 0;
        if (open_pcx("under.pcx") == 0) invariant_broken("the sample image was refused");
    }
    int text_scan_lines = 0;
    for (int pass = 0; pass < 2; ++pass) {
        settings.font_number = static_cast<int16_t>(number + pass);
        load_font();
        for (int c = 0; c < 256; ++c) {
            const uint8_t* bits = font.glyph_bits[c];
            if (bits == nullptr) continue;
            const long rows = font.cell_height > 0 ? font.cell_height : 0;
            if (bits < font.glyph_memory || bits + rows * font.glyph_stride[c] > font.glyph_memory + glyph_memory_size)
                invariant_broken("glyph " + std::to_string(c) + " lies outside the glyph memory");
            // The rasteriser reads a row's first (width + 7) / 8 bytes.
            const int width = static_cast<int8_t>(font.glyph_width[c]);
            if (width > 0 && (width + 7) / 8 > font.glyph_stride[c])
                invariant_broken("glyph " + std::to_string(c) + " is wider than its rows");
        }
        text_scan_lines += expected_scan_lines(font.cell_height, font.resolution, settings.high_resolution, settings.scale_y);
        draw(text, text_size);
    }
    const FaxLayout fax = finish_fax(true);

    // The image under the text has 30 lines: 15 reach the page in normal resolution, 30 in
    // fine, and one more coded line meets its end. What the text lines leave of it is
    // coded after them.
    const int image_lines = overlay ? (settings.high_resolution ? 30 : 15) + 1 : 0;
    const std::size_t lines = static_cast<std::size_t>(8 + std::max(text_scan_lines, image_lines));
    if (fax.lines_per_page.size() != 1 || fax.rows.size() != lines)
        invariant_broken("page of " + std::to_string(fax.rows.size()) + " lines, expected " + std::to_string(lines));
    for (std::size_t y = 0; y < fax.rows.size(); ++y)
        for (int b = (64 + 1600) / 8; b < fax_row_bytes; ++b)
            if (fax.rows[y][static_cast<std::size_t>(b)] != 0xFF) invariant_broken("ink right of the text area on line " + std::to_string(y));
    static const int16_t font_errors[] = {ERR_LINE_TOO_LONG, ERR_FONT_FILE, ERR_FONT_NUMBER, ERR_FONT_TOO_LARGE, 0};
    check_first_error(font_errors);
    leave_scratch();
    return 0;
}
