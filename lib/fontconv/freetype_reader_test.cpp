/*
 * Builds fonts in memory or loads installed ones, reads them with FreeTypeReader and checks the
 * SourceFont that comes out, down to single pixels where the source drawing is known. Some tests
 * go one step further and turn the SourceFont into a FontRecord, to compare its widths with
 * FreeType's own or its encoded bytes with recorded checksums. Refusals are checked by the start
 * of their message. The last test looks fonts up by name through SystemFonts instead. The tests
 * that use installed fonts depend on the paths below.
 */
#include "fontconv/freetype_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fontconv/font_record.h"
#include "fontconv/gzip_input.h"
#include "fontconv/system_fonts.h"
#include "font_sources.h"

namespace {

using telk::FontRecord;
using telk::FontRequest;
using telk::FreeTypeReader;
using telk::RecordOptions;
using telk::SourceFont;

// Debian's fonts (fonts-liberation2, fonts-dejavu-core, xfonts-*, fonts-terminus-otb),
// which scripts/install-deps.sh installs for the tests.
const std::string liberation_sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// Holds bitmaps of nine sizes and serves the tests of how one of them is chosen.
const std::string terminus_otb = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
// Ends in a slash because the cases append their relative paths to it directly.
const std::string x11_fonts = "/usr/share/fonts/X11/";

// The characters of `text` alone, without a null at the end: a reader takes the whole span as the
// file.
Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A font file as telkfont hands it to the reader: unpacked.
Bytes font_file(const std::string& path)
{
    // Whether to unpack is decided by the content, not by the .gz in the name, so plain and
    // compressed files both go through here.
    const Bytes bytes = read_file(path);
    if (!telk::is_gzip(bytes)) return bytes;
    Bytes out;
    std::string error;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that has one. After a failure `out` is empty, and the caller's reading then fails too.
    EXPECT_TRUE(telk::gunzip(bytes, out, error)) << error;
    return out;
}

// The glyph that draws `c`, or null.
const telk::SourceGlyph* glyph_of(const SourceFont& font, char32_t c)
{
    // The entries hold indexes into font.glyphs, so the pointer returned stays good only while
    // that vector is left as it is.
    for (const telk::GlyphCharacter& entry : font.characters)
        if (entry.character == c) return &font.glyphs[entry.glyph];
    return nullptr;
}

// One drawing is read in both formats, and each must give back the same metrics and the same
// pixels.
TEST(FreeTypeReader, ReadsBdfAndPcfFontsAsTheyAreDrawn)
{
    // The spec is both the source of the font files and the expected result.
    const BdfSpec spec = two_glyph_bdf_spec();
    const std::string text = bdf_text(spec);
    struct Case {
        const char* format;
        Bytes file;
    };
    // The PCF font is made from the BDF text, so one set of expectations serves both.
    const Case cases[] = {{"BDF", bytes_of(text)}, {"PCF", pcf_font(text)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FreeTypeReader reader;
        SourceFont font;
        ASSERT_TRUE(reader.read(c.file, FontRequest{}, font)) << reader.error();
        EXPECT_EQ(reader.format(), c.format);
        EXPECT_FALSE(reader.scalable());
        EXPECT_EQ(font.family, "Tiny");
        EXPECT_EQ(font.weight, "Medium");
        EXPECT_EQ(font.pixel_size, 9);
        EXPECT_EQ(font.resolution_y, 100);
        EXPECT_EQ(font.ascent, 6);
        EXPECT_EQ(font.descent, 2);
        EXPECT_EQ(font.underline_position, 1);
        EXPECT_EQ(font.underline_thickness, 2);
        EXPECT_FALSE(font.by_position);
        // The loop below indexes both glyphs, so a wrong count has to end the test here.
        ASSERT_EQ(font.glyphs.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const ArtGlyph& art = spec.glyphs[i];
            const telk::SourceGlyph& glyph = font.glyphs[i];
            // One character for each glyph and no more. With an ISO10646 font the code is the
            // Unicode character itself, so the encoding serves for both this check and the
            // position.
            EXPECT_EQ(font.characters_of(i), std::vector<char32_t>{static_cast<char32_t>(art.encoding)});
            EXPECT_EQ(glyph.position, art.encoding);
            EXPECT_EQ(glyph.advance, art.advance);
            EXPECT_EQ(glyph.x_offset, art.x_offset);
            EXPECT_EQ(glyph.y_offset, art.y_offset);
            // The size must match before the pixels are compared, as it bounds the indexes into
            // the art. The first row stands for the width, so the rows of a spec have to be
            // equally long.
            ASSERT_EQ(glyph.width, static_cast<int>(art.rows[0].size()));
            ASSERT_EQ(glyph.height, static_cast<int>(art.rows.size()));
            for (int y = 0; y < glyph.height; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    EXPECT_EQ(font.ink(glyph, x, y), art.rows[y][x] == '#') << "glyph " << i << " at " << x << "," << y;
        }
    }
}

// A BDF font of 2 bits a pixel (BDF 2.2): ink where darker than half.
TEST(FreeTypeReader, ReadsGreyBitmapsAsInkWhereDarkerThanHalf)
{
    // The 2 that ends the SIZE line is the bits a pixel, so a row of 8 pixels takes 16 bits, or
    // four hex digits. 1BE4 is 00 01 10 11 11 10 01 00 in binary, the levels 0 1 2 3 3 2 1 0. The
    // font has no CHARSET_REGISTRY and must be read all the same.
    const std::string text =
        "STARTFONT 2.2\nFONT -test-grey\nSIZE 8 75 75 2\nFONTBOUNDINGBOX 8 2 0 0\n"
        "STARTPROPERTIES 2\nFONT_ASCENT 2\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 2 0 0\nBITMAP\n1BE4\nFF00\nENDCHAR\nENDFONT\n";
    FreeTypeReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(bytes_of(text), FontRequest{}, font)) << reader.error();
    ASSERT_EQ(font.glyphs.size(), 1u);
    const telk::SourceGlyph& glyph = font.glyphs[0];
    ASSERT_EQ(glyph.width, 8);
    ASSERT_EQ(glyph.height, 2);
    // Levels 0 1 2 3 3 2 1 0, then 3 3 3 3 0 0 0 0.
    const char* expected[] = {"..####..", "####...."};
    // Of the levels 0 to 3, half is 1.5: level 1 stays white and level 2 is ink. That is why the
    // first row has its ink in the middle four pixels.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(font.ink(glyph, x, y), expected[y][x] == '#') << x << "," << y;
}

// An X11 font's codes are in the character set its properties name; only characters that
// code page 437 has a place for are read, and glyphs without a code (ENCODING -1) never.
TEST(FreeTypeReader, PlacesIso8859FontsOnUnicode)
{
    struct Case {
        const char* part;
        long code;
        char32_t expected;  // 0: no place in code page 437, so not read
    };
    // The part decides what a code means: 0xE1 is U+00E1 in part 1 but the Greek alpha in part 7.
    // The last two are U+0104 and U+20AC, which code page 437 lacks.
    const Case cases[] = {{"1", 0xE9, U'\u00E9'}, {"7", 0xE1, U'\u03B1'}, {"7", 0xC3, U'\u0393'}, {"1", 'x', U'x'},
                          {"2", 0xA1, 0}, {"15", 0xA4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ISO 8859-") + c.part + ", code " + std::to_string(c.code));
        BdfSpec spec;
        spec.registry = "ISO8859";
        spec.encoding = c.part;
        // The second glyph has ink but no code. If it were read, the count below would be one too
        // high in every case.
        spec.glyphs = {{c.code, 4, {"#..#"}}, {-1, 4, {"####"}}};
        const std::string text = bdf_text(spec);
        for (const Bytes& file : {bytes_of(text), pcf_font(text)}) {
            FreeTypeReader reader;
            SourceFont font;
            // The reading succeeds even where no glyph is left: a font with nothing for code page
            // 437 is empty, not an error.
            ASSERT_TRUE(reader.read(file, FontRequest{}, font)) << reader.error();
            ASSERT_EQ(font.glyphs.size(), c.expected ? 1u : 0u);
            if (c.expected) {
                EXPECT_EQ(font.characters_of(0), std::vector<char32_t>{c.expected});
            }
        }
    }
}

// Files FreeType cannot read, damaged fonts, and fonts that cannot be placed: refused with
// a reason.
TEST(FreeTypeReader, RefusesWhatItCannotReadOrPlace)
{
    // The BDF and PCF cases below are this font with one thing spoilt, so that their refusal comes
    // from that change.
    const std::string good = bdf_text(two_glyph_bdf_spec());
    // Makes the changes in order, each at the first place its text is found. The text has to be
    // there: std::string::replace throws when find() gives npos.
    auto replace = [&](const std::vector<std::pair<std::string, std::string>>& changes) {
        std::string text = good;
        for (const auto& [from, to] : changes) text.replace(text.find(from), from.size(), to);
        return bytes_of(text);
    };
    const Bytes pcf = pcf_font(good);
    const Bytes ttf = read_file(liberation_sans);
    struct Case {
        const char* what;
        Bytes file;
        FontRequest request;
        bool unknown;
        std::string error;
    };
    // A font cut short keeps its opening bytes, so its format is still recognised and `unknown` is
    // false; only the empty file and the letter are taken for no font at all. The cut TrueType
    // font is given a size, so that a missing one cannot be what stops it. In the ISO 8859-99 case
    // the quotes make the second change hit CHARSET_ENCODING and not a glyph's ENCODING line.
    const Case cases[] = {
        {"empty", {}, {}, true, "not a font that FreeType reads (BDF, PCF, TrueType, OpenType, Type 1, ...) (FreeType: "},
        {"text", bytes_of("Dear Sir,\nwe have received your letter.\n"), {}, true, "not a font that FreeType reads"},
        {"BDF cut in a glyph", bytes_of(good.substr(0, good.find("ENDCHAR"))), {}, false, "a damaged BDF font, or one cut short (FreeType: "},
        {"BDF glyph without ENCODING", replace({{"ENCODING 65\n", ""}}), {}, false, "a damaged BDF font"},
        {"PCF cut short", Bytes(pcf.begin(), pcf.begin() + static_cast<long>(pcf.size() / 2)), {}, false, "a damaged PCF font"},
        {"TrueType cut short", Bytes(ttf.begin(), ttf.begin() + 4000), {10, 'L', 0}, false, "a damaged TrueType font"},
        {"KOI8", replace({{"\"ISO10646\"", "\"KOI8\""}}), {}, false,
         "its CHARSET_REGISTRY is \"KOI8\"; only ISO10646 and ISO8859 fonts can be placed on code page 437"},
        {"ISO 8859-99", replace({{"\"ISO10646\"", "\"ISO8859\""}, {"ENCODING \"1\"", "ENCODING \"99\""}}), {}, false,
         "CHARSET_ENCODING \"99\" names no part of ISO 8859"},
        {"huge advance", replace({{"DWIDTH 6 0", "DWIDTH 99999999999 0"}}), {}, false, "its glyph for U+0041 advances "},
        {"outlines without a size", ttf, {}, false,
         "a TrueType font is drawn from outlines at any size: give its size with --size POINTS before it"},
        {"bitmaps of several sizes without one", read_file(terminus_otb), {}, false,
         "it holds bitmaps of 9 sizes (12, 14, 16, 18, 20, 22, 24, 28, 32); choose one with --size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeTypeReader reader;
        SourceFont font;
        EXPECT_FALSE(reader.read(c.file, c.request, font));
        EXPECT_EQ(reader.unknown_format(), c.unknown);
        // Only the start of the message is compared, which leaves open what follows, such as
        // FreeType's own wording.
        EXPECT_EQ(reader.error().find(c.error), 0u) << reader.error();
    }
}

// A bitmap font of several sizes gives the one nearest to the size asked for.
TEST(FreeTypeReader, TakesTheBitmapSizeNearestToTheOneAskedFor)
{
    const Bytes otb = read_file(terminus_otb);
    // Terminus's sizes are its heights in pixels, each with a width of its own.
    struct Case {
        double points;
        int pixels, width;
    };
    // 17.5 is 0.5 from 18 and 1.5 from 16, so 18 is taken. 4 and 72 lie outside the font's sizes
    // and get the smallest, 12, and the largest, 32.
    const Case cases[] = {{16, 16, 8}, {17.5, 18, 10}, {4, 12, 6}, {72, 32, 16}};
    for (const auto& [points, pixels, width] : cases) {
        FreeTypeReader reader;
        SourceFont font;
        ASSERT_TRUE(reader.read(otb, FontRequest{points, 0, 0}, font)) << reader.error();
        EXPECT_EQ(font.pixel_size, pixels) << points;
        EXPECT_EQ(font.ascent + font.descent, pixels) << points;
        // Checked first because the next line goes through the pointer. The width tells the sizes
        // apart independently of pixel_size, which shows that the glyphs too are of the size
        // chosen.
        ASSERT_NE(glyph_of(font, U'M'), nullptr);
        EXPECT_EQ(glyph_of(font, U'M')->advance, width) << points;
    }
}

// Outline fonts are rendered at the size asked for, 204 dots an inch across and 98 or 196
// down; the widths of a proportional record are FreeType's own hinted advances there.
TEST(FreeTypeReader, RendersOutlinesForTheFaxsPixelsWithFreeTypesAdvances)
{
    // FreeType does not copy a font given in memory, so `ttf` has to outlive `face`.
    const Bytes ttf = read_file(liberation_sans);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, ttf.data(), static_cast<FT_Long>(ttf.size()), 0, &face), 0);
    struct Case {
        double points;
        char resolution;
        int dpi_down;
    };
    // The first case leaves the resolution at 0, which must give 98 dots down. The first two share
    // 10 points, so that their widths can be compared; 10.5 shows that a fraction of a point is
    // kept.
    const Case cases[] = {{10, 0, 98}, {10, 'H', 196}, {12, 'L', 98}, {10.5, 'H', 196}};
    // -1 until the first case of 10 points has been measured.
    int h_width_at_10 = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.dpi_down) + " dpi down");
        FreeTypeReader reader;
        SourceFont font;
        ASSERT_TRUE(reader.read(ttf, FontRequest{c.points, c.resolution, 0}, font)) << reader.error();
        EXPECT_EQ(reader.format(), "TrueType");
        EXPECT_TRUE(reader.scalable());
        EXPECT_EQ(font.family, "Liberation Sans");
        EXPECT_EQ(font.point_size, c.points);
        EXPECT_EQ(font.resolution_y, c.dpi_down);
        // Liberation Sans's ascender and descender (1854 and 434 of 2048 units), and its
        // capital H (1409 high, 1479 wide), at the size in the fax's pixels.
        const double down = c.points * c.dpi_down / 72 / 2048, across = c.points * 204 / 72 / 2048;
        // At 10 points and 98 dots an inch an em is 10 * 98 / 72 = 13.6 pixels high, which puts
        // the ascent near 12.3 and the descent near 2.9. A difference of 1 is allowed for rounding
        // and hinting.
        EXPECT_NEAR(font.ascent, 1854 * down, 1);
        EXPECT_NEAR(font.descent, 434 * down, 1);
        const telk::SourceGlyph* h = glyph_of(font, U'H');
        ASSERT_NE(h, nullptr);
        EXPECT_NEAR(h->height, 1409 * down, 1);
        // Across, an em of 10 points is 10 * 204 / 72 = 28.3 pixels, so the H advances about 20.5
        // at either resolution.
        EXPECT_NEAR(h->advance, 1479 * across, 1);
        // The first case of 10 points stores the width and the later one is compared with it: the
        // resolution down must not change the drawing across.
        if (c.points == 10 && h_width_at_10 < 0) {
            h_width_at_10 = h->width;
        } else if (c.points == 10) {
            EXPECT_EQ(h->width, h_width_at_10) << "the same width across at either resolution";
        }
        // This asks whether both values are present, not whether they differ from 0, and guards
        // the dereferences below.
        ASSERT_TRUE(font.underline_position && font.underline_thickness);
        // The underline has to begin inside the descent and be at least one row thick, however
        // small the size.
        EXPECT_LT(*font.underline_position, font.descent);
        EXPECT_GE(*font.underline_thickness, 1);

