// Tests of the built-in font tables: layout, metrics of letters, box-drawing joins,
// fills, accented letters, and how the bold weight relates to the plain one.

#include "compose/builtin_font.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

using telk::builtin_font_bold;
using telk::builtin_font_plain;
using telk::builtin_glyph_bytes;
using telk::builtin_glyph_stride;

constexpr int cell = 16;

bool ink(const uint8_t* font, int code, int x, int y) {
    const uint8_t byte = font[code * builtin_glyph_bytes + y * builtin_glyph_stride + x / 8];
    return ((byte >> (7 - x % 8)) & 1) == 0;
}

int ink_count(const uint8_t* font, int code) {
    int n = 0;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) n += ink(font, code, x, y);
    return n;
}

bool ink_in_rows(const uint8_t* font, int code, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < cell; ++x)
            if (ink(font, code, x, y)) return true;
    return false;
}

bool ink_in_column(const uint8_t* font, int code, int x) {
    for (int y = 0; y < cell; ++y)
        if (ink(font, code, x, y)) return true;
    return false;
}

// The ink of one column (top to bottom) or one row (left to right) as a string, which
// makes a failing comparison readable.
std::string column(const uint8_t* font, int code, int x) {
    std::string s;
    for (int y = 0; y < cell; ++y) s += ink(font, code, x, y) ? '#' : '.';
    return s;
}

std::string row(const uint8_t* font, int code, int y) {
    std::string s;
    for (int x = 0; x < cell; ++x) s += ink(font, code, x, y) ? '#' : '.';
    return s;
}

std::string glyph_bytes(const uint8_t* font, int code) {
    return std::string(reinterpret_cast<const char*>(font + code * builtin_glyph_bytes),
                       builtin_glyph_bytes);
}

std::string hex(int code) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[code >> 4] + digits[code & 15];
}

struct Weight {
    const char* name;
    const uint8_t* font;
};

void PrintTo(const Weight& w, std::ostream* os) { *os << w.name; }

class FontVariant : public ::testing::TestWithParam<Weight> {
protected:
    const uint8_t* font() const { return GetParam().font; }
};

INSTANTIATE_TEST_SUITE_P(BothWeights, FontVariant,
                         ::testing::Values(Weight{"plain", builtin_font_plain},
                                           Weight{"bold", builtin_font_bold}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Layout and the fixed cells ------------------------------------------------------

TEST_P(FontVariant, BlankCellsAreAllPaperAndFullBlockAllInk) {
    for (int code : {0x00, 0x20, 0xFF})
        for (int i = 0; i < builtin_glyph_bytes; ++i)
            EXPECT_EQ(font()[code * builtin_glyph_bytes + i], 0xFF) << hex(code) << " byte " << i;
    for (int i = 0; i < builtin_glyph_bytes; ++i)
        EXPECT_EQ(font()[0xDB * builtin_glyph_bytes + i], 0x00) << "full block byte " << i;
}

// The half blocks pin down the byte layout: two bytes a row, top row first, leftmost
// pixel in the top bit of the first byte, 0 = ink.
TEST_P(FontVariant, HalfBlocksAreExactHalves) {
    struct Case {
        int code;
        const char* name;
        uint8_t top_rows[2];     // the two bytes of each of rows 0..7
        uint8_t bottom_rows[2];  // the two bytes of each of rows 8..15
    };
    const Case cases[] = {
        {0xDC, "lower half", {0xFF, 0xFF}, {0x00, 0x00}},
        {0xDD, "left half", {0x00, 0xFF}, {0x00, 0xFF}},
        {0xDE, "right half", {0xFF, 0x00}, {0xFF, 0x00}},
        {0xDF, "upper half", {0x00, 0x00}, {0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        for (int y = 0; y < cell; ++y)
            for (int b = 0; b < 2; ++b) {
                const uint8_t want = y < 8 ? c.top_rows[b] : c.bottom_rows[b];
                EXPECT_EQ(font()[c.code * builtin_glyph_bytes + y * 2 + b], want)
                    << c.name << " row " << y << " byte " << b;
            }
}

TEST_P(FontVariant, EveryOtherPositionHasADesign) {
    for (int code = 1; code < 255; ++code)
        if (code != 0x20) {
            EXPECT_GT(ink_count(font(), code), 0) << hex(code);
        }
}

// ---- Letters, digits and other text --------------------------------------------------

TEST_P(FontVariant, CapitalsStandOnRowsTwoToEleven) {
    for (int c = 'A'; c <= 'Z'; ++c) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c)));
        EXPECT_TRUE(ink_in_rows(font(), c, 2, 2)) << "reaches the cap line";
        EXPECT_TRUE(ink_in_rows(font(), c, 11, 11)) << "reaches the baseline";
        EXPECT_FALSE(ink_in_rows(font(), c, 0, 1));
        EXPECT_FALSE(ink_in_rows(font(), c, 12, 15));
    }
}

TEST_P(FontVariant, LettersAndDigitsKeepPaperAroundThem) {
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) text += c;
    for (char c = 'a'; c <= 'z'; ++c) text += c;
    for (char c = '0'; c <= '9'; ++c) text += c;
    for (char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        SCOPED_TRACE(std::string(1, ch));
        EXPECT_GT(ink_count(font(), c), 20);
        EXPECT_TRUE(ink_in_rows(font(), c, 11, 11)) << "sits on the baseline";
        EXPECT_FALSE(ink_in_rows(font(), c, 0, 1)) << "rows 0..1 are for accents";
        EXPECT_FALSE(ink_in_rows(font(), c, 15, 15)) << "row 15 separates text lines";
        for (int x : {0, 14, 15}) EXPECT_FALSE(ink_in_column(font(), c, x)) << "column " << x;
    }
}

