#pragma once
// Small input files built by the tests themselves, so that every pixel is known:
// two-colour PCX images and font files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support.h"

// A two-colour picture, row by row; '#' is black, anything else white.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::string> rows;
    bool black(int x, int y) const { return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#'; }
};

// A picture of width x height whose pixel (x, y) is black where `black(x, y)`.
template <typename F>
Picture make_picture(int width, int height, F black)
{
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += black(x, y) ? '#' : '.';
        picture.rows.push_back(row);
    }
    return picture;
}

// The 128-byte header of a PCX file (fields not given are 0, version 5, encoding 1).
Bytes pcx_header(int x_max, int y_max, int bytes_per_line, int bits_per_pixel = 1, int planes = 1,
                 int manufacturer = 10);
// A 1-bit PCX file of the picture, run-length coded line by line (white = 1 bits).
// `bytes_per_line` 0 takes the smallest even number of bytes that holds a line.
Bytes pcx_file(const Picture& picture, int bytes_per_line = 0);

// One font of a font file.
struct FontSpec {
    uint16_t bitmap_size = 0;  // 0: computed from the glyphs
    std::string name = "TEST";
    char kind = 'F';
    char resolution = 'L';
    int8_t underline_row = 0;
    int8_t underline_rows = 0;
    int8_t cell_width = 8;
    int8_t cell_height = 8;
    uint8_t first_char = 32;
    uint8_t last_char = 126;
    std::vector<uint8_t> widths;  // 'P' only: one per character
    Bytes glyphs;                 // all glyph rows in character order
};

// The bytes of one font record (header, width table, glyphs).
Bytes font_record(const FontSpec& spec);
// A font file: "TELKFNT", the count byte (the number of specs unless given), the records.
Bytes font_file(const std::vector<FontSpec>& fonts, int count_byte = -1);
// A fixed font whose glyph for character c is drawn by `ink(c, x, y)`.
template <typename F>
FontSpec fixed_font(int width, int height, uint8_t first, uint8_t last, F ink)
{
    FontSpec spec;
    spec.cell_width = static_cast<int8_t>(width);
    spec.cell_height = static_cast<int8_t>(height);
    spec.first_char = first;
    spec.last_char = last;
    const int stride = (width + 7) / 8;
    for (int c = first; c <= last; ++c)
        for (int y = 0; y < height; ++y)
            for (int b = 0; b < stride; ++b) {
                uint8_t byte = 0xFF;
                for (int bit = 0; bit < 8; ++bit)
                    if (b * 8 + bit < width && ink(c, b * 8 + bit, y)) byte &= static_cast<uint8_t>(~(0x80 >> bit));
                spec.glyphs.push_back(byte);
            }
    return spec;
}

// Glyphs drawn as ASCII art, '#' for ink: each character's rows, top first.
using Art = std::map<char, std::vector<std::string>>;
// A fixed font drawn from `art`; characters of first..last without art are paper.
FontSpec art_font(int width, int height, char first, char last, const Art& art);
// A proportional font: each character's width is that of its art (an empty string for
// width 0); every character of first..last must have art.
FontSpec proportional_font(int height, char first, char last, const Art& art);
// A fixed font of the one character 'A' whose glyph row r is a bar of r + 1 ink pixels,
// so that each decoded scan line shows which row it came from.
FontSpec row_font(int height, char resolution);
// The 8 pixels row_font draws for glyph row `row`; a negative row is paper.
std::string bar(int row);