        // The record's widths against FreeType's hinted advances for the same size.
        ASSERT_EQ(FT_Set_Char_Size(face, 0, std::lround(c.points * 64), 204, static_cast<FT_UInt>(c.dpi_down)), 0);
        // Codes 32 to 126 are the same characters in ASCII, code page 437 and Unicode, so one
        // number serves for the record and for FT_Load_Char. They are 126 - 32 + 1 = 95 codes.
        RecordOptions options;
        options.first_code = 32;
        options.last_code = 126;
        FontRecord record;
        std::string error;
        ASSERT_TRUE(telk::build_font_record(font, options, record, error)) << error;
        ASSERT_EQ(record.header.kind, 'P');
        ASSERT_EQ(record.widths.size(), 95u);
        for (int code = 32; code <= 126; ++code) {
            // The load target has to be the black and white one, since the hinting, and with it
            // the advance, depends on it. Advances are in 64ths of a pixel, and adding 32 before
            // the shift rounds to the nearest: 1312, or 20.5 pixels, gives 21.
            ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_TARGET_MONO), 0);
            EXPECT_EQ(record.widths[static_cast<std::size_t>(code - 32)], (face->glyph->advance.x + 32) >> 6)
                << "'" << static_cast<char>(code) << "'";
        }
    }
    // The face belongs to the library, so it goes first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// The records that X11's fonts and the fixture fonts gave when a hand-written BDF reader
