/*
 * Builds PSF1 and PSF2 fonts in memory from rows of '#' and '.' and lists of characters, reads
 * them with a fresh PsfReader and checks the SourceFont or the error that results. What the
 * builders are not asked for, such as sequences or damaged headers, is patched into the finished
 * bytes, so those tests depend on exact file offsets. ASSERT guards the reads that must succeed,
 * because the checks after them index into the glyphs.
 */
#include "fontconv/psf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "font_sources.h"

namespace {

using telk::PsfReader;
using telk::SourceFont;

// The lowest ink is in row 5 of 0 to 7, so a baseline put under it leaves six rows above and two
// below: ascent 6, descent 2, and a y_offset of -2 for a glyph that fills the cell.
const std::vector<std::string> letter_h = {"........", "#.....#.", "#.....#.", "#######.", "#.....#.",
                                           "#.....#.", "........", "........"};

TEST(PsfReader, ReadsPsf1WithItsTableAndPutsTheBaselineUnderTheH)
{
    std::vector<std::vector<std::string>> art(256);
    // Glyph 5 is far from the code of H (72), so the baseline comes out right only if the reader
    // finds H through the table.
    art[5] = letter_h;
    std::vector<std::vector<char32_t>> table(256);
    table[5] = {U'H', U'\u0397'};  // Latin H and Greek Eta
    const Bytes file = psf1_font(8, 256, art, table);
    PsfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(file, font)) << reader.error();
    ASSERT_EQ(font.glyphs.size(), 256u);
    EXPECT_FALSE(font.by_position);
    EXPECT_EQ(font.characters_of(5), (std::vector<char32_t>{U'H', U'\u0397'}));
    EXPECT_TRUE(font.characters_of(0).empty());
    EXPECT_EQ(font.ascent, 6);
    EXPECT_EQ(font.descent, 2);
    EXPECT_EQ(font.glyphs[5].y_offset, -2);
    EXPECT_EQ(font.glyphs[5].advance, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(font.ink(font.glyphs[5], x, y), letter_h[y][x] == '#') << x << "," << y;
}

TEST(PsfReader, ReadsPsf1Of512GlyphsWithoutTableByPosition)
{
    std::vector<std::vector<std::string>> art(512);
    // With no table the H has to be found at glyph 72, its own code.
    art['H'] = letter_h;
    // An index above 255 shows that the second half of the 512 glyphs is read too.
    art[300] = {"########"};
    const Bytes file = psf1_font(8, 512, art, {});
    PsfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(file, font)) << reader.error();
    EXPECT_TRUE(font.by_position);
    ASSERT_EQ(font.glyphs.size(), 512u);
    EXPECT_EQ(font.glyphs[300].position, 300);
    EXPECT_TRUE(font.ink(font.glyphs[300], 7, 0));
    EXPECT_TRUE(font.characters.empty());
    EXPECT_EQ(font.ascent, 6);
}

TEST(PsfReader, ReadsPsf2OfAnyWidthWithUtf8TableSkippingSequences)
{
    std::vector<std::vector<std::string>> art(3);
    art[1] = {"#..........#", "############"};
    // Glyph 1 stands for U+00E9 and U+2500, and for a sequence, which is skipped.
    Bytes file = psf2_font(12, 4, 3, art, {{U'a'}, {U'\u00E9', U'\u2500'}, {U'\U0001F600'}});
    // Glyph 1's table entry gains a sequence: e + combining acute before its end.
    Bytes table_entry = {0xC3, 0xA9, 0xE2, 0x94, 0x80};
    // The five bytes are U+00E9 and U+2500 in UTF-8, so five past the match is just before the
    // byte that ends glyph 1's entry.
    auto at = std::search(file.begin(), file.end(), table_entry.begin(), table_entry.end()) + 5;
    // In a PSF2 table 0xFE opens a sequence, which runs on to the next 0xFE or to the 0xFF that
    // ends the entry; 0xCC 0x81 is U+0301.
    file.insert(at, {0xFE, 'e', 0xCC, 0x81});
    PsfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(file, font)) << reader.error();
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(font.characters_of(1), (std::vector<char32_t>{U'\u00E9', U'\u2500'}));
    // Glyph 2 still gets its character, so skipping the sequence must stop at the end of glyph 1's
    // entry and not swallow the next one.
    EXPECT_EQ(font.characters_of(2), std::vector<char32_t>{U'\U0001F600'});
    EXPECT_EQ(font.glyphs[1].width, 12);
    EXPECT_EQ(font.glyphs[1].advance, 12);
    // Twelve pixels take two bytes a row, so pixel 11 is bit 4 of the second byte (7 - 11 % 8); a
    // reader that took one byte a row would miss it.
    EXPECT_TRUE(font.ink(font.glyphs[1], 11, 0));
    EXPECT_FALSE(font.ink(font.glyphs[1], 10, 0));
    EXPECT_EQ(font.ascent, 3);  // no H: a quarter of the cell goes below the baseline
}

