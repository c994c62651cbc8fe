/*
 * Builds PCX images and font files in memory, byte by byte. In both, a 1 bit is white, so pixel
 * bytes start as 0xFF and ink clears bits from the most significant one down. A picture goes line
 * by line through pcx_file, behind a pcx_header; a FontSpec goes through font_record, and
 * font_file strings the records together behind the file's own short header.
 */
#include "fixtures.h"

#include "common/font_header.h"

using namespace telk;

namespace {

// Low byte first, written in place: `bytes` must already reach at + 1.
void put16(Bytes& bytes, std::size_t at, int value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

Bytes pcx_header(int x_max, int y_max, int bytes_per_line, int bits_per_pixel, int planes, int manufacturer)
{
    Bytes header(128, 0);
    header[0] = static_cast<uint8_t>(manufacturer);
    header[1] = 5;
    header[2] = 1;
    header[3] = static_cast<uint8_t>(bits_per_pixel);
    // The left and top edges at offsets 4 to 7 stay 0, so the maxima are the size less one: a
    // width of 1728 is given as 1727 and stored as BF 06.
    put16(header, 8, x_max);
    put16(header, 10, y_max);
    header[65] = static_cast<uint8_t>(planes);
    put16(header, 66, bytes_per_line);
    return header;
}

Bytes pcx_file(const Picture& picture, int bytes_per_line)
{
    // 9 pixels take 2 bytes, 17 take 4. A count passed in must be at least (width + 7) / 8, as
    // pixels are written at x / 8.
    if (bytes_per_line == 0) bytes_per_line = ((picture.width + 15) / 16) * 2;
    Bytes file = pcx_header(picture.width - 1, picture.height - 1, bytes_per_line);
    for (int y = 0; y < picture.height; ++y) {
        Bytes line(static_cast<std::size_t>(bytes_per_line), 0xFF);
        for (int x = 0; x < picture.width; ++x)
            if (picture.black(x, y)) line[static_cast<std::size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        for (std::size_t i = 0; i < line.size();) {
            std::size_t run = 1;
            while (i + run < line.size() && line[i + run] == line[i] && run < 63) ++run;
            // A count byte has both top bits set and the run in the other six, hence the limit of
            // 63. A lone byte that looks like a count needs a count too: a single FF becomes C1
            // FF, a single 3C stays bare. 100 white bytes become FF FF E5 FF.
            if (run > 1 || (line[i] & 0xC0) == 0xC0) file.push_back(static_cast<uint8_t>(0xC0 | run));
            file.push_back(line[i]);
            i += run;
        }
    }
    return file;
}

Bytes font_record(const FontSpec& spec)
{
    FontHeader header{};
    // A size given in the spec goes into the header as it is, whatever the glyphs hold.
    header.bitmap_size = spec.bitmap_size != 0 ? spec.bitmap_size : static_cast<uint16_t>(spec.glyphs.size());
    for (std::size_t i = 0; i < spec.name.size() && i < 15; ++i) header.name[i] = spec.name[i];
    header.kind = spec.kind;
    header.resolution = spec.resolution;
    header.underline_row = spec.underline_row;
    header.underline_rows = spec.underline_rows;
    header.cell_width = spec.cell_width;
    header.cell_height = spec.cell_height;
    header.first_char = spec.first_char;
    header.last_char = spec.last_char;
    uint8_t bytes[font_header_size];
    encode_font_header(header, bytes);
    Bytes record(bytes, bytes + font_header_size);
    if (spec.kind == 'P') record.insert(record.end(), spec.widths.begin(), spec.widths.end());
    record.insert(record.end(), spec.glyphs.begin(), spec.glyphs.end());
    return record;
}

Bytes font_file(const std::vector<FontSpec>& fonts, int count_byte)
{
    Bytes file = {'T', 'E', 'L', 'K', 'F', 'N', 'T'};
    file.push_back(static_cast<uint8_t>(count_byte >= 0 ? count_byte : static_cast<int>(fonts.size())));
    for (const FontSpec& spec : fonts) {
        const Bytes record = font_record(spec);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

FontSpec art_font(int width, int height, char first, char last, const Art& art)
{
    return fixed_font(width, height, static_cast<uint8_t>(first), static_cast<uint8_t>(last),
                      [&art](int c, int x, int y) {
                          // Only a missing character becomes paper; art that is present must have
                          // at least `height` rows of `width` characters.
                          const auto glyph = art.find(static_cast<char>(c));
                          return glyph != art.end() && glyph->second[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
                      });
}

FontSpec proportional_font(int height, char first, char last, const Art& art)
{
    FontSpec spec;
    spec.kind = 'P';
    spec.cell_height = static_cast<int8_t>(height);
    spec.first_char = static_cast<uint8_t>(first);
    spec.last_char = static_cast<uint8_t>(last);
    for (int c = static_cast<uint8_t>(first); c <= static_cast<uint8_t>(last); ++c) {
        // at() throws std::out_of_range for a character without art. The first row sets the width,
        // so the other rows must be as long.
        const std::vector<std::string>& rows = art.at(static_cast<char>(c));
        const int width = static_cast<int>(rows[0].size());
        spec.widths.push_back(static_cast<uint8_t>(width));
        for (const std::string& row : rows)
            for (int b = 0; b < (width + 7) / 8; ++b) {
                uint8_t byte = 0xFF;
                for (int bit = 0; bit < 8 && 8 * b + bit < width; ++bit)
                    if (row[static_cast<std::size_t>(8 * b + bit)] == '#') byte &= static_cast<uint8_t>(~(0x80 >> bit));
                spec.glyphs.push_back(byte);
            }
    }
    return spec;
}

FontSpec row_font(int height, char resolution)
{
    // Row 2 inks x = 0 to 2, which is the byte 1F; from row 7 on all 8 pixels are ink.
    FontSpec spec = fixed_font(8, height, 'A', 'A', [](int, int x, int y) { return x <= y; });
    spec.resolution = resolution;
    return spec;
}

std::string bar(int row)
{
    return row < 0 ? std::string(8, '.')
                   : std::string(static_cast<std::size_t>(row + 1), '#') + std::string(static_cast<std::size_t>(7 - row), '.');
}