// read them (X11's PCF fonts through pcf2bdf): what FreeType reads must give the same,
// byte for byte. Each is its size and CRC-32, with the default options and with
// --resolution H --paired-rows --range 32-126.
TEST(FreeTypeReader, GivesTheRecordsTheHandWrittenBdfReaderGave)
{
    // Covers a blank glyph, rows of unequal length, a glyph without a code and, at 0xA1, a
    // character that code page 437 lacks in part 2.
    BdfSpec latin2 = fixed_bdf_spec();
    latin2.registry = "ISO8859";
    latin2.encoding = "2";
    latin2.glyphs = {{' ', 6, {}}, {'A', 6, {"#....", ".#..."}}, {0xA1, 6, {"#.#.#"}}, {0xE9, 6, {"##"}}, {-1, 6, {"######"}}};
    // The same glyphs under part 1, where 0xA1 is the inverted exclamation mark, which code page
    // 437 has. The plain record is therefore larger than that of latin 2: 1020 bytes against 719.
    BdfSpec latin1 = latin2;
    latin1.encoding = "1";
    const std::pair<std::string, BdfSpec> fixtures[] = {{"fixed", fixed_bdf_spec()},       {"proportional", proportional_bdf_spec()},
                                                        {"two glyphs", two_glyph_bdf_spec()}, {"latin 2", latin2},
                                                        {"latin 1", latin1}};
    struct Recorded {
        std::size_t size;
        uLong crc;
    };
    struct Case {
        std::string what;
        Bytes file;
        Recorded plain, paired;
    };
    // The rows follow the order of `fixtures` and are matched to it by index; in each the plain
    // record comes first, then the paired one. The two latin fonts share a paired record because
    // the range 32 to 126 leaves out the characters in which they differ.
    const Recorded recorded[][2] = {
        {{1778, 0xf1fb7642}, {602, 0x4481cade}},  {{2572, 0x1982ca78}, {1064, 0x8f14fc1e}}, {{377, 0x4f53bd5e}, {377, 0x285a7fc2}},
        {{719, 0x5e5f1189}, {298, 0x000202f1}},   {{1020, 0xd4b3ed71}, {298, 0x000202f1}},
    };
    std::vector<Case> cases;
    // Each fixture is tried as BDF and as PCF against the same record, so the format must leave no
    // trace in it.
    for (std::size_t i = 0; i < std::size(fixtures); ++i) {
        const std::string text = bdf_text(fixtures[i].second);
        cases.push_back({fixtures[i].first + " BDF", bytes_of(text), recorded[i][0], recorded[i][1]});
        cases.push_back({fixtures[i].first + " PCF", pcf_font(text), recorded[i][0], recorded[i][1]});
    }
    // `what` is both the label and the path below x11_fonts; the files are left empty here and
    // loaded in the loop that follows. The two helvR12 fonts differ in their plain records only.
    const Case x11[] = {
        {"misc/ter-u16n_unicode.pcf.gz", {}, {4106, 0x0a7a27ba}, {1546, 0x3f8d09aa}},
        {"misc/ter-u32b_unicode.pcf.gz", {}, {16346, 0x8bc73557}, {6106, 0xcf4913ab}},
        {"100dpi/helvR12.pcf.gz", {}, {7375, 0x9580553e}, {2911, 0xa569c350}},
        {"100dpi/helvR12-ISO8859-1.pcf.gz", {}, {7022, 0xcc1dcce1}, {2911, 0xa569c350}},
        {"100dpi/timBI18.pcf.gz", {}, {11475, 0xac0a28aa}, {5009, 0x191ae15d}},
        {"100dpi/timR24.pcf.gz", {}, {20296, 0xdab782b4}, {8077, 0x3ffbc5d3}},
    };
    for (const Case& c : x11) cases.push_back({c.what, font_file(x11_fonts + c.what), c.plain, c.paired});

    RecordOptions paired;
    paired.resolution = 'H';
    paired.paired_rows = true;
    paired.first_code = 32;
    paired.last_code = 126;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeTypeReader reader;
        SourceFont font;
        ASSERT_TRUE(reader.read(c.file, FontRequest{}, font)) << reader.error();
        // One reading serves both records, so a difference between them comes from the options
        // alone.
        for (const auto& [options, expected] : {std::pair{RecordOptions{}, c.plain}, std::pair{paired, c.paired}}) {
            FontRecord record;
            std::string error;
            ASSERT_TRUE(telk::build_font_record(font, options, record, error)) << error;
            const std::vector<uint8_t> bytes = telk::encode_font_record(record);
            EXPECT_EQ(bytes.size(), expected.size) << (options.paired_rows ? "paired" : "plain");
            // zlib's CRC-32 starts from 0. The size is checked apart from it, so a failure shows
            // whether the length changed or just the content.
            EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), expected.crc) << (options.paired_rows ? "paired" : "plain");
        }
    }
}

