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
//
// Each input is tried with both variants, through the font and the text input of a wired
// run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fax_check.h"
#include "harness.h"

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

void draw(telk::TextInput& input, const uint8_t* text, std::size_t length)
{
    std::memcpy(input.text_line, text, length);
    input.text_line[length] = '\0';
    input.text_length = static_cast<int16_t>(length);
    input.put_text_line();
    if (input.text_length < 0 || input.text_length > static_cast<int16_t>(length)) invariant_broken("the fitted line grew");
}

// Loads a font from `font_bytes` and draws `text` with it and with the next font.
// The font file is f.fnt of `scratch`.
void check_font(const fuzz::Scratch& scratch, uint8_t mode, int8_t number, const uint8_t* text, std::size_t text_size,
                telk::Variant variant)
{
    fuzz::WiredRun run(scratch, variant);
    telk::Settings& settings = run.settings;
    const telk::Font& font = run.font;
    settings.high_resolution = mode & 1;
    settings.mr_coding = (mode >> 1) & 1;
    settings.scale_x = static_cast<int16_t>(1 + ((mode >> 3) & 3));
    settings.scale_y = static_cast<int16_t>((mode >> 5) & 1 ? 2 : 1);
    constexpr int16_t margins[] = {0, 1, 7, 99};
    settings.left_margin = margins[(mode >> 6) & 3];
    settings.short_page = 1;
    std::strcpy(settings.font_file, "f.fnt");

    run.start_fax();
    run.coder.blank_lines(8);
    const bool overlay = (mode >> 2) & 1;
    if (overlay) {
        scratch.write("under.pcx", fuzz::sample_pcx_file());
        run.images.pcx_offset = 0;
        if (run.images.open_pcx("under.pcx") == 0) invariant_broken("the sample image was refused");
    }
    int text_scan_lines = 0;
    for (int pass = 0; pass < 2; ++pass) {
        settings.font_number = static_cast<int16_t>(number + pass);
        telk::load_font(run.font, telk::FontRequest{settings.font_number, settings.font_file, settings.companion_dir},
                        run.context);
        for (int c = 0; c < 256; ++c) {
            const uint8_t* bits = font.glyph_bits[c];
            if (bits == nullptr) continue;
            const long rows = font.cell_height > 0 ? font.cell_height : 0;
            if (bits < font.glyph_memory || bits + rows * font.glyph_stride[c] > font.glyph_memory + telk::glyph_memory_size)
                invariant_broken("glyph " + std::to_string(c) + " lies outside the glyph memory");
            // The rasteriser reads a row's first (width + 7) / 8 bytes.
            const int width = static_cast<int8_t>(font.glyph_width[c]);
            if (width > 0 && (width + 7) / 8 > font.glyph_stride[c])
                invariant_broken("glyph " + std::to_string(c) + " is wider than its rows");
        }
        text_scan_lines += expected_scan_lines(font.cell_height, font.resolution, settings.high_resolution, settings.scale_y);
        draw(run.text, text, text_size);
    }
    const FaxLayout fax = run.finish_fax(true);

    // The image under the text has 30 lines: 15 reach the page in normal resolution, 30 in
    // fine, and one more coded line meets its end. What the text lines leave of it is
    // coded after them.
    const int image_lines = overlay ? (settings.high_resolution ? 30 : 15) + 1 : 0;
    const std::size_t lines = static_cast<std::size_t>(8 + std::max(text_scan_lines, image_lines));
    if (fax.lines_per_page.size() != 1 || fax.row_count() != lines)
        invariant_broken("page of " + std::to_string(fax.row_count()) + " lines, expected " + std::to_string(lines));
    for (std::size_t y = 0; y < fax.row_count(); ++y)
        for (int b = (64 + 1600) / 8; b < fax_row_bytes; ++b)
            if (fax.row(y)[b] != 0xFF) invariant_broken("ink right of the text area on line " + std::to_string(y));
    run.check_first_error({telk::ERR_LINE_TOO_LONG, telk::ERR_FONT_FILE, telk::ERR_FONT_NUMBER, telk::ERR_FONT_TOO_LARGE});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const int8_t number = static_cast<int8_t>(data[1]);
    std::size_t text_size = std::min<std::size_t>(data[2], size - 3);
    const uint8_t* text = data + 3;
    // A text line never holds a zero byte: reading stops there.
    text_size = std::min<std::size_t>({text_size, telk::text_line_capacity,
                                       static_cast<std::size_t>(std::find(text, text + text_size, 0) - text)});
    const uint8_t* font_bytes = data + 3 + std::min<std::size_t>(data[2], size - 3);
    const std::size_t font_size = static_cast<std::size_t>(data + size - font_bytes);
    fuzz::Scratch scratch;
    scratch.write("f.fnt", font_bytes, font_size);
    for (const telk::Variant variant : fuzz::variants) {
        check_font(scratch, mode, number, text, text_size, variant);
        scratch.remove(fuzz::fax_name);
    }
    return 0;
}
