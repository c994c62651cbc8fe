#pragma once
// Reads a Linux console font: PSF1 (8 pixels wide, 256 or 512 glyphs) or PSF2 (any size
// and number), each with or without its Unicode table. The glyphs are one fixed cell; a
// font with a table places each glyph at the characters the table gives it, one without
// places glyph n at code n.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>

#include "fontconv/source_font.h"

namespace telk {

class PsfReader {
public:
    // True when `bytes` begin with the magic number of PSF1 or PSF2.
    static bool is_psf(std::span<const uint8_t> bytes);

    // Reads the whole (unpacked) file `bytes` into `font`. The baseline, which PSF does not
    // record, is put under the lowest ink of the capital H (else a quarter of the cell up).
    // False when the file is not PSF or its header, glyphs or table do not fit the file;
    // error() then says what.
    bool read(std::span<const uint8_t> bytes, SourceFont& font);

    const std::string& error() const { return error_; }

private:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool read_glyphs(SourceFont& font, std::size_t offset, long count, int width, int height);
    bool read_psf1_table(SourceFont& font, std::size_t offset);
    bool read_psf2_table(SourceFont& font, std::size_t offset);
    void set_baseline(SourceFont& font) const;
    void keep_character(SourceFont& font, std::size_t index, char32_t c);

    // A glyph stands for a few characters; a table's entries beyond this many a glyph are
    // passed over.
    static constexpr std::size_t character_limit_per_glyph = 16;

    std::span<const uint8_t> bytes_;
    std::unordered_set<char32_t> characters_kept_;  // of the font being read
    std::size_t counted_glyph_ = SIZE_MAX;          // the glyph whose characters are counted
    std::size_t kept_for_glyph_ = 0;
    std::string error_;
};

}  // namespace telk