TEST_P(FontVariant, OnlyDescendersGoBelowTheBaseline) {
    const std::string descenders = "gjpqy";
    for (int c = 'a'; c <= 'z'; ++c) {
        const bool descends = descenders.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(ink_in_rows(font(), c, 12, 14), descends) << static_cast<char>(c);
        if (!descends) {
            EXPECT_FALSE(ink_in_rows(font(), c, 12, 15)) << static_cast<char>(c);
        }
    }
    // The lowercase body starts at row 5; only letters with ascenders or dots rise above.
    const std::string tall = "bdfhijklt";
    for (int c = 'a'; c <= 'z'; ++c) {
        const bool rises = tall.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(ink_in_rows(font(), c, 2, 4), rises) << static_cast<char>(c);
    }
}

TEST_P(FontVariant, PrintableAsciiGlyphsAreAllDifferent) {
    std::set<std::string> seen;
    for (int c = 33; c <= 126; ++c)
        EXPECT_TRUE(seen.insert(glyph_bytes(font(), c)).second)
            << "'" << static_cast<char>(c) << "' looks like an earlier character";
}

// ---- Accented letters ----------------------------------------------------------------

struct AccentCase {
    int code;
    char base;
    bool below;  // cedilla
};

const AccentCase accent_cases[] = {
    {0x80, 'C', true},  {0x81, 'u', false}, {0x82, 'e', false}, {0x83, 'a', false},
    {0x84, 'a', false}, {0x85, 'a', false}, {0x86, 'a', false}, {0x87, 'c', true},
    {0x88, 'e', false}, {0x89, 'e', false}, {0x8A, 'e', false}, {0x8B, 'i', false},
    {0x8C, 'i', false}, {0x8D, 'i', false}, {0x8E, 'A', false}, {0x8F, 'A', false},
    {0x90, 'E', false}, {0x93, 'o', false}, {0x94, 'o', false}, {0x95, 'o', false},
    {0x96, 'u', false}, {0x97, 'u', false}, {0x98, 'y', false}, {0x99, 'O', false},
    {0x9A, 'U', false}, {0xA0, 'a', false}, {0xA1, 'i', false}, {0xA2, 'o', false},
    {0xA3, 'u', false}, {0xA4, 'n', false}, {0xA5, 'N', false},
};

