#pragma once
// A bitmap font as its own file describes it (or as FreeType rendered it from outlines),
// before it becomes a record of our font file: what the FreeType and PSF readers fill in
// and the record builder takes.

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"

namespace telk {

// A reader's message, printf-style from `format` and `arguments`, at most 319 characters
// (a font's own strings in it stay short).
inline std::string reader_message(const char* format, std::va_list arguments)
{
    return format_text(format, arguments).substr(0, 319);
}

// The largest glyph a reader takes, in either direction; real bitmap fonts stay far
// below, and it keeps a hostile file from asking for gigabytes.
inline constexpr int max_source_glyph_side = 1024;
// The most glyphs a reader takes from one font.
inline constexpr int max_source_glyphs = 65536;

// One glyph. Its bitmap and its characters are kept by the font, in one buffer each, so
// that a font of thousands of glyphs is not thousands of allocations.
struct SourceGlyph {
    // Where the glyph stands in the file's own order or encoding (PSF position, the code
    // of the font's character map), for fonts that are placed by position.
    long position = -1;
    // How far the pen moves after the glyph, in pixels.
    int advance = 0;
    // The ink's box: `width` x `height` pixels whose lower left corner is `x_offset`
    // pixels right of the pen and `y_offset` pixels above the baseline (negative below).
    int width = 0;
    int height = 0;
    int x_offset = 0;
    int y_offset = 0;
    // Where its bitmap starts in the font's `bits`: `height` rows, top row first, each
    // stride() bytes; the most significant bit is the leftmost pixel and a set bit is ink
    // (the sense of BDF, PSF and FreeType, the reverse of our font file's).
    std::size_t bits = 0;

    int stride() const { return (width + 7) / 8; }
};

// A character a glyph draws, in Unicode: a console font may give one glyph to several
// (Latin A and Greek Alpha).
struct GlyphCharacter {
    std::size_t glyph;  // index into SourceFont::glyphs
    char32_t character;
};

struct SourceFont {
    // For the record's name: the family ("Helvetica", "Terminus") and the size in pixels,
    // or for a font rendered from outlines the size in points it was rendered at, which
    // the name then gives instead (pixels differ across and down the page there).
    std::string family;
    std::string weight;  // "Bold", ...; empty or "Medium" for the plain weight
    int pixel_size = 0;
    double point_size = 0;
    // Rows above the baseline and below it that a line of the font takes.
    int ascent = 0;
    int descent = 0;
    // Vertical resolution the font was drawn for, in dots per inch; 0 when not known.
    int resolution_y = 0;
    // Where an underline goes: the offset of its top row below the baseline (0 is the first
    // row under it) and its thickness, in pixels, when the font says.
    std::optional<int> underline_position;
    std::optional<int> underline_thickness;
    // True when the glyphs carry no Unicode and go to the codes of their positions.
    bool by_position = false;
    std::vector<SourceGlyph> glyphs;
    // The glyphs' bitmaps, one after the other.
    std::vector<uint8_t> bits;
    // The characters of the glyphs, in the order the file gives them; none for a glyph
    // whose file does not say.
    std::vector<GlyphCharacter> characters;

    // The characters glyph number `glyph` draws, in the file's order.
    std::vector<char32_t> characters_of(std::size_t glyph) const
    {
        std::vector<char32_t> found;
        for (const GlyphCharacter& entry : characters)
            if (entry.glyph == glyph) found.push_back(entry.character);
        return found;
    }

    // True when pixel (x, y) of `glyph` is ink; x and y within its box.
    bool ink(const SourceGlyph& glyph, int x, int y) const
    {
        return (bits[glyph.bits + static_cast<std::size_t>(y * glyph.stride() + x / 8)] >> (7 - x % 8)) & 1;
    }
};

}  // namespace telk
