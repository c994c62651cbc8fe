/*
 * Checks how font records are built and encoded, using small fonts drawn as text, where '#' is
 * ink. The art goes through glyph, add_glyph and font_of into a SourceFont, build_font_record
 * turns that into a FontRecord, and record_row reads the packed bits back as text, so the tests
 * compare pictures instead of bytes. Ink flips on the way: it is a set bit in the source font and
 * a clear bit in the record. Some tests fill the same record twice to see that the second build
 * leaves nothing of the first.
 */
#include "fontconv/font_record.h"

#include <gtest/gtest.h>

#include "common/cp437.h"

namespace {

using telk::FontRecord;
using telk::RecordOptions;
using telk::SourceFont;
using telk::SourceGlyph;

// A glyph drawing `c` (none: 0) from art rows ('#' ink), its box at (x_offset, y_offset).
struct Art {
    char32_t c;
    int advance;
    std::vector<std::string> rows;
    int x_offset = 0;
    // Rows from the baseline up to the bottom of the box: 0 stands on the baseline, -2 reaches two
    // rows below it.
    int y_offset = 0;
};

Art glyph(char32_t c, int advance, std::vector<std::string> rows, int x_offset = 0, int y_offset = 0)
{
    return {c, advance, std::move(rows), x_offset, y_offset};
}

// Appends the glyph's bits to the buffer that the glyphs of a font share. The order of calls
// matters, since a glyph's position is the number of glyphs added before it.
void add_glyph(SourceFont& font, const Art& art)
{
    SourceGlyph g;
    g.advance = art.advance;
    g.height = static_cast<int>(art.rows.size());
    g.width = art.rows.empty() ? 0 : static_cast<int>(art.rows[0].size());
    g.x_offset = art.x_offset;
    g.y_offset = art.y_offset;
    g.position = static_cast<long>(font.glyphs.size());
    g.bits = font.bits.size();
    // g.bits was taken before this resize, so it is the index of the first new byte.
    font.bits.resize(g.bits + static_cast<std::size_t>(g.height * g.stride()), 0);
    // The leftmost pixel is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. A row
    // may be one character shorter than the first, as a string read at its length gives a null
    // character, which counts as paper, but no shorter than that.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (art.rows[y][x] == '#') font.bits[g.bits + static_cast<std::size_t>(y * g.stride() + x / 8)] |= static_cast<uint8_t>(0x80 >> x % 8);
    // Must come before the push below, while the size is still this glyph's own index. With c = 0
    // the glyph gets no entry and can be placed by position alone.
    if (art.c != 0) font.characters.push_back({font.glyphs.size(), art.c});
    font.glyphs.push_back(g);
}

SourceFont font_of(const std::vector<Art>& glyphs, int ascent = 4, int descent = 1)
{
    SourceFont font;
    font.family = "Art";
    font.pixel_size = 5;
    font.ascent = ascent;
    font.descent = descent;
    for (const Art& art : glyphs) add_glyph(font, art);
    return font;
}

// Row `row` of the record's glyph for `code`, as '#' (ink) and '.' (paper).
std::string record_row(const FontRecord& record, int code, int row)
{
    const auto& h = record.header;
    // Glyphs lie one after another without an index, so the start is the sum of the sizes before
    // it. In a fixed font of 4 x 5 pixels that begins at 0x20, 'A' starts at 33 * 5 = 165. The
    // code and row asked for must lie within the record.
    std::size_t place = 0;
    for (int c = h.first_char; c < code; ++c)
        place += static_cast<std::size_t>(h.cell_height * (((h.kind == 'P' ? record.widths[c - h.first_char] : h.cell_width) + 7) / 8));
    const int width = h.kind == 'P' ? record.widths[code - h.first_char] : h.cell_width;
    const int stride = (width + 7) / 8;
    std::string text;
    // A set bit is paper here, the reverse of add_glyph. The padding bits after the width are not
    // looked at.
    for (int x = 0; x < width; ++x)
        text += (record.glyphs[place + static_cast<std::size_t>(row * stride + x / 8)] >> (7 - x % 8)) & 1 ? '.' : '#';
    return text;
}

// The record runs from the first to the last code that has a glyph, 0x20 to 0xC4, which makes 165
// glyphs of 5 bytes each.
TEST(FontRecord, FixedFontPlacedOnItsCodesWithBlanksInsideAndGapsAtTheEndsLeftOut)
{
    // 'A', the box drawing light horizontal (0xC4), the space, and a character code page
    // 437 lacks.
    const SourceFont font = font_of({glyph(U'A', 4, {".#.", "#.#", "###", "#.#"}), glyph(U'\u2500', 4, {"####"}, 0, 1),
                                     glyph(U' ', 4, {}), glyph(U'\u0416', 4, {"#.#"})});
    FontRecord record;
    std::string error;
    ASSERT_TRUE(telk::build_font_record(font, RecordOptions{}, record, error)) << error;
    const auto& h = record.header;
    EXPECT_EQ(h.kind, 'F');
    EXPECT_EQ(h.first_char, 0x20);
    EXPECT_EQ(h.last_char, 0xC4);
    EXPECT_EQ(h.cell_width, 4);
    EXPECT_EQ(h.cell_height, 5);
    EXPECT_EQ(h.bitmap_size, (0xC4 - 0x20 + 1) * 5);
    EXPECT_EQ(std::string(h.name), "Art 5");
    EXPECT_EQ(h.resolution, 'L');
    EXPECT_EQ(record.baseline_row, 4);
    // The header holds the row less 2, so 2 is added back.
    EXPECT_EQ(h.underline_row + 2, 4);  // the row under the baseline
    EXPECT_EQ(h.underline_rows, 1);
    EXPECT_TRUE(record.widths.empty());
    EXPECT_EQ(record_row(record, 'A', 0), ".#..");
    EXPECT_EQ(record_row(record, 'A', 3), "#.#.");
    EXPECT_EQ(record_row(record, 'A', 4), "....");
    // One row lifted 1 above a baseline at row 4 lands on row 4 - 1 - 1 = 2.
    EXPECT_EQ(record_row(record, 0xC4, 2), "####");
    EXPECT_EQ(record_row(record, 'B', 2), "....");
    // Missing: 1-31, and all of 0x21-0xFF but 'A' and 0xC4.
    EXPECT_EQ(record.missing.size(), 255u - 3u);
    EXPECT_EQ(telk::describe_codes(record.missing).substr(0, 28), "0x01-0x1F, 0x21-0x40, 0x42-0");
    // The encoded header takes 26 bytes, and a fixed font has no width table: 26 + 825 = 851.
    EXPECT_EQ(telk::encode_font_record(record).size(), 26u + h.bitmap_size);
}

// The font claims ascent 4 and descent 1, but 'i' stands 5 rows high and 'j' hangs 2 rows below
// the baseline. The cell therefore grows to 7 rows and the baseline moves down to row 5; in a cell
// of 5 rows both would lose ink.
TEST(FontRecord, ProportionalFontKeepsEachAdvanceAndGrowsTheCellForInk)
{
    const SourceFont font = font_of({glyph(U'i', 2, {"#", ".", "#", "#", "#"}, 0, 0),  // above the ascent
                                     glyph(U'm', 6, {"##.#.", "#.#.#"}), glyph(U'j', 3, {"..#", "..#", "##."}, 0, -2),
                                     glyph(U'\u03B2', 5, {"##", "#"})});
    FontRecord record;
    std::string error;
    RecordOptions options;
    options.resolution = 'H';
    options.name = "A name longer than fifteen";
    ASSERT_TRUE(telk::build_font_record(font, options, record, error)) << error;
    const auto& h = record.header;
    EXPECT_EQ(h.kind, 'P');
    EXPECT_EQ(h.resolution, 'H');
    EXPECT_EQ(std::string(h.name), "A name longer t");
    EXPECT_EQ(h.first_char, 'i');
    EXPECT_EQ(h.last_char, 0xE1);  // beta, drawn as the sharp s
    EXPECT_EQ(h.cell_height, 7);    // 5 above the baseline, 2 below
    EXPECT_EQ(record.baseline_row, 5);
    ASSERT_EQ(record.widths.size(), 0xE1u - 'i' + 1);
    EXPECT_EQ(record.widths[0], 2);
    EXPECT_EQ(record.widths['j' - 'i'], 3);
    EXPECT_EQ(record.widths['k' - 'i'], 2);  // no space: the commonest advance... of 2, 6, 3, 5 the first
    EXPECT_EQ(record.widths['m' - 'i'], 6);
    EXPECT_EQ(record_row(record, 'i', 0), "#.");
    EXPECT_EQ(record_row(record, 'm', 4), "#.#.#.");
    EXPECT_EQ(record_row(record, 'j', 6), "##.");
    EXPECT_EQ(record_row(record, 'j', 4), "..#");
    // The expected size is worked out from the widths: 121 codes, none wider than 8 pixels, take
    // one byte a row, so 121 * 7 = 847.
    long bytes = 0;
    for (uint8_t w : record.widths) bytes += 7 * ((w + 7) / 8);
    EXPECT_EQ(h.bitmap_size, bytes);
    EXPECT_EQ(telk::encode_font_record(record).size(), 26u + record.widths.size() + h.bitmap_size);
}

// A code without a glyph between the font's first and last takes the advance of the
// space, which a proportional font gives the width of a blank; only a font without a
// space gives it the commonest advance.
TEST(FontRecord, ProportionalGapsTakeTheSpacesAdvance)
{
    struct Case {
        const char* what;
        std::vector<Art> glyphs;
        int gap_width;  // of '!' to '@' and 'C'
    };
    // The checks below read glyphs[1] as 'A' and glyphs[3] as 'D', so a new case must keep that
    // order. In the first two cases the space's advance differs from the commonest one, 5, which
    // tells the two rules apart.
    const Case cases[] = {
        {"a narrow space", {glyph(U' ', 3, {}), glyph(U'A', 5, {"#"}), glyph(U'B', 5, {"#"}), glyph(U'D', 7, {"#"})}, 3},
        {"a wide space", {glyph(U' ', 9, {}), glyph(U'A', 5, {"#"}), glyph(U'B', 4, {"#"}), glyph(U'D', 5, {"#"})}, 9},
        {"no space", {glyph(U'!', 2, {"#"}), glyph(U'A', 5, {"#"}), glyph(U'B', 5, {"#"}), glyph(U'D', 7, {"#"})}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontRecord record;
        std::string error;
        ASSERT_TRUE(telk::build_font_record(font_of(c.glyphs), RecordOptions{}, record, error)) << error;
        const auto& h = record.header;
        ASSERT_EQ(h.kind, 'P');
        ASSERT_EQ(h.last_char, 'D');
        ASSERT_EQ(record.widths.size(), static_cast<std::size_t>('D' - h.first_char + 1));
        auto width_of = [&](int code) { return static_cast<int>(record.widths[static_cast<std::size_t>(code - h.first_char)]); };
        EXPECT_EQ(width_of('C'), c.gap_width);
        EXPECT_EQ(width_of('@'), c.gap_width);
        // Without a space the record starts at '!', which then has its own glyph and is no gap.
        if (h.first_char == ' ') {
            EXPECT_EQ(width_of('!'), c.gap_width);
        }
        EXPECT_EQ(width_of('A'), c.glyphs[1].advance);
        EXPECT_EQ(width_of('D'), c.glyphs[3].advance);
    }
}

TEST(FontRecord, UnderlineResolutionRangeAndClipping)
{
    // 'b' is 5 pixels wide from column -1 in a cell of 3, so it loses one column on each side and
    // counts as clipped.
    SourceFont font = font_of({glyph(U'a', 3, {"###"}), glyph(U'b', 3, {"#####"}, -1, 0), glyph(U'c', 3, {"#"})}, 6, 3);
    // With ascent 6 the underline starts at row 6 + 1 = 7 and, being 2 thick, ends on row 8, the
    // last of the cell's 9.
    font.underline_position = 1;
    font.underline_thickness = 2;
    font.resolution_y = 200;
    font.weight = "Bold";
    FontRecord record;
    std::string error;
    ASSERT_TRUE(telk::build_font_record(font, RecordOptions{}, record, error)) << error;
    EXPECT_EQ(record.header.underline_row + 2, 7);
    EXPECT_EQ(record.header.underline_rows, 2);
    EXPECT_EQ(record.header.resolution, 'H');
    EXPECT_EQ(std::string(record.header.name), "Art Bold 5");
    EXPECT_EQ(record.clipped, std::vector<int>{'b'});
    EXPECT_EQ(record_row(record, 'b', 5), "###");

    // The same record is filled again for a single code. Codes outside the range do not count as
    // missing, and the list from the first build must be gone.
    RecordOptions options;
    options.first_code = 'b';
    options.last_code = 'b';
    ASSERT_TRUE(telk::build_font_record(font, options, record, error)) << error;
    EXPECT_EQ(record.header.first_char, 'b');
    EXPECT_EQ(record.header.last_char, 'b');
    EXPECT_TRUE(record.missing.empty());
}

TEST(FontRecord, FontsBeyondTheFormatAreRefused)
{
    // 130 rows on the baseline and the font's descent of 1 make the 131 rows of the message.
    std::vector<std::string> tall(130, "#");
    std::vector<std::string> big(40, std::string(127, '#'));
    struct Case {
        SourceFont font;
        RecordOptions options;
        const char* error;
    };
    RecordOptions digits;
    digits.first_code = '0';
    digits.last_code = '9';
    std::vector<Art> wide;
    // A width of 127 takes 16 bytes a row, so a glyph of 12 rows takes 192 bytes. The 224 glyphs
    // make 43008 bytes, over the limit, while the 95 for codes 32 to 126 make 18240.
    for (char32_t c = 32; c < 256; ++c) wide.push_back(glyph(telk::cp437_to_unicode[c], 127, {std::string(127, '#')}));
    const Case cases[] = {
        {font_of({glyph(U'a', 128, {"#"})}), {}, "the glyph for code 0x61 advances 128 pixels; the format takes 0 to 127"},
        {font_of({glyph(U'a', 3, tall)}), {}, "its glyphs take a cell of 131 rows (130 above the baseline, 1 below)"},
        {font_of({glyph(U'a', 3, {"#"})}), digits, "none of its glyphs falls on a code from 48 to 57"},
        {font_of(wide, 12, 0), {}, "its glyphs for codes 0x20-0xFF take 43008 bytes; the converters load at most 24600 (--range 32-126 takes 18240)"},
    };
    for (const Case& c : cases) {
        FontRecord record;
        std::string error;
        EXPECT_FALSE(telk::build_font_record(c.font, c.options, record, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot: " << error;
    }
}

TEST(FontRecord, ConsoleFontWithoutTablePlacedByPosition)
{
    SourceFont font = font_of({}, 6, 2);
    font.by_position = true;
    // These glyphs have no characters, so their position alone gives the code, and those from 256
    // on are left out. Glyph 3 has 3 % 8 + 1 = 4 pixels of ink, in row 5 just above the baseline.
    for (int n = 0; n < 300; ++n) add_glyph(font, glyph(0, 8, {std::string(static_cast<std::size_t>(n % 8 + 1), '#')}));
    FontRecord record;
    std::string error;
    ASSERT_TRUE(telk::build_font_record(font, RecordOptions{}, record, error)) << error;
    EXPECT_EQ(record.header.first_char, 0);
    EXPECT_EQ(record.header.last_char, 255);
    EXPECT_TRUE(record.missing.empty());
    EXPECT_EQ(record_row(record, 3, 5), "####....");
}

// The name made from family, weight and size, and how it is shortened to the record's 15
// characters; the long name is kept for the notice only when it was shortened.
TEST(FontRecord, NamesMadeFromFamilyAndSizeAreShortenedToFifteenCharacters)
{
    struct Case {
        const char* family;
        const char* weight;
        int pixels;
        double points;
        const char* name;
        const char* long_name;  // "": not shortened
    };
    // Points go before pixels when they are not 0, and the weight Medium is not named. In a family
    // of several words the first may shrink to an initial. Bold becomes a B after the size when it
    // still does not fit: "D. Sans Bold 12.5" would have 17 characters, so the name is "D. Sans
    // 12.5B". A single long word is cut to the room that the size leaves, as in "Lucidatypewr 34"
    // with 12 + 3 characters.
    const Case cases[] = {
        {"Terminus", "Medium", 16, 0, "Terminus 16", ""},
        {"Times", "Bold", 24, 0, "Times Bold 24", ""},
        {"Helvetica", "Bold", 34, 0, "Helvetica 34B", "Helvetica Bold 34"},
        {"", "", 0, 0, "Font", ""},
        {"Liberation Serif", "", 30, 11, "L. Serif 11", "Liberation Serif 11"},
        {"Liberation Sans", "", 27, 10.5, "L. Sans 10.5", "Liberation Sans 10.5"},
        {"DejaVu Sans Mono", "", 27, 10, "D. Sans Mono 10", "DejaVu Sans Mono 10"},
        {"Liberation Sans", "Bold", 27, 12, "L. Sans Bold 12", "Liberation Sans Bold 12"},
        {"DejaVu Sans", "Bold", 34, 12.5, "D. Sans 12.5B", "DejaVu Sans Bold 12.5"},
        {"New Century Schoolbook", "Medium", 34, 0, "New Century 34", "New Century Schoolbook 34"},
        {"Lucidatypewriter", "Medium", 34, 0, "Lucidatypewr 34", "Lucidatypewriter 34"},
        {"Lucidatypewriter", "Bold", 34, 0, "Lucidatypew 34B", "Lucidatypewriter Bold 34"},
    };
    for (const Case& c : cases) {
        SourceFont font = font_of({glyph(U'A', 5, {"#"})});
        font.family = c.family;
        font.weight = c.weight;
        font.pixel_size = c.pixels;
        font.point_size = c.points;
        FontRecord record;
        std::string error;
        ASSERT_TRUE(telk::build_font_record(font, RecordOptions{}, record, error)) << error;
        EXPECT_EQ(std::string(record.header.name), c.name) << c.family;
        EXPECT_EQ(record.long_name, c.long_name) << c.family;
        // A name given is taken as it is, and nothing is said of it.
        RecordOptions named;
        named.name = "Given";
        ASSERT_TRUE(telk::build_font_record(font, named, record, error)) << error;
        EXPECT_EQ(std::string(record.header.name), "Given");
        // The record may still hold the long name of the build before, so this build has to clear
        // it.
        EXPECT_EQ(record.long_name, "");
    }
}

}  // namespace

namespace {

// The glyph for 'A' of the record, row by row.
std::vector<std::string> record_glyph(const FontRecord& record)
{
    std::vector<std::string> rows;
    for (int row = 0; row < record.header.cell_height; ++row) rows.push_back(record_row(record, 'A', row));
    return rows;
}

}  // namespace

// Pairs are counted from the top of the cell. Where filling a half pair would close the gap
// between two strokes, a stroke gives up its half, provided that it has another pair left.
TEST(FontRecord, PairedRowsHoldTheInkOfBothWithoutJoiningStrokesAGapSeparates)
{
    // Each glyph stands in a cell of 6 rows (ascent 6, descent 0) unless it says otherwise;
    // its rows are given from the cell's top.
    struct Case {
        const char* what;
        std::vector<std::string> drawn;
        std::vector<std::string> paired;
    };
    // For the dot of the i, filling the pair of rows 2 and 3 would join it to the stem at row 4,
    // so row 2 goes blank instead. With strokes two rows apart, row 2 would fill row 3 and row 5
    // would fill row 4; the upper stroke yields, because the lower one has no other pair.
    const Case cases[] = {
        {"a one-row stroke on the upper row of its pair fills the pair",
         {"...", "...", "###", "...", "...", "..."},
         {"...", "...", "###", "###", "...", "..."}},
        {"and on the lower row",
         {"...", "###", "...", "...", "...", "..."},
         {"###", "###", "...", "...", "...", "..."}},
        {"a stroke over three rows takes both its pairs",
         {"...", "#..", "#..", "#..", "...", "..."},
         {"#..", "#..", "#..", "#..", "...", "..."}},
        {"the dot of an i, a row above its stem, gives up its half pair",
         {"#..", "#..", "#..", ".", "#..", "#.."},
         {"#..", "#..", "...", "...", "#..", "#.."}},
        {"a stem whose top pair is half its own gives it up to keep the gap",
         {"#..", "#..", "...", "#..", "#..", "#.."},
         {"#..", "#..", "...", "...", "#..", "#.."}},
        {"two rows apart: the upper stroke gives up its end",
         {"#..", "#..", "#..", "...", "...", "#.."},
         {"#..", "#..", "...", "...", "#..", "#.."}},
        {"strokes of one pair each cannot part and both stay",
         {"...", "#..", "...", "#..", "...", "..."},
         {"#..", "#..", "#..", "#..", "...", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = c.drawn;
        // A lone "." stands for a blank row and is widened here, because add_glyph reads as many
        // characters from each row as the first one has.
        for (std::string& row : rows)
            if (row == ".") row = "...";
        const SourceFont font = font_of({glyph(U'A', 8, rows)}, 6, 0);
        RecordOptions options;
        options.paired_rows = true;
        FontRecord record;
        std::string error;
        ASSERT_TRUE(telk::build_font_record(font, options, record, error)) << error;
        std::vector<std::string> expected;
        // The art is 3 pixels wide and the advance 8, so each row read back ends in 5 pixels of
        // paper.
        for (const std::string& row : c.paired) expected.push_back(row + ".....");
        EXPECT_EQ(record_glyph(record), expected);
    }
}

TEST(FontRecord, PairedRowsGiveAnOddCellABlankRowUnderneathAndLeaveTheFontAsDrawnWithout)
{
    const SourceFont font = font_of({glyph(U'A', 8, {"#..", "...", "..#", "...", ".#."}, 0, -1)}, 4, 1);
    FontRecord plain, paired;
    std::string error;
    ASSERT_TRUE(telk::build_font_record(font, RecordOptions{}, plain, error)) << error;
    RecordOptions options;
    options.paired_rows = true;
    ASSERT_TRUE(telk::build_font_record(font, options, paired, error)) << error;
    EXPECT_EQ(plain.header.cell_height, 5);
    EXPECT_EQ(record_glyph(plain), (std::vector<std::string>{"#.......", "........", "..#.....", "........", ".#......"}));
    // Five rows leave the last pair incomplete, so a sixth is added. Being at the bottom, it
    // leaves the baseline row and the pairing of the rows above as they were.
    EXPECT_EQ(paired.header.cell_height, 6);
    EXPECT_EQ(paired.header.bitmap_size, 6);
    EXPECT_EQ(paired.baseline_row, plain.baseline_row);
    EXPECT_EQ(record_glyph(paired),
              (std::vector<std::string>{"#.......", "#.......", "..#.....", "..#.....", ".#......", ".#......"}));
}
