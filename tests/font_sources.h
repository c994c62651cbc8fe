#pragma once
// Small BDF and PSF fonts written by the tests, glyph by glyph from ASCII art, so that
// every pixel the font tool must carry over is known.

#include <optional>
#include <string>
#include <vector>

#include "support.h"

struct ArtGlyph {
    long encoding;                  // BDF ENCODING / PSF position
    int advance;                    // BDF DWIDTH
    std::vector<std::string> rows;  // '#' ink, top row first; width = the first row's length
    int x_offset = 0;
    int y_offset = 0;
};

struct BdfSpec {
    std::string family = "Test";
    std::string weight = "Medium";
    int pixel_size = 8;
    int ascent = 6;
    int descent = 2;
    int resolution_y = 75;
    std::string registry = "ISO10646";
    std::string encoding = "1";
    std::optional<int> underline_position;
    std::optional<int> underline_thickness;
    std::vector<ArtGlyph> glyphs;
};

// The BDF text of the font: properties, FONTBOUNDINGBOX as the union of the glyphs' boxes.
std::string bdf_text(const BdfSpec& spec);

// A PSF1 or PSF2 file of glyphs of width x height pixels from `art` (each glyph's rows;
// missing rows and glyphs are blank). `table` gives each glyph its characters; an empty
// table writes none.
Bytes psf1_font(int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table);
Bytes psf2_font(int width, int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table);
