#pragma once
// Small BDF, PCF and PSF fonts written by the tests, glyph by glyph from ASCII art, so
// that every pixel the font tool must carry over is known.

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

// The same font as X11's compiled PCF, as bdftopcf (of xfonts-utils) makes it; empty, with
// a failure added to the test, when bdftopcf cannot.
Bytes pcf_font(const std::string& bdf_text);

// The fixture fonts: a fixed font of 6 x 8 pixels with glyphs that reach above its
// ascent, below its descent and past code 127 (box drawing, the smiley); a proportional
// one of widths 2 to 13, drawn for 200 dpi, with ink left of the pen and past the advance;
// a font of two glyphs with an underline of its own.
BdfSpec fixed_bdf_spec();
BdfSpec proportional_bdf_spec();
BdfSpec two_glyph_bdf_spec();

// A PSF1 or PSF2 file of glyphs of width x height pixels from `art` (each glyph's rows;
// missing rows and glyphs are blank). `table` gives each glyph its characters; an empty
// table writes none.
Bytes psf1_font(int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table);
Bytes psf2_font(int width, int height, int glyph_count, const std::vector<std::vector<std::string>>& art,
                const std::vector<std::vector<char32_t>>& table);
