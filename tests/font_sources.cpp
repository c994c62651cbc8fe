/*
 * Makes font sources for the tests: BDF text from a BdfSpec, PCF by running BDF text through
 * bdftopcf, and PSF version 1 and 2 files straight from ASCII art. put_glyph packs the art for
 * both BDF and PSF, which share the same bit order. The ready-made specs at the middle of the file
 * are plain data for bdf_text, whose result pcf_font can take in turn.
 */
#include "font_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Appends the value low byte first, the order of PSF2's header fields.
void put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The lead byte tells the length and each later byte carries six bits: 0x263A becomes E2 98 BA.
// Surrogates and values past 0x10FFFF are not refused.
void put_utf8(Bytes& bytes, char32_t c)
{
    if (c < 0x80) bytes.push_back(static_cast<uint8_t>(c));
    else if (c < 0x800) {
        bytes.push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        bytes.push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        bytes.push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        bytes.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

// Glyph rows in PSF's layout: 1 = ink, most significant bit leftmost.
void put_glyph(Bytes& bytes, int width, int height, const std::vector<std::string>* art)
{
    const int stride = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < stride; ++b) {
            uint8_t byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                // No art, too few rows or a short row all leave 0 bits, so a glyph always fills
                // its height * stride bytes.
                if (art && y < static_cast<int>(art->size()) && x < static_cast<int>((*art)[y].size()) && (*art)[y][x] == '#')
                    byte |= static_cast<uint8_t>(0x80 >> bit);
            }
            bytes.push_back(byte);
        }
}

}  // namespace

std::string bdf_text(const BdfSpec& spec)
{
    // The union of all glyph boxes, with y counted upwards from the baseline. For
    // two_glyph_bdf_spec, 'A' spans x 0 to 5 and y 0 to 5, 'g' x 1 to 5 and y -2 to 3, which gives
    // FONTBOUNDINGBOX 5 7 0 -2. A glyph without rows still counts, as an empty box at its offsets.
    int left = INT_MAX, right = INT_MIN, low = INT_MAX, high = INT_MIN;
    for (const ArtGlyph& glyph : spec.glyphs) {
        const int width = glyph.rows.empty() ? 0 : static_cast<int>(glyph.rows[0].size());
        left = std::min(left, glyph.x_offset);
        right = std::max(right, glyph.x_offset + width);
        low = std::min(low, glyph.y_offset);
        high = std::max(high, glyph.y_offset + static_cast<int>(glyph.rows.size()));
    }
    // Without glyphs the limits still hold their INT_MAX and INT_MIN starting values, and the
    // subtractions below would overflow.
    if (spec.glyphs.empty()) left = right = low = high = 0;
    std::string text = "STARTFONT 2.1\nCOMMENT made by the tests\nFONT -test-" + spec.family + "\n";
    text += "SIZE " + std::to_string(spec.pixel_size) + " 75 " + std::to_string(spec.resolution_y) + "\n";
    text += "FONTBOUNDINGBOX " + std::to_string(right - left) + " " + std::to_string(high - low) + " " +
            std::to_string(left) + " " + std::to_string(low) + "\n";
    std::vector<std::string> properties = {
        "FAMILY_NAME \"" + spec.family + "\"",
        "WEIGHT_NAME \"" + spec.weight + "\"",
        "PIXEL_SIZE " + std::to_string(spec.pixel_size),
        "RESOLUTION_Y " + std::to_string(spec.resolution_y),
        "CHARSET_REGISTRY \"" + spec.registry + "\"",
        "CHARSET_ENCODING \"" + spec.encoding + "\"",
        "FONT_ASCENT " + std::to_string(spec.ascent),
        "FONT_DESCENT " + std::to_string(spec.descent)};
    if (spec.underline_position) properties.push_back("UNDERLINE_POSITION " + std::to_string(*spec.underline_position));
    if (spec.underline_thickness) properties.push_back("UNDERLINE_THICKNESS " + std::to_string(*spec.underline_thickness));
    // The count must match the lines that follow, so it is taken only after the optional underline
    // properties are in the list.
    text += "STARTPROPERTIES " + std::to_string(properties.size()) + "\n";
    for (const std::string& property : properties) text += property + "\n";
    text += "ENDPROPERTIES\nCHARS " + std::to_string(spec.glyphs.size()) + "\n";
    for (const ArtGlyph& glyph : spec.glyphs) {
        const int width = glyph.rows.empty() ? 0 : static_cast<int>(glyph.rows[0].size());
        char line[160];
        std::snprintf(line, sizeof line, "STARTCHAR g%ld\nENCODING %ld\nSWIDTH 500 0\nDWIDTH %d 0\nBBX %d %zu %d %d\nBITMAP\n",
                      glyph.encoding, glyph.encoding, glyph.advance, width, glyph.rows.size(), glyph.x_offset,
                      glyph.y_offset);
        text += line;
        // Each row is packed as a glyph one pixel high, which pads it to whole bytes: ".###."
        // becomes 70. All rows of a glyph should be as long as the first, which set the width in
        // BBX. `line` can be reused here because its header text has already been appended.
        for (const std::string& row : glyph.rows) {
            Bytes packed;
            const std::vector<std::string> one_row{row};
            put_glyph(packed, width, 1, &one_row);
            for (uint8_t byte : packed) {
                std::snprintf(line, sizeof line, "%02X", byte);
                text += line;
            }
            text += "\n";
        }
        text += "ENDCHAR\n";
    }
    return text + "ENDFONT\n";
}

