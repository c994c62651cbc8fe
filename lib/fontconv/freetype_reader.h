#pragma once
// Reads a font through FreeType: X11's bitmap fonts (BDF, PCF) with the glyphs as the font
// draws them, and outline fonts (TrueType, OpenType, Type 1, ...) rendered at a size in
// points for the fax's pixels, which are not square: 204 dots an inch across, and 98
// (normal resolution) or 196 (fine) down. Outlines are hinted for and rendered in black and
// white, as a fax shows them.

#include <cstdint>
#include <span>
#include <string>

#include "fontconv/source_font.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace telk {

// The fax's dots an inch across, and down at each resolution.
inline constexpr int fax_dpi_across = 204;
inline constexpr int fax_dpi_normal = 98;
inline constexpr int fax_dpi_fine = 196;

// The sizes --size takes, in points.
inline constexpr double min_point_size = 4;
inline constexpr double max_point_size = 72;

// What a reading asks of the font beyond its file.
struct FontRequest {
    // The size in points: what an outline font is rendered at, and which strike of a
    // bitmap font with several is taken (the nearest by its nominal size). 0: none given.
    double points = 0;
    // 'L' or 'H', the resolution the glyphs are for; 0 leaves it to the font: a bitmap
    // font keeps its own, an outline font is rendered for normal resolution.
    char resolution = 0;
    // Which face of a collection (.ttc); 0 for a file of one.
    long face_index = 0;
};

class FreeTypeReader {
public:
    FreeTypeReader();
    ~FreeTypeReader();
    FreeTypeReader(const FreeTypeReader&) = delete;
    FreeTypeReader& operator=(const FreeTypeReader&) = delete;

    // Reads the font file `bytes` into `font`: the glyphs of the characters that code page
    // 437 has a place for, with the font's family, weight, size, ascent, descent,
    // resolution and underline. Characters are Unicode (a BDF or PCF font's by its
    // CHARSET_REGISTRY: ISO10646 or ISO8859, any part); a font without a Unicode map of
    // its characters goes by its codes, as a console font without a table does. False
    // when FreeType cannot read the file or the font cannot be placed: error() then says
    // why, and unknown_format() whether FreeType took it for no font at all.
    bool read(std::span<const uint8_t> bytes, const FontRequest& request, SourceFont& font);

    const std::string& error() const { return error_; }
    bool unknown_format() const { return unknown_format_; }
    // What the last font read was, for the report: "BDF", "PCF", "TrueType", "OpenType",
    // "Type 1", ...; empty before one was opened.
    const std::string& format() const { return format_; }
    // True when the last font read was drawn from outlines.
    bool scalable() const { return scalable_; }

private:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool fail_freetype(const char* what, int error);
    bool choose_strike(const FontRequest& request, SourceFont& font);
    bool set_scalable_size(const FontRequest& request, SourceFont& font);
    void read_properties(SourceFont& font);
    bool map_characters(SourceFont& font);
    bool add_glyph(SourceFont& font, unsigned index, long code, char32_t character);

    FT_LibraryRec_* library_ = nullptr;
    int library_error_ = 0;
    FT_FaceRec_* face_ = nullptr;  // during read() only
    bool x11_bitmap_ = false;      // BDF or PCF: its properties say what the font is
    std::string error_;
    std::string format_;
    bool unknown_format_ = false;
    bool scalable_ = false;
};

}  // namespace telk
