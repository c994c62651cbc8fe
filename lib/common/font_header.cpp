/*
 * Converts the 26-byte font header between its bytes and a FontHeader, one field at a time at
 * fixed offsets, so that neither the struct's padding nor the machine's byte order affects the
 * file. The file functions pass through a local buffer and these same two conversions. No value is
 * checked for sense; that is left to the caller.
 */
#include "common/font_header.h"

#include <cstring>

namespace telk {

void decode_font_header(const uint8_t bytes[font_header_size], FontHeader& header)
{
    // The low byte comes first: 0x34, 0x12 gives 0x1234.
    header.bitmap_size = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    // All 16 bytes are carried over, including those after the first zero, so encoding gives back
    // the same bytes.
    std::memcpy(header.name, bytes + 2, sizeof header.name);
    header.kind = static_cast<char>(bytes[18]);
    header.resolution = static_cast<char>(bytes[19]);
    header.underline_row = static_cast<int8_t>(bytes[20]);
    header.underline_rows = static_cast<int8_t>(bytes[21]);
    header.cell_width = static_cast<int8_t>(bytes[22]);
    header.cell_height = static_cast<int8_t>(bytes[23]);
    header.first_char = bytes[24];
    header.last_char = bytes[25];
}

void encode_font_header(const FontHeader& header, uint8_t bytes[font_header_size])
{
    bytes[0] = static_cast<uint8_t>(header.bitmap_size & 0xFF);
    bytes[1] = static_cast<uint8_t>(header.bitmap_size >> 8);
    std::memcpy(bytes + 2, header.name, sizeof header.name);
    bytes[18] = static_cast<uint8_t>(header.kind);
    bytes[19] = static_cast<uint8_t>(header.resolution);
    bytes[20] = static_cast<uint8_t>(header.underline_row);
    bytes[21] = static_cast<uint8_t>(header.underline_rows);
    bytes[22] = static_cast<uint8_t>(header.cell_width);
    bytes[23] = static_cast<uint8_t>(header.cell_height);
    bytes[24] = header.first_char;
    bytes[25] = header.last_char;
}

bool read_font_header(FILE* file, FontHeader& header)
{
    uint8_t bytes[font_header_size];
    // On a short read `header` is left untouched.
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    decode_font_header(bytes, header);
    return true;
}

bool write_font_header(FILE* file, const FontHeader& header)
{
    uint8_t bytes[font_header_size];
    encode_font_header(header, bytes);
    // True means that stdio took all 26 bytes; they may stay in its buffer until the file is
    // flushed or closed.
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

}  // namespace telk
