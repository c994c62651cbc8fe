// Fuzz target: font loading. The input is a mode byte, a font number byte, a text length
// byte, that many bytes of text, and then a font file. The font is loaded with load_font
// and a text line is drawn with it through put_text_line, as a text file's line would be;
// then the next font number is loaded and the line drawn again, so that a failed load
// draws with the font left in place.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: a PCX image lies under the text
// (the overlay pass); bits 3-4: horizontal scale - 1; bit 5: vertical scale 2; bits 6-7:
// left margin 0, 1, 7 or 99. The font number byte is signed.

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
    std::strcpy(settings.font_file, "f.fnt");

    enter_scratch();
    start_fax();
    blank_lines(8);
    if ((mode >> 2) & 1) {
        write_scratch("under.pcx", sample_pcx_file());
        pcx_offset = 0;
        if (open_pcx("under.pcx") == 0) invariant_broken("the sample image was refused");
    }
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
        draw(text, text_size);
    }
    finish_fax();
    static const int16_t font_errors[] = {ERR_LINE_TOO_LONG, ERR_FONT_FILE, ERR_FONT_NUMBER, ERR_FONT_TOO_LARGE, 0};
    check_first_error(font_errors);
    leave_scratch();
    return 0;
}
