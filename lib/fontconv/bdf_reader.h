#pragma once
// Reads a font in the X11 bitmap distribution format (BDF 2.1 and 2.2): a text file of
// keyword lines, the font's properties, then one STARTCHAR ... ENDCHAR block per glyph
// with its encoding, advance, ink box and hexadecimal bitmap rows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fontconv/source_font.h"

namespace telk {

class BdfReader {
public:
    // Reads the whole file `bytes` into `font`. False when the file is not a BDF font or
    // breaks its own rules (counts that disagree, a glyph outside the font's bounding box,
    // rows missing or too short, an encoding other than ISO 10646 or ISO 8859, the file
    // ending inside a glyph); error() then says what and on which line. Glyphs with the
    // encoding -1 are read but left out.
    bool read(std::span<const uint8_t> bytes, SourceFont& font);

    const std::string& error() const { return error_; }

private:
    bool next_line();
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool read_properties(SourceFont& font);
    bool read_glyph(SourceFont& font, std::string_view name);
    bool set_charset(SourceFont& font);

    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
    long line_number_ = 0;
    std::string_view line_;     // the current line, without its end
    std::string_view keyword_;  // its first word
    std::string_view rest_;     // what follows the first word and its blanks
    std::string error_;

    // Font-wide values the glyphs fall back on or are checked against.
    bool have_box_ = false;
    int box_width_ = 0, box_height_ = 0, box_x_ = 0, box_y_ = 0;
    int default_advance_ = -1;
    int size_resolution_y_ = 0;
    bool have_ascent_ = false, have_descent_ = false;
    std::string registry_, encoding_;
    long declared_glyphs_ = -1;
};

}  // namespace telk
