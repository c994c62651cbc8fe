// The rasteriser, which builds each scan line from whole glyph bytes and copies the rows
// the vertical scale repeats, against the model that hands every glyph pixel to the run
// coder (tests/reference_rasteriser.h): random fonts (widths of 0, odd, wider than 32
// pixels or negative, glyphs at the very end of glyph memory, missing glyphs), random
// lines with escapes, every margin up to past the page edge, scales, resolutions,
// underline bands and images under the text. Every pass must code the same bytes and
// leave underlining the same.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coder_pair.h"
#include "compose/font.h"
#include "compose/image_slots.h"
#include "reference_rasteriser.h"
#include "unit_run.h"

using namespace telk;

namespace {

constexpr uint8_t escape = 27;

// A font of random glyphs: about one character in ten without a glyph (the space among
// them now and then), the others of random width and stride, their rows random bytes that
// are mostly paper, a few of them in the last bytes of glyph memory.
void random_font(Font& font, std::mt19937& random)
{
    std::uniform_int_distribution<int> percent(0, 99);
    font.kind = 'P';
    font.resolution = percent(random) < 50 ? 'L' : 'H';
    static const int8_t heights[] = {1, 2, 7, 16, 31};
    font.cell_height = heights[random() % 5];
    font.cell_width = 8;
    font.stride = 2;
    font.underline_row = static_cast<int8_t>(static_cast<int>(random() % (font.cell_height + 3)) - 2);
    font.underline_rows = static_cast<int8_t>(random() % 4);
    for (uint8_t& byte : font.glyph_memory) {
        const int kind = percent(random);
        byte = kind < 55 ? 0xFF : kind < 65 ? 0x00 : static_cast<uint8_t>(random());
    }
    for (int c = 0; c < 256; ++c) {
        if (percent(random) < 10) {
            font.glyph_bits[c] = nullptr;
            font.glyph_width[c] = 0;
            font.glyph_stride[c] = 0;
            continue;
        }
        const int kind = percent(random);
        int width;
        if (kind < 8) width = 0;
        else if (kind < 70) width = 1 + static_cast<int>(random() % 24);
        else if (kind < 85) width = 25 + static_cast<int>(random() % 103);  // up to 127
        else width = 128 + static_cast<int>(random() % 128);                // negative as a signed byte
        int stride = width > 0 && width < 128 ? (width + 7) / 8 : 1 + static_cast<int>(random() % 4);
        if (percent(random) < 10) stride = static_cast<int>(random() % 3);  // rows that hold fewer pixels
        const int bytes = stride * font.cell_height;
        const int at = percent(random) < 5 ? glyph_memory_size - bytes
                                           : static_cast<int>(random() % (glyph_memory_size - bytes + 1));
        font.glyph_bits[c] = font.glyph_memory + at;
        font.glyph_width[c] = static_cast<uint8_t>(width);
        font.glyph_stride[c] = static_cast<uint8_t>(stride);
    }
}

// A text line of up to 110 characters: glyphs, characters that have none, escapes
// switching underlining on and off, an escape at the very end now and then.
std::vector<uint8_t> random_text(std::mt19937& random)
{
    std::vector<uint8_t> line;
    const int length = static_cast<int>(random() % 111);
    while (static_cast<int>(line.size()) < length) {
        const int kind = static_cast<int>(random() % 100);
        if (kind < 8) {
            line.push_back(escape);
            line.push_back(random() % 2 ? 'U' : static_cast<uint8_t>('a' + random() % 26));
        } else if (kind < 10) {
            line.push_back(escape);
            line.push_back(escape);
        } else {
            line.push_back(static_cast<uint8_t>(1 + random() % 255));
        }
    }
    if (random() % 10 == 0) line.push_back(escape);
    line.push_back(0);  // the line's 0 byte, which an escape at the end pairs with
    return line;
}

// A two-colour PCX image of random lines (runs and single bytes), `width` pixels wide.
Bytes random_pcx(std::mt19937& random, int width, int lines)
{
    const int bytes_per_line = (width + 7) / 8 + (width % 16 == 0 ? 0 : 1);
    Bytes file(128, 0);
    file[0] = 10;
    file[3] = 1;
    file[65] = 1;
    file[8] = static_cast<uint8_t>((width - 1) & 0xFF);
    file[9] = static_cast<uint8_t>((width - 1) >> 8);
    file[10] = static_cast<uint8_t>((lines - 1) & 0xFF);
    file[11] = static_cast<uint8_t>((lines - 1) >> 8);
    file[66] = static_cast<uint8_t>(bytes_per_line & 0xFF);
    file[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < bytes_per_line;) {
            const int count = std::min<int>(1 + static_cast<int>(random() % 20), bytes_per_line - x);
            const uint8_t byte = random() % 3 == 0 ? 0xFF : static_cast<uint8_t>(random());
            file.push_back(static_cast<uint8_t>(0xC0 | count));
            file.push_back(byte);
            x += count;
        }
    }
    return file;
}

