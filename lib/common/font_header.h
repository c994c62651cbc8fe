#pragma once
// The 26-byte record in front of every font of a font file, shared by the converter
// (which reads it) and the font tool (which writes it). Multi-byte numbers are
// little-endian; there is no padding.

#include <cstdint>
#include <cstdio>

namespace telk {

inline constexpr int font_header_size = 26;
inline constexpr char font_magic[] = "TELKFNT";  // the file's first 7 bytes, stored without the zero
inline constexpr int font_magic_size = 7;

struct FontHeader {
    uint16_t bitmap_size;    // glyph bitmap bytes that follow the header (and width table)
    char name[16];           // up to 15 characters, zero-filled
    char kind;               // 'P' proportional (a width table follows), anything else fixed
    char resolution;         // 'L' normal, 'H' fine vertical resolution
    int8_t underline_row;    // first underlined row is underline_row + 2
    int8_t underline_rows;   // underlined rows; 0 draws no underline
    int8_t cell_width;       // pixels per glyph of a fixed font
    int8_t cell_height;      // rows per glyph
    uint8_t first_char;
    uint8_t last_char;
};

// Decodes 26 bytes of a font file into `header`.
void decode_font_header(const uint8_t bytes[font_header_size], FontHeader& header);
// Encodes `header` as the 26 bytes it occupies in a font file.
void encode_font_header(const FontHeader& header, uint8_t bytes[font_header_size]);
// Reads one header; false when the file ends before all 26 bytes are read.
bool read_font_header(FILE* file, FontHeader& header);
// Writes one header; false when the write fails.
bool write_font_header(FILE* file, const FontHeader& header);

}  // namespace telk
