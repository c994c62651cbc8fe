/*
 * Checks BdfReader on fonts made in memory: bdf_text() writes a BdfSpec out as BDF text, and the
 * reader's result is compared with the spec it came from. The malformed fonts are mostly cuts or
 * single edits of one good text, so each of those fails for one known reason. Messages are matched
 * by a part of their text.
 */
#include "fontconv/bdf_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "font_sources.h"

namespace {

using telk::BdfReader;
using telk::SourceFont;

// The span points into `text`, so the string has to outlive the reading; the tests keep it in a
// variable for that reason.
std::span<const uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A font whose two boxes differ: A is 5x5 at 0,0 and g is 4x5 at 1,-2. Together they span 5
// columns and the rows from -2 to 5, a font box of 5x7 at 0,-2, which the malformed cases below
// count on.
BdfSpec two_glyphs()
{
    BdfSpec spec;
    spec.family = "Tiny";
    spec.pixel_size = 9;
    spec.resolution_y = 100;
    spec.underline_position = 1;
    spec.underline_thickness = 2;
    spec.glyphs = {
        {'A', 6, {".##..", "#..#.", "####.", "#..#.", "#..#."}, 0, 0},
        {'g', 5, {"####", "#..#", "####", "...#", "###."}, 1, -2},
    };
    return spec;
}

TEST(BdfReader, ReadsGlyphsMetricsAndProperties)
{
    const std::string text = bdf_text(two_glyphs());
    BdfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(bytes_of(text), font)) << reader.error();
    EXPECT_EQ(font.family, "Tiny");
    EXPECT_EQ(font.pixel_size, 9);
    EXPECT_EQ(font.resolution_y, 100);
    // The font's box alone would give 7 - 2 = 5, so a 6 shows that the ascent was taken from the
    // properties.
    EXPECT_EQ(font.ascent, 6);
    EXPECT_EQ(font.descent, 2);
    EXPECT_EQ(font.underline_position, 1);
    EXPECT_EQ(font.underline_thickness, 2);
    ASSERT_EQ(font.glyphs.size(), 2u);
    const auto& a = font.glyphs[0];
    EXPECT_EQ(font.characters_of(0), std::vector<char32_t>{U'A'});
    EXPECT_EQ(a.advance, 6);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 5);
    const auto& g = font.glyphs[1];
    EXPECT_EQ(g.x_offset, 1);
    EXPECT_EQ(g.y_offset, -2);
    // Every pixel as drawn.
    const auto& spec = two_glyphs();
    // Comparing pixel by pixel would show swapped digits, a reversed bit order or a wrong row
    // offset; the second glyph also tests that its rows start after those of the first.
    for (std::size_t i = 0; i < 2; ++i)
        for (int y = 0; y < font.glyphs[i].height; ++y)
            for (int x = 0; x < font.glyphs[i].width; ++x)
                EXPECT_EQ(font.ink(font.glyphs[i], x, y), spec.glyphs[i].rows[y][x] == '#') << i << " " << x << "," << y;
}

TEST(BdfReader, PlacesIso8859FontsOnUnicodeAndLeavesOutUnencodedGlyphs)
{
    struct Case {
        const char* encoding;
        long code;
        char32_t expected;
    };
    // The first three codes lie at 0xA0 or above, where the parts differ and the conversion table
    // is needed: 0xA4 is the euro sign in part 15 but not in part 1. The last lies below, where a
    // byte keeps its own value.
    const Case cases[] = {{"1", 0xE9, U'\u00E9'}, {"2", 0xA1, U'\u0104'}, {"15", 0xA4, U'\u20AC'}, {"1", 'x', U'x'}};
    for (const Case& c : cases) {
        BdfSpec spec;
        spec.registry = "ISO8859";
        spec.encoding = c.encoding;
        // The second glyph has the encoding -1 and must disappear, which is why one glyph is
        // expected below.
        spec.glyphs = {{c.code, 4, {"#..#"}}, {-1, 4, {"####"}}};
        const std::string text = bdf_text(spec);
        BdfReader reader;
        SourceFont font;
        ASSERT_TRUE(reader.read(bytes_of(text), font)) << reader.error();
        ASSERT_EQ(font.glyphs.size(), 1u) << c.encoding;
        EXPECT_EQ(font.characters_of(0), std::vector<char32_t>{c.expected}) << c.encoding;
    }
}

TEST(BdfReader, TakesLongLinesWhereTheyMeanNothing)
{
    std::string text = bdf_text(two_glyphs());
    // Puts a comment of 1 MiB on a line of its own in the head; the + 1 steps past the newline so
    // that FONT still begins a line.
    text.insert(text.find("\nFONT ") + 1, "COMMENT " + std::string(1 << 20, 'x') + "\n");
    BdfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(bytes_of(text), font)) << reader.error();
    EXPECT_EQ(font.glyphs.size(), 2u);
}