struct Layout {
    int16_t margin;
    int16_t scale_x;
    int16_t scale_y;
    int16_t high_resolution;
};

// The fast rasteriser in a CoderPair's run, the model on the pair's model coder, with the
// same settings and font; under `overlay`, an image opened by both (the model's copy read
// through a run of its own).
class RasteriserPair {
public:
    RasteriserPair(int16_t mr, const Layout& layout, std::mt19937& random, bool overlay) : pair(mr)
    {
        for (Settings* settings : {&pair.run.settings, &images.settings}) {
            settings->left_margin = layout.margin;
            settings->scale_x = layout.scale_x;
            settings->scale_y = layout.scale_y;
            settings->high_resolution = layout.high_resolution;
            settings->quiet = 1;
        }
        random_font(pair.run.font, random);
        if (overlay) {
            const Bytes pcx = random_pcx(random, 1 + static_cast<int>(random() % 1728), 400);
            pair.run.write("under.pcx", pcx);
            images.write("under.pcx", pcx);
            const int16_t offset = static_cast<int16_t>(random() % 30);
            pair.run.images.pcx_offset = offset;
            images.images.pcx_offset = offset;
            EXPECT_EQ(pair.run.images.open_pcx("under.pcx"), 1);
            EXPECT_EQ(images.images.open_pcx("under.pcx"), 1);
        }
    }

    CoderPair pair;
    UnitRun images;  // reads the image under the model's passes
    ReferenceRasteriser model{pair.run.settings, pair.run.font, pair.model, [this]() -> const ScanLine& {
                                  images.images.fill_scan_line();
                                  return images.images.scan_line;
                              }};
};

const Layout layouts[] = {
    {0, 1, 1, 0}, {0, 1, 3, 0}, {1, 1, 2, 1}, {7, 2, 1, 0}, {-3, 1, 5, 1}, {50, 3, 2, 0},
    {99, 1, 1, 1}, {103, 5, 1, 0}, {104, 1, 4, 0}, {200, 2, 2, 1}, {0, 17, 1, 0}, {3, 1, 64, 0},
};

TEST(FastRasteriser, TextLinesCodeWhatThePixelByPixelPassesCode)
{
    std::mt19937 random(1664);
    for (int16_t mr : {0, 1})
        for (const Layout& layout : layouts)
            for (bool overlay : {false, true}) {
                RasteriserPair both(mr, layout, random, overlay);
                for (int i = 0; i < 12; ++i) {
                    const std::vector<uint8_t> line = random_text(random);
                    const auto n = static_cast<int16_t>(line.size() - 1);
                    const int16_t underline = static_cast<int16_t>(random() % 2);
                    both.pair.run.rasteriser.underline_on = underline;
                    both.model.underline_on = underline;
                    const bool model_overlay = both.pair.run.images.open_pcx_count > 0;
                    both.pair.run.rasteriser.draw_text_line(line.data(), n);
                    both.model.draw_text_line(line.data(), n, model_overlay);
                    ASSERT_TRUE(both.pair.same()) << "mr " << mr << " margin " << layout.margin << " scale "
                                                  << layout.scale_x << "x" << layout.scale_y << " overlay " << overlay
                                                  << ", line " << i;
                    ASSERT_EQ(both.pair.run.rasteriser.underline_on, both.model.underline_on) << "line " << i;
                }
                both.pair.expect_same_file();
            }
}

// Single row passes, for rows inside and outside the glyph, in and out of the underline
// band, starting with underlining on and off, and after an end of page that leaves the
// next line inside a byte.
TEST(FastRasteriser, RowPassesCodeWhatThePixelByPixelPassesCode)
{
    std::mt19937 random(216);
    for (int16_t mr : {0, 1})
        for (const Layout& layout : layouts) {
            RasteriserPair both(mr, layout, random, false);
            for (int i = 0; i < 40; ++i) {
                const std::vector<uint8_t> line = random_text(random);
                const auto n = static_cast<int16_t>(line.size() - 1);
                const int height = both.pair.run.font.cell_height;
                const int8_t rows[] = {-1, 0, static_cast<int8_t>(random() % height), static_cast<int8_t>(height - 1),
                                       static_cast<int8_t>(height), 100};
                const int8_t row = rows[random() % 6];
                const auto in_band = static_cast<int16_t>(random() % 2);
                const auto underline = static_cast<int16_t>(random() % 2);
                both.pair.run.rasteriser.underline_on = underline;
                both.model.underline_on = underline;
                if (i % 7 == 0) {
                    both.pair.run.coder.end_page(0, 0, 1);
                    both.pair.model.end_page(0, 0, 1);
                }
                both.pair.run.rasteriser.rasterise_row(line.data(), n, row, in_band);
                both.model.rasterise_row(line.data(), n, row, in_band);
                ASSERT_TRUE(both.pair.same()) << "row " << int{row} << " in band " << in_band << ", pass " << i;
                ASSERT_EQ(both.pair.run.rasteriser.underline_on, both.model.underline_on);
            }
            both.pair.expect_same_file();
        }
}