TEST_P(FontVariant, AccentedLettersAreTheirBaseLetterWithAMark) {
    std::set<std::string> seen;
    for (const AccentCase& a : accent_cases) {
        SCOPED_TRACE(hex(a.code) + " from " + a.base);
        const bool capital = a.base >= 'A' && a.base <= 'Z';
        EXPECT_TRUE(seen.insert(glyph_bytes(font(), a.code)).second) << "same as another one";
        if (a.below) {
            for (int y = 0; y <= 11; ++y)
                EXPECT_EQ(row(font(), a.code, y), row(font(), a.base, y)) << "row " << y;
            EXPECT_TRUE(ink_in_rows(font(), a.code, 12, 14)) << "cedilla below the baseline";
        } else if (capital) {
            EXPECT_TRUE(ink_in_rows(font(), a.code, 0, 2)) << "mark above the squeezed capital";
            EXPECT_FALSE(ink_in_rows(font(), a.code, 3, 3)) << "gap between mark and letter";
            EXPECT_TRUE(ink_in_rows(font(), a.code, 4, 4));
            EXPECT_EQ(row(font(), a.code, 11), row(font(), a.base, 11)) << "same foot";
            EXPECT_FALSE(ink_in_rows(font(), a.code, 12, 15));
        } else {
            for (int y = 5; y < cell; ++y)
                EXPECT_EQ(row(font(), a.code, y), row(font(), a.base, y)) << "row " << y;
            EXPECT_TRUE(ink_in_rows(font(), a.code, 1, 3)) << "mark above the body";
            EXPECT_FALSE(ink_in_rows(font(), a.code, 4, 4)) << "gap between mark and letter";
        }
    }
}

// ---- Box drawing ---------------------------------------------------------------------

enum Line { o, s, d };  // no line, single line, double line

struct Box {
    int code;
    Line up, down, left, right;
};

// The box-drawing characters of code page 437 and the lines leaving each of them.
const Box boxes[] = {
    {0xB3, s, s, o, o}, {0xB4, s, s, s, o}, {0xB5, s, s, d, o}, {0xB6, d, d, s, o},
    {0xB7, o, d, s, o}, {0xB8, o, s, d, o}, {0xB9, d, d, d, o}, {0xBA, d, d, o, o},
    {0xBB, o, d, d, o}, {0xBC, d, o, d, o}, {0xBD, d, o, s, o}, {0xBE, s, o, d, o},
    {0xBF, o, s, s, o}, {0xC0, s, o, o, s}, {0xC1, s, o, s, s}, {0xC2, o, s, s, s},
    {0xC3, s, s, o, s}, {0xC4, o, o, s, s}, {0xC5, s, s, s, s}, {0xC6, s, s, o, d},
    {0xC7, d, d, o, s}, {0xC8, d, o, o, d}, {0xC9, o, d, o, d}, {0xCA, d, o, d, d},
    {0xCB, o, d, d, d}, {0xCC, d, d, o, d}, {0xCD, o, o, d, d}, {0xCE, d, d, d, d},
    {0xCF, s, o, d, d}, {0xD0, d, o, s, s}, {0xD1, o, s, d, d}, {0xD2, o, d, s, s},
    {0xD3, d, o, o, s}, {0xD4, s, o, o, d}, {0xD5, o, s, o, d}, {0xD6, o, d, o, s},
    {0xD7, d, d, s, s}, {0xD8, s, s, d, d}, {0xD9, s, o, s, o}, {0xDA, o, s, o, s},
};

// Number of separate ink runs in an edge: a single line crosses an edge once, a double
// line twice.
int runs(const std::string& edge) {
    int n = 0;
    for (std::size_t i = 0; i < edge.size(); ++i)
        if (edge[i] == '#' && (i == 0 || edge[i - 1] != '#')) ++n;
    return n;
}

struct Edge {
    const char* name;
    Line Box::*arm;
    std::string (*pixels)(const uint8_t*, int);
};

const Edge edges[] = {
    {"right", &Box::right, [](const uint8_t* f, int c) { return column(f, c, cell - 1); }},
    {"left", &Box::left, [](const uint8_t* f, int c) { return column(f, c, 0); }},
    {"bottom", &Box::down, [](const uint8_t* f, int c) { return row(f, c, cell - 1); }},
    {"top", &Box::up, [](const uint8_t* f, int c) { return row(f, c, 0); }},
};

