// The binariser on small pictures, pixel for pixel: black and white stays exact, grey
// text on white and black text on light fills come out solid with white around them,
// white text on black stays white, flat light fills are white, and a ramp keeps its tone.

#include "image/binariser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace telk;

namespace {

using Grey = std::vector<std::vector<uint8_t>>;

// The picture through the binariser, as rows of '#' (black) and '.' (white).
std::vector<std::string> binarised(const Grey& picture)
{
    const int width = static_cast<int>(picture[0].size());
    Binariser binariser(width);
    std::vector<std::string> rows;
    std::vector<uint8_t> bits(static_cast<std::size_t>((width + 7) / 8));
    auto take = [&] {
        std::fill(bits.begin(), bits.end(), 0xFF);
        if (!binariser.take_line(bits.data(), 0, width)) return false;
        std::string row;
        for (int x = 0; x < width; ++x) row += (bits[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) ? '.' : '#';
        rows.push_back(row);
        return true;
    };
    for (const auto& line : picture) {
        binariser.add_line(line.data());
        while (take()) {
        }
    }
    binariser.finish();
    while (take()) {
    }
    return rows;
}

// A picture of `background`, with `ink` where the mask has '#'.
Grey picture(const std::vector<std::string>& mask, uint8_t background, uint8_t ink)
{
    Grey grey;
    for (const std::string& row : mask) {
        std::vector<uint8_t> line;
        for (char c : row) line.push_back(c == '#' ? ink : background);
        grey.push_back(line);
    }
    return grey;
}

const std::vector<std::string> letter_h = {
    "....................",
    "...#.....#..........",
    "...#.....#..........",
    "...#######..........",
    "...#.....#..........",
    "...#.....#..........",
    "....................",
    "....................",
};

TEST(Binariser, InkOnPaperComesOutAsItsShape)
{
    struct Case {
        const char* what;
        uint8_t background, ink;
        bool inverted;  // the shape white on black
    };
    const Case cases[] = {
        {"black on white", 255, 0, false},
        {"50 % grey text on white", 255, 128, false},
        {"70 % grey text on white", 255, 77, false},
        {"black text on a 15 % fill", 217, 0, false},
        {"black text on a 25 % fill", 191, 0, false},
        {"white text on black", 0, 255, true},
    };
    std::vector<std::string> inverse = letter_h;
    for (std::string& row : inverse)
        for (char& c : row) c = c == '#' ? '.' : '#';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(binarised(picture(letter_h, c.background, c.ink)), c.inverted ? inverse : letter_h);
    }
}

TEST(Binariser, BlackAndWhiteStaysExactWhateverThePattern)
{
    // Every pixel 0 or 255, in patterns that have edges everywhere and flat areas.
    std::vector<std::string> mask;
    for (int y = 0; y < 24; ++y) {
        std::string row;
        for (int x = 0; x < 40; ++x) row += ((x * 7 + y * 3) % 11 < 4 || (x > 20 && y > 12)) ? '#' : '.';
        mask.push_back(row);
    }
    EXPECT_EQ(binarised(picture(mask, 255, 0)), mask);
}

TEST(Binariser, FlatFillsAreWhiteWhenLightAndBlackWhenDark)
{
    const std::vector<std::string> blank(12, std::string(20, '.'));
    struct Case {
        uint8_t grey;
        char expected;  // every pixel
    };
    for (const Case& c : {Case{255, '.'}, Case{217, '.'}, Case{Binariser::light_fill, '.'}, Case{Binariser::dark_fill, '#'},
                          Case{20, '#'}}) {
        SCOPED_TRACE(static_cast<int>(c.grey));
        for (const std::string& row : binarised(picture(blank, c.grey, 0))) EXPECT_EQ(row, std::string(20, c.expected));
    }
    // A mid grey between them is halftoned to its share of black.
    int black = 0;
    for (const std::string& row : binarised(picture(blank, 128, 0))) black += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_NEAR(black, 12 * 20 / 2, 12);
}

// A flat mid grey is halftoned by Floyd–Steinberg error diffusion, serpentine: the first
// line left to right, the next right to left, and so on; the error goes 7/16 ahead, 3/16
// behind on the next line, 5/16 below and 1/16 ahead below, each share cut toward zero.
// Worked by hand for 128, 6 wide: 128 is white and passes -127 (-55 ahead), 73 black, 159
// white, 86 black, 165 white, 89 black; the next line starts from the right with
// 128 + 22 = 150, white.
TEST(Binariser, FlatGreysAreHalftonedBitForBitBySerpentineErrorDiffusion)
{
    struct Case {
        uint8_t grey;
        std::vector<std::string> expected;  // the picture is as wide and as tall
    };
    const Case cases[] = {
        {128, {".#.#.#", "#.#.#.", ".#.#.#", "#.#.#."}},
        {96, {"#.##.", ".##.#", "#.##.", ".##.#"}},
        {160, {".#..#", "#..#.", ".#..#", "#..#."}},
        {100, {"#.##.##", ".##.##.", "#.#.#.#", "##.##.#"}},
        {140, {".#.#.#.", "#.#.#.#", ".#..#..", "#.#.#.#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.grey));
        const std::vector<std::string> blank(c.expected.size(), std::string(c.expected[0].size(), '.'));
        EXPECT_EQ(binarised(picture(blank, c.grey, 0)), c.expected);
    }
}

TEST(Binariser, ALightFillOnPaperIsWhiteToItsBorder)
{
    // A box of fill in the middle of white paper: neither a dotted nor a black frame.
    std::vector<std::string> mask;
    for (int y = 0; y < 30; ++y) mask.push_back(y >= 8 && y < 22 ? std::string(10, '.') + std::string(20, '#') + std::string(10, '.')
                                                                 : std::string(40, '.'));
    const std::vector<std::string> white(30, std::string(40, '.'));
    for (const uint8_t fill : {uint8_t{237}, uint8_t{217}, uint8_t{191}}) {
        SCOPED_TRACE(static_cast<int>(fill));
        EXPECT_EQ(binarised(picture(mask, 255, fill)), white);
    }
    // A dark fill keeps its edge: its border is a sharp step.
    const std::vector<std::string> dark = binarised(picture(mask, 255, 40));
    EXPECT_EQ(dark[15].substr(8, 24), "..####################..");
}

TEST(Binariser, TheGreyPaperOfAScanIsWhiteAndTheTextOnItBlack)
{
    // Paper of grey 200 to 216 (a scan of recycled paper, with its noise), a letter on it.
    Grey scan;
    for (int y = 0; y < 24; ++y) {
        std::vector<uint8_t> line;
        for (int x = 0; x < 60; ++x) {
            const bool ink = x >= 20 && x < 23 && y >= 6 && y < 18;
            line.push_back(ink ? 30 : static_cast<uint8_t>(200 + (x * 7 + y * 13) % 17));
        }
        scan.push_back(line);
    }
    const std::vector<std::string> rows = binarised(scan);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool ink = x >= 20 && x < 23 && y >= 6 && y < 18;
            EXPECT_EQ(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], ink ? '#' : '.') << x << ", " << y;
        }
}

TEST(Binariser, ARampKeepsItsToneInEveryTenth)
{
    // 256 levels over 1280 pixels, as a photo or a shading gives them.
    const int width = 1280, height = 64;
    Grey ramp(height, std::vector<uint8_t>(width));
    for (auto& line : ramp)
        for (int x = 0; x < width; ++x) line[static_cast<std::size_t>(x)] = static_cast<uint8_t>(255 - x * 256 / width);
    const std::vector<std::string> rows = binarised(ramp);
    for (int tenth = 0; tenth < 10; ++tenth) {
        const int from = tenth * width / 10, to = (tenth + 1) * width / 10;
        int black = 0;
        double tone = 0;
        for (int x = from; x < to; ++x) {
            tone += 1.0 - ramp[0][static_cast<std::size_t>(x)] / 255.0;
            for (int y = 4; y < height - 4; ++y) black += rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
        }
        EXPECT_NEAR(static_cast<double>(black) / ((to - from) * (height - 8)), tone / (to - from), 0.05) << "tenth " << tenth;
    }
}

TEST(Binariser, LinesComeWhenTheLinesAfterThemHaveCome)
{
    Binariser binariser(8);
    const uint8_t line[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    uint8_t bits = 0xFF;
    for (int i = 0; i < Binariser::radius; ++i) {
        binariser.add_line(line);
        EXPECT_FALSE(binariser.take_line(&bits, 0, 8)) << i;
    }
    binariser.add_line(line);
    EXPECT_TRUE(binariser.take_line(&bits, 0, 8));
    EXPECT_EQ(bits, 0x0F);
    // Placed past the line's start and cut at its end.
    binariser.finish();
    bits = 0xFF;
    EXPECT_TRUE(binariser.take_line(&bits, 2, 8));
    EXPECT_EQ(bits, 0xC3);
    bits = 0xFF;
    EXPECT_TRUE(binariser.take_line(&bits, -2, 8));
    EXPECT_EQ(bits, 0x3F);
    EXPECT_TRUE(binariser.take_line(&bits, 0, 8));
    EXPECT_FALSE(binariser.take_line(&bits, 0, 8));
}

}  // namespace