TEST(PsfReader, ReadsPsf1SequencesAsNoCharacter)
{
    std::vector<std::vector<char32_t>> table(256);
    table[65] = {U'A'};
    table[143] = {U'\u00C5', U'\u212B'};  // A with ring above, and the angstrom sign
    Bytes file = psf1_font(8, 256, {}, table);
    file[2] |= 0x04;  // the table holds sequences
    // Glyph 143's entry gains a sequence before its end: A and the combining ring above.
    const Bytes entry = {0xC5, 0x00, 0x2B, 0x21};
    // PSF1 tables hold 16-bit little-endian units, so U+00C5 is C5 00. The search starts after the
    // 4-byte header and the 256 glyphs of 8 bytes, where no bitmap byte can match.
    auto at = std::search(file.begin() + 4 + 256 * 8, file.end(), entry.begin(), entry.end());
    ASSERT_NE(at, file.end());
    // FE FF is the unit 0xFFFE, which opens a sequence; A and U+030A follow as two units. Four
    // bytes past the match is after both single characters and before the entry's end mark.
    file.insert(at + 4, {0xFE, 0xFF, 'A', 0x00, 0x0A, 0x03});
    PsfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(file, font)) << reader.error();
    EXPECT_EQ(font.characters_of(143), (std::vector<char32_t>{U'\u00C5', U'\u212B'}));
    EXPECT_EQ(font.characters_of(65), std::vector<char32_t>{U'A'});
    // Looks through the whole font, not just glyph 143, so a part of the sequence placed at
    // another glyph is caught as well.
    for (const auto& placed : font.characters)
        if (placed.character == U'A' || placed.character == U'\u030A') {
            EXPECT_EQ(placed.glyph, 65u) << "a part of a sequence taken as a character";
        }
}

TEST(PsfReader, AHugeTableKeepsEachCharacterOnceAndAFewAGlyph)
{
    std::vector<std::vector<std::string>> art(2);
    // Glyph 0 stands for 'A' a hundred thousand times over, and for many characters after;
    // glyph 1 for 'A' too (the first glyph keeps it) and for 'B'.
    std::vector<char32_t> many(100000, U'A');
    // A thousand different characters, so that dropping repeats alone cannot keep the list short;
    // the limit for one glyph has to act.
    for (char32_t c = 0x4E00; c < 0x4E00 + 1000; ++c) many.push_back(c);
    const Bytes file = psf2_font(8, 8, 2, art, {many, {U'A', U'B'}});
    PsfReader reader;
    SourceFont font;
    ASSERT_TRUE(reader.read(file, font)) << reader.error();
    // Two glyphs at 16 characters each, the reader's private character_limit_per_glyph; raising
    // that limit means changing this number.
    EXPECT_LE(font.characters.size(), 2u * 16);
    const std::vector<char32_t> first = font.characters_of(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), U'A');
    EXPECT_EQ(std::count(first.begin(), first.end(), U'A'), 1);
    // A is already taken by glyph 0, but B must be kept: the long entry before it may not use up
    // glyph 1's own allowance.
    EXPECT_EQ(font.characters_of(1), std::vector<char32_t>{U'B'});
}

TEST(PsfReader, RefusesMalformedFontsWithClearErrors)
{
    // The header takes 32 bytes and the glyphs 16, so the table starts at byte 48 with 'a', and
    // byte 49 is the 0xFF that ends its entry.
    const Bytes psf2 = psf2_font(8, 8, 2, {}, {{U'a'}, {U'b'}});
    const Bytes psf1 = psf1_font(8, 256, {}, {{U'a'}});
    // Takes the bytes by value, so the well-formed fonts stay whole for the other cases and calls
    // can be nested to change two bytes.
    auto changed = [](Bytes bytes, std::size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        Bytes file;
        const char* error;
    };
    // Header numbers are 32-bit little-endian, so one byte can make a large value: 0x7F at byte 18
    // turns the count 2 into 0x7F0002, or 8323074, and 0x10 at byte 25 turns the height 8 into
    // 0x1008, or 4104. Cutting the PSF2 file to 40 bytes leaves 8 after the header for 16 bytes of
    // glyphs.
    const Case cases[] = {
        {{}, "not a PSF font"},
        {{'S', 'T', 'A', 'R'}, "not a PSF font"},
        {Bytes(psf1.begin(), psf1.begin() + 100), "PSF1: 256 glyphs of 8x8 take 2048 bytes, the file holds 96"},
        {changed(psf1, 3, 0), "PSF1 header: glyphs of 0 rows"},
        {Bytes(psf1.begin(), psf1.end() - 1), "PSF1: the Unicode table ends at glyph 255"},
        {Bytes(psf2.begin(), psf2.begin() + 40), "PSF2: 2 glyphs of 8 bytes take 16 bytes, the file holds 8"},
        {Bytes(psf2.begin(), psf2.begin() + 20), "PSF2: the file ends inside its header"},
        {Bytes(psf1.begin(), psf1.begin() + 3), "PSF1: the file ends inside its header"},
        {changed(psf2, 8, 200), "PSF2 header: its size 200 lies outside the file"},
        {changed(psf2, 20, 9), "PSF2 header: glyphs of 9 bytes, but 8x8 pixels take 8"},
        {changed(psf2, 16, 0), "PSF2 header: 0 glyphs"},
        {changed(psf2, 18, 0x7F), "PSF2 header: 8323074 glyphs"},
        {changed(psf2, 28, 0), "PSF2 header: glyphs of 0x8 pixels"},
        {changed(changed(psf2, 25, 0x10), 20, 0), "PSF2 header: glyphs of 8x4104 pixels"},
        {Bytes(psf2.begin(), psf2.end() - 1), "PSF2: the Unicode table ends at glyph 1"},
        {changed(psf2, 48, 0x80), "the Unicode table of glyph 0 holds a byte 0x80 that begins no UTF-8 character"},
        {changed(changed(psf2, 48, 0xC3), 49, 'x'), "the Unicode table of glyph 0 holds a broken UTF-8 character"},
    };
    for (const Case& c : cases) {
        PsfReader reader;
        SourceFont font;
        EXPECT_FALSE(reader.read(c.file, font)) << c.error;
        // Searches for the text inside the message, so the reader may add words around it.
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot: " << reader.error();
    }
}

}  // namespace