// Fontconfig's match for a name is taken only when it is of the family named.
TEST(SystemFonts, FindsAnInstalledFontOfTheFamilyNamedOnly)
{
    struct Case {
        const char* pattern;
        double points;
        const char* file;      // the end of the file's path; null: refused
        double found_points;   // the size the pattern gives
        const char* error = "";
    };
    // Fontconfig offers a nearest font for nearly any name, so the misspelt family and the generic
    // "sans-serif" must be refused although it has something to give. Case does not count in a
    // family's name. In "DejaVu Sans-10.5" the size is part of the pattern and is reported in
    // place of the 12 asked for; found_points is 0 where the pattern has none.
    const Case cases[] = {
        {"Liberation Serif", 11, "/LiberationSerif-Regular.ttf", 0},
        {"liberation SERIF", 0, "/LiberationSerif-Regular.ttf", 0},
        {"Liberation Serif:bold", 0, "/LiberationSerif-Bold.ttf", 0},
        {"DejaVu Sans-10.5", 12, "/DejaVuSans.ttf", 10.5},
        {"Liberaton Serif", 11, nullptr, 0, "no such font file, and no installed font of that family (fontconfig's nearest: "},
        {"sans-serif", 11, nullptr, 0, "no such font file, and no installed font of that family (fontconfig's nearest: "},
        {":bold", 11, nullptr, 0, "no such font file, and no font name that fontconfig reads"},
    };
    telk::SystemFonts fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        telk::FoundFont found;
        const bool ok = fonts.find(c.pattern, c.points, found);
        if (c.file == nullptr) {
            EXPECT_FALSE(ok) << found.file;
            // The message goes on with fontconfig's nearest font, which depends on what is
            // installed, so only its start is compared.
            EXPECT_EQ(fonts.error().find(c.error), 0u) << fonts.error();
            continue;
        }
        ASSERT_TRUE(ok) << fonts.error();
        // The end of the path is enough: the directory depends on the system.
        EXPECT_TRUE(found.file.ends_with(c.file)) << found.file;
        EXPECT_EQ(found.face_index, 0);
        EXPECT_EQ(found.points, c.found_points);
    }
}

}  // namespace