BdfSpec fixed_bdf_spec()
{
    BdfSpec spec;
    spec.family = "Fixed";
    spec.ascent = 5;
    spec.descent = 2;
    // Ascent and descent make a cell of 7 rows. 'g' reaches down to its very bottom, while the
    // full block has 8 rows from -2 up and so passes the top by one. The space has no rows and
    // gets an empty box.
    spec.glyphs = {
        {' ', 6, {}},
        {'A', 6, {".###.", "#...#", "#####", "#...#", "#...#"}, 0, 0},
        {'g', 6, {".####", "#...#", ".####", "....#", "####."}, 0, -2},
        {0xE9, 6, {"...#.", "..#..", ".###.", "#.#.#", "##...", ".###."}, 0, 0},   // above the ascent
        {0x2500, 6, {"######"}, 0, 2},                                            // box drawing, 0xC4
        {0x263A, 6, {"#....#", ".####."}, 0, 1},                                  // the smiley, code 1
        {0x2588, 6, {"######", "######", "######", "######", "######", "######", "######", "######"}, 0, -2},
    };
    return spec;
}

BdfSpec proportional_bdf_spec()
{
    BdfSpec spec;
    spec.family = "Prop";
    spec.resolution_y = 200;
    spec.ascent = 7;
    spec.descent = 3;
    // Digit d is d + 1 pixels wide with its lower row at d - 2. So '7' just fits, 8 pixels wide
    // with its top at the ascent of 7, while '8' and '9' pass both the advance of 8 and the
    // ascent.
    spec.glyphs = {
        {' ', 4, {}},
        {'i', 3, {".#.", "...", "##.", ".#.", ".#.", "###"}, 0, 0},
        {'j', 4, {"..#", "...", ".##", "..#", "..#", "..#", "#.#", ".#."}, -1, -2},  // ink left of the pen: cut
        {'W', 13, {"#....#....#", "#....#....#", ".#..#.#..#.", ".#.#...#.#.", "..#.....#.."}, 1, 0},
        {'.', 2, {"#"}, 0, 0},
        {'m', 9, {"###.###.", "#..#...#", "#..#...#"}, 0, 0},
        {0xDF, 7, {".###.", "#...#", "####.", "#...#", "####.", "#...."}, 0, -1},
    };
    // Digits of growing width (up to past their advance) standing ever higher.
    for (int d = 0; d <= 9; ++d)
        spec.glyphs.push_back({'0' + d, 8, {std::string(static_cast<std::size_t>(d + 1), '#'), std::string("#.#.#.#.#.").substr(0, static_cast<std::size_t>(d + 1))}, 0, d - 2});
    return spec;
}