// Malformed fonts: each is refused with a message that says what is wrong, and where.
TEST(BdfReader, RefusesMalformedFontsWithClearErrors)
{
    const std::string good = bdf_text(two_glyphs());
    // Changes the first match only, which for glyph lines means the A, named g65 in the messages.
    // A pattern that is not found fails the test, since the unchanged text would be a valid font.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        const char* error;
    };
    // The A has the rows 60, 90, F0, 90, 90, so cutting at the first "90" leaves one row of five.
    // 99999999999 is past the reader's limit of 10^9 and counts as no number. XFONTBOUNDINGBOX is
    // skipped as an unknown keyword, so that error only appears at CHARS. The long run of z
    // follows two valid digits and shows that surplus digits are checked too.
    const Case cases[] = {
        {"", "not a BDF font: it holds no STARTFONT line"},
        {"hello\n", "line 1: not a BDF font: it begins with \"hello\", not STARTFONT"},
        {good.substr(0, good.find("ENDCHAR")), "glyph g65: the file ends after its rows, without ENDCHAR"},
        {good.substr(0, good.find("90\n")), "glyph g65: the file ends after 1 of its 5 rows"},
        {good.substr(0, good.find("BITMAP")), "the file ends inside glyph g65"},
        {good.substr(0, good.rfind("ENDFONT")), "without ENDFONT"},
        {good.substr(0, good.find("\nCHARS ") + 1), "the file ends before CHARS"},
        {replace("CHARS 2", "CHARS 3"), "ENDFONT after 2 glyphs, but CHARS announces 3"},
        {replace("CHARS 2", "CHARS 1"), "more glyphs than the 1 that CHARS announces"},
        {replace("CHARS 2", "CHARS -4"), "CHARS needs a number of glyphs"},
        {replace("BBX 5 5 0 0", "BBX 5 9 0 0"), "glyph g65: its box 5x9 at 0,0 is larger than the font's bounding box"},
        {replace("BBX 5 5 0 0", "BBX 50 5 0 0"), "larger than the font's bounding box"},
        // The font's box is 5x7 at 0,-2: a glyph's box of its size or less past each edge.
        {replace("BBX 5 5 0 0", "BBX 5 5 -1 0"), "glyph g65: its box 5x5 at -1,0 is larger than the font's bounding box 5x7 at 0,-2"},
        {replace("BBX 5 5 0 0", "BBX 5 5 1 0"), "glyph g65: its box 5x5 at 1,0 is larger than the font's bounding box"},
        {replace("BBX 5 5 0 0", "BBX 5 5 0 -3"), "glyph g65: its box 5x5 at 0,-3 is larger than the font's bounding box"},
        {replace("BBX 5 5 0 0", "BBX 5 5 0 1"), "glyph g65: its box 5x5 at 0,1 is larger than the font's bounding box"},
        {replace("BBX 5 5 0 0", "BBX -5 5 0 0"), "glyph g65: BBX needs a width and a height"},
        {replace("BBX 5 5 0 0\n", ""), "glyph g65 has no BBX"},
        {replace("ENCODING 65\n", ""), "glyph g65 has no ENCODING"},
        {replace("BITMAP\n60", "BITMAP\n6"), "glyph g65: row 0 needs 2 hexadecimal digits"},
        {replace("BITMAP\n60", "BITMAP\nG0"), "row 0 holds \"G\", which is no hexadecimal digit"},
        {replace("BITMAP\n60", "BITMAP\n60" + std::string(1 << 20, 'z')), "row 0 holds \"z\""},
        {replace("90\nENDCHAR", "ENDCHAR"), "glyph g65: ENDCHAR after 4 of its 5 rows"},
        {replace("90\nENDCHAR", "90\n90\nENDCHAR"), "glyph g65: more rows than its 5"},
        {replace("ENDPROPERTIES\n", ""), "CHARS inside the properties"},
        {replace("\"ISO10646\"", "\"KOI8\""), "its CHARSET_REGISTRY is \"KOI8\""},
        {replace("DWIDTH 6 0", "DWIDTH 99999999999 0"), "glyph g65: DWIDTH needs two numbers"},
        {replace("FONTBOUNDINGBOX", "XFONTBOUNDINGBOX"), "CHARS comes before any FONTBOUNDINGBOX"},
    };
    for (const Case& c : cases) {
        // A new reader and font for each case, so nothing carries over from the one before.
        BdfReader reader;
        SourceFont font;
        EXPECT_FALSE(reader.read(bytes_of(c.text), font)) << c.error;
        // Searches for the expected text anywhere in the message, so most cases need not spell out
        // the line number.
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot: " << reader.error();
    }
}

}  // namespace
