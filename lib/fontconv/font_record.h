#pragma once
// Turns a font read from its file (BDF, PCF, PSF, TrueType, ...) into one record of our
// font file: its glyphs placed at their code page 437 codes, on the font's baseline in a
// cell of its ascent + descent rows, fixed when every glyph has the same advance and
// proportional otherwise, within the limits that the converters load.

#include <cstdint>
#include <string>
#include <vector>

#include "common/font_header.h"
#include "fontconv/source_font.h"

namespace telk {

// The glyph bytes a converter loads; a larger record is refused rather than written.
inline constexpr int loadable_glyph_bytes = 24600;
// Widths and cell heights are signed bytes in the converters.
inline constexpr int max_glyph_side = 127;

struct RecordOptions {
    // 'L' or 'H'; 0 takes it from the font (fine when drawn for about 150 dpi or more).
    char resolution = 0;
    // The codes to place; codes outside are left out of the record.
    int first_code = 0;
    int last_code = 255;
    // The record's name; empty makes it from the font's family and size.
    std::string name;
    // Rows in pairs (0 and 1, 2 and 3, ...) that hold the same ink, each the ink of both:
    // at normal resolution the converters draw one row of each pair of an 'H' font, so a
    // one-row stroke (the crossbar of an e) would fall between every other time.
    bool paired_rows = false;
};

struct FontRecord {
    FontHeader header{};
    std::vector<uint8_t> widths;  // one per code of the record; 'P' only
    std::vector<uint8_t> glyphs;  // the glyph rows in code order, 1 = paper
    // Codes of the range asked for that the font has no glyph for: those inside the
    // record's range are there as empty glyphs of the space's width.
    std::vector<int> missing;
    // Codes whose ink reached out of their cell and was cut off.
    std::vector<int> clipped;
    // The glyph row just under the baseline.
    int baseline_row = 0;
    // The name made from the font's family and size when it was longer than a record
    // holds and had to be cut (the header has the cut one); empty otherwise.
    std::string long_name;
};

// Builds the record of `font` as `options` ask. False when the font has no glyph for any
// code asked for or does not fit the format (a width or cell height over 127, glyph data
// over 24600 bytes); `error` then says why and, for glyph data, which --range would fit.
bool build_font_record(const SourceFont& font, const RecordOptions& options, FontRecord& record, std::string& error);

// The record as our font file holds it: header, width table ('P'), glyphs.
std::vector<uint8_t> encode_font_record(const FontRecord& record);

// Codes as a short list of runs: "0x7F, 0xB0-0xDF".
std::string describe_codes(const std::vector<int>& codes);

}  // namespace telk