BdfSpec two_glyph_bdf_spec()
{
    BdfSpec spec;
    spec.family = "Tiny";
    spec.pixel_size = 9;
    spec.resolution_y = 100;
    // With both underline values set, bdf_text writes 10 properties instead of 8.
    spec.underline_position = 1;
    spec.underline_thickness = 2;
    spec.glyphs = {
        {'A', 6, {".##..", "#..#.", "####.", "#..#.", "#..#."}, 0, 0},
        {'g', 5, {"####", "#..#", "####", "...#", "###."}, 1, -2},
    };
    return spec;
}

Bytes pcf_font(const std::string& bdf_text)
{
    TempDir dir;
    write_file(dir / "font.bdf", bdf_text);
    std::string output;
    if (shell("bdftopcf -o " + (dir / "font.pcf") + " " + (dir / "font.bdf"), output) != 0) {
        // ADD_FAILURE marks the running test as failed but does not stop it, so the caller goes on
        // with an empty font.
        ADD_FAILURE() << "bdftopcf (of xfonts-utils) cannot make a PCF font: " << output;
        return {};
    }
    return read_file(dir / "font.pcf");
}

Bytes psf1_font(int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table)
{
    // Mode bit 0 means 512 glyphs and bit 1 a Unicode table. With bit 0 clear a reader expects 256
    // glyphs, so `glyph_count` should be one of these two. Glyphs are 8 pixels wide, so the height
    // is also the number of bytes in each.
    Bytes bytes = {0x36, 0x04, static_cast<uint8_t>((glyph_count == 512 ? 1 : 0) | (table.empty() ? 0 : 2)),
                   static_cast<uint8_t>(height)};
    for (int n = 0; n < glyph_count; ++n) put_glyph(bytes, 8, height, n < static_cast<int>(art.size()) ? &art[n] : nullptr);
    if (!table.empty())
        for (int n = 0; n < glyph_count; ++n) {
            // The table is read by position, so a glyph without an entry still gets its FF FF end
            // mark; otherwise later lists would move to the wrong glyph. Code points are 16 bits,
            // low byte first (0x2500 is 00 25), so they must stay below 0xFFFF.
            if (n < static_cast<int>(table.size()))
                for (char32_t c : table[n]) {
                    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
                    bytes.push_back(static_cast<uint8_t>(c >> 8));
                }
            bytes.push_back(0xFF);
            bytes.push_back(0xFF);
        }
    return bytes;
}

Bytes psf2_font(int width, int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table)
{
    Bytes bytes = {0x72, 0xB5, 0x4A, 0x86};
    put32(bytes, 0);
    // The header's length, where the glyphs begin: the 4 magic bytes and seven 32-bit fields.
    put32(bytes, 32);
    put32(bytes, table.empty() ? 0 : 1);
    put32(bytes, static_cast<uint32_t>(glyph_count));
    // Bytes in one glyph, matching what put_glyph appends: 12 x 16 pixels take 16 * 2 = 32.
    put32(bytes, static_cast<uint32_t>(height * ((width + 7) / 8)));
    put32(bytes, static_cast<uint32_t>(height));
    put32(bytes, static_cast<uint32_t>(width));
    for (int n = 0; n < glyph_count; ++n) put_glyph(bytes, width, height, n < static_cast<int>(art.size()) ? &art[n] : nullptr);
    if (!table.empty())
        for (int n = 0; n < glyph_count; ++n) {
            if (n < static_cast<int>(table.size()))
                for (char32_t c : table[n]) put_utf8(bytes, c);
            // One byte is enough to end a glyph's list here, as FF never occurs in UTF-8. It is
            // written for glyphs without code points too, to keep the lists in step with the
            // glyphs.
            bytes.push_back(0xFF);
        }
    return bytes;
}