// Fonts whose glyphs are all whole bytes wide (0 to 32 pixels, as the built-in font's 16),
// whose rows are copied byte for byte into the scan line, beside lines with a glyph of 40
// that are built as ink; long lines run past the page edge, cut there.
TEST(FastRasteriser, GlyphsOfWholeBytes)
{
    std::mt19937 random(8);
    for (const Layout& layout : layouts)
        for (bool overlay : {false, true}) {
            RasteriserPair both(0, layout, random, overlay);
            Font& font = both.pair.run.font;
            for (int c = 0; c < 256; ++c) {
                if (font.glyph_bits[c] == nullptr) continue;
                const int width = c == 'W' ? 40 : 8 * static_cast<int>(random() % 5);
                const int stride = width / 8 + static_cast<int>(random() % 2);
                const int bytes = stride * font.cell_height;
                font.glyph_bits[c] = font.glyph_memory + random() % (glyph_memory_size - bytes + 1);
                font.glyph_width[c] = static_cast<uint8_t>(width);
                font.glyph_stride[c] = static_cast<uint8_t>(stride);
            }
            for (int i = 0; i < 12; ++i) {
                std::vector<uint8_t> line = random_text(random);
                if (i % 3 != 0) std::replace(line.begin(), line.end(), uint8_t{'W'}, uint8_t{'w'});
                const auto n = static_cast<int16_t>(line.size() - 1);
                const bool model_overlay = both.pair.run.images.open_pcx_count > 0;
                both.pair.run.rasteriser.draw_text_line(line.data(), n);
                both.model.draw_text_line(line.data(), n, model_overlay);
                ASSERT_TRUE(both.pair.same()) << "margin " << layout.margin << " scale " << layout.scale_x << "x"
                                              << layout.scale_y << " overlay " << overlay << ", line " << i;
            }
            both.pair.expect_same_file();
        }
}

// Underlined characters of width 0 break the white run they fall in with a black run of
// length 0, alone, in pairs, next to ink and to other underlined characters, at the text
// start and at the page edge.
TEST(FastRasteriser, UnderlinedCharactersOfWidthZero)
{
    std::mt19937 random(0);
    for (bool overlay : {false, true})
        for (const Layout& layout : {Layout{0, 1, 1, 1}, Layout{3, 2, 2, 1}, Layout{96, 1, 1, 1}}) {
            RasteriserPair both(0, layout, random, overlay);
            Font& font = both.pair.run.font;
            font.underline_row = -2;  // rows 0 to underline_rows - 1 are the band
            font.underline_rows = static_cast<int8_t>(font.cell_height);
            font.glyph_bits['z'] = font.glyph_memory;
            font.glyph_width['z'] = 0;
            font.glyph_bits['w'] = font.glyph_memory;
            font.glyph_width['w'] = 9;
            font.glyph_stride['w'] = 2;
            std::memset(font.glyph_memory, 0xFF, 64);
            const std::string lines[] = {
                "\x1bUz", "\x1bUzz", "w\x1bUz\x1bxw", "\x1bUwzw", "ww\x1bUz\x1bxzw\x1bUzz", "\x1bUzzzzzzzzzzzz",
                std::string(70, 'w') + "\x1bUzw\x1bUz", "z\x1bUz\x1bx",
            };
            for (const std::string& text : lines) {
                const auto n = static_cast<int16_t>(text.size());
                std::vector<uint8_t> line(text.begin(), text.end());
                line.push_back(0);
                const bool model_overlay = both.pair.run.images.open_pcx_count > 0;
                both.pair.run.rasteriser.draw_text_line(line.data(), n);
                both.model.draw_text_line(line.data(), n, model_overlay);
                ASSERT_TRUE(both.pair.same()) << "overlay " << overlay << " margin " << layout.margin << ": " << text;
            }
            both.pair.expect_same_file();
        }
}

}  // namespace