TEST_P(FontVariant, BoxArmsCrossEdgesOncePerLine) {
    for (const Edge& e : edges)
        for (const Box& b : boxes) {
            const std::string pixels = e.pixels(font(), b.code);
            EXPECT_EQ(runs(pixels), static_cast<int>(b.*e.arm))
                << hex(b.code) << " " << e.name << " edge " << pixels;
        }
}

// A line leaving one cell through its right (bottom) edge must enter the next cell at
// exactly the same pixels of its left (top) edge, for every pair of box characters that
// can stand side by side (one above the other) with the same kind of line between them.
TEST_P(FontVariant, BoxLinesJoinAcrossCells) {
    struct Join {
        const char* name;
        const Edge& out;
        const Edge& in;
    };
    const Join joins[] = {{"side by side", edges[0], edges[1]}, {"stacked", edges[2], edges[3]}};
    for (const Join& j : joins) {
        int pairs = 0;
        for (const Box& a : boxes)
            for (const Box& b : boxes) {
                if (a.*j.out.arm == o || a.*j.out.arm != b.*j.in.arm) continue;
                ++pairs;
                EXPECT_EQ(j.out.pixels(font(), a.code), j.in.pixels(font(), b.code))
                    << j.name << ": " << hex(a.code) << " then " << hex(b.code);
            }
        EXPECT_GT(pairs, 200) << j.name;
    }
    // The two halves of the integral sign stack into one stroke the same way.
    EXPECT_EQ(row(font(), 0xF4, cell - 1), row(font(), 0xF5, 0));
    EXPECT_TRUE(ink_in_rows(font(), 0xF4, cell - 1, cell - 1));
}

// ---- Shades --------------------------------------------------------------------------

bool repeats_every(const uint8_t* font, int code, int dx, int dy) {
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
            if (ink(font, code, x, y) != ink(font, code, (x + dx) % cell, (y + dy) % cell))
                return false;
    return true;
}

TEST_P(FontVariant, ShadesAreRegularDithersOfRisingDensity) {
    const int shades[] = {0xB0, 0xB1, 0xB2};
    int previous = 0;
    for (int code : shades) {
        SCOPED_TRACE(hex(code));
        const int n = ink_count(font(), code);
        EXPECT_GT(n, previous);
        EXPECT_LT(n, cell * cell);
        previous = n;
        // A short period that divides the cell means a field of them shows no seams.
        bool across = false, down = false;
        for (int p : {1, 2, 4}) {
            across = across || repeats_every(font(), code, p, 0);
            down = down || repeats_every(font(), code, 0, p);
        }
        EXPECT_TRUE(across);
        EXPECT_TRUE(down);
        // No solid runs: each row and column mixes ink and paper.
        for (int i = 0; i < cell; ++i)
            for (const std::string& line : {row(font(), code, i), column(font(), code, i)}) {
                EXPECT_NE(line.find('#'), std::string::npos) << line;
                EXPECT_NE(line.find('.'), std::string::npos) << line;
            }
    }
    EXPECT_EQ(ink_count(font(), 0xB1), cell * cell / 2);
}

// ---- The bold weight -----------------------------------------------------------------

TEST(BoldWeight, DiffersFromPlainForMostGlyphs) {
    int differing = 0;
    for (int code = 0; code < 256; ++code)
        differing += glyph_bytes(builtin_font_plain, code) != glyph_bytes(builtin_font_bold, code);
    EXPECT_GT(differing, 128);
    EXPECT_NE(glyph_bytes(builtin_font_plain, 'A'), glyph_bytes(builtin_font_bold, 'A'));
}

// Bold spreads each ink pixel one column to the right and does nothing else; fills keep
// their exact pattern so that shades still tile and halves stay halves.
TEST(BoldWeight, SpreadsInkOneColumnRight) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(hex(code));
        const bool fill = (code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF);
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const bool plain = ink(builtin_font_plain, code, x, y);
                const bool left = x > 0 && ink(builtin_font_plain, code, x - 1, y);
                const bool want = fill ? plain : plain || left;
                ASSERT_EQ(ink(builtin_font_bold, code, x, y), want) << "x " << x << " y " << y;
            }
    }
}

}  // namespace
