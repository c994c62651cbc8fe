// Text lines drawn by the converter from text files, checked pixel for pixel on the
// decoded fax: horizontal layout, the rows coded in each resolution, underlining, and
// text over images opened with ".OVERLAY:".

#include <gtest/gtest.h>

#include <map>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {


constexpr int top_lines = 8;  // the white lines every page begins with
const std::string esc = "\x1b";


const Art shapes = {
    {'A', {"#......#", ".##..##.", "...##..."}},
    {'B', {"########", "#.#.#.#.", "........"}},
    {'C', {"..####..", ".#....#.", "#......#"}},
};

// The shapes with a space; glyph rows from first_band_row on are underline rows when
// band_rows is above 0.
FontSpec shapes_font(int first_band_row = 0, int band_rows = 0)
{
    FontSpec spec = art_font(8, 3, ' ', 'C', shapes);
    spec.underline_row = static_cast<int8_t>(first_band_row - 2);
    spec.underline_rows = static_cast<int8_t>(band_rows);
    return spec;
}

// A proportional font of widths 3, 0, 5, 1 and 9 for 'i' to 'm'; no space.
FontSpec mixed_widths_font()
{
    return proportional_font(3, 'i', 'm',
                             {{'i', {"#..", "#..", "#.."}},
                              {'j', {"", "", ""}},
                              {'k', {"#..#.", "#.#..", "##..."}},
                              {'l', {"#", ".", "#"}},
                              {'m', {"#########", "#...#...#", "#...#..##"}}});
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Runs telk2 on "in.txt" with the font as "font.fnt" (and any other files) and returns
// the first page of the decoded fax.
FaxPage convert(const FontSpec& font, const std::string& input, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, Bytes>>& files = {})
{
    TempDir dir;
    write_file(dir / "font.fnt", font_file({font}));
    write_file(dir / "in.txt", text(input));
    for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
    std::vector<std::string> all = {"/Q", "/FN:0,font.fnt", "in.txt", "out.fax"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = telk2(dir.path(), all);
    EXPECT_EQ(run.status, 0) << run.out;
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    if (fax.pages.empty()) throw std::runtime_error("no page");
    return fax.pages[0];
}



// ---------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    FontSpec font;
    std::string input;
    std::vector<std::string> args;
    int x0;     // fax pixel where the expected rows start
    Rows rows;  // every scan line after the page's top lines
};

// Shown by the test's name in GoogleTest's output, instead of the case's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RasterisedTextLines : public testing::TestWithParam<LineCase> {};

TEST_P(RasterisedTextLines, AreDrawnPixelForPixel)
{
    const LineCase c = GetParam();
    const FaxPage page = convert(c.font, c.input, c.args);
    expect_rows(page, top_lines, c.x0, c.rows);
    // Nothing else on the page.
    for (int y = top_lines + static_cast<int>(c.rows.size()); y < page.height; ++y)
        ASSERT_TRUE(page.row_white(y)) << "scan line " << y;
}

const LineCase line_cases[] = {
    {"Plain", shapes_font(), "AB\n", {}, 64, {"#......#########", ".##..##.#.#.#.#.", "...##..........."}},
    {"LeftMarginThree", shapes_font(), "CA\n", {"/LM:3"}, 112, {"..####..#......#", ".#....#..##..##.", "#......#...##..."}},
    {"ScaleXThree", shapes_font(), "AB\n", {"/SX:3", "/LM:2"}, 96,
     widened({"#......#########", ".##..##.#.#.#.#.", "...##..........."}, 3)},
    // The last text pixel that fits, scan_line pixel 1599, is black.
    {"LastPixelBlack", shapes_font(), "B\n", {"/LM:99", "/SX:2"}, 1648, widened({"########", "#.#.#.#.", "........"}, 2)},
    {"Proportional", mixed_widths_font(), "mikjlm\n", {"/LM:1"}, 80,
     {"#########" "#.." "#..#." "#" "#########", "#...#...#" "#.." "#.#.." "." "#...#...#",
      "#...#..##" "#.." "##..." "#" "#...#..##"}},
    // '~' has no glyph and is drawn as the space; the proportional font has no space, so
    // its blanks take no room.
    {"GlyphlessAsSpace", shapes_font(), "A~B\n", {}, 64,
     {"#......#........########", ".##..##.........#.#.#.#.", "...##..................."}},
    {"GlyphlessWithoutSpace", mixed_widths_font(), "i m~i\n", {}, 64,
     {"#.." "#########" "#..", "#.." "#...#...#" "#..", "#.." "#...#..##" "#.."}},
    // An empty line takes its full height in white; the next line comes below it.
    {"EmptyLine", shapes_font(), "A\n\nC\n", {}, 64,
     {"#......#", ".##..##.", "...##...", "", "", "", "..####..", ".#....#.", "#......#"}},
    {"Underline", shapes_font(2, 1), "A" + esc + "UB" + esc + "uC\n", {}, 64,
     {"#......#########..####..", ".##..##.#.#.#.#..#....#.", "...##...#########......#"}},
    // Switched on after the first letter, underlining already holds when the band is
    // drawn, so the first letter is underlined too, and so is the next line. Switched off
    // by the third line's first row, it no longer holds at its band.
    {"UnderlineCarriesOver", shapes_font(2, 1), "A" + esc + "UB\nC\nB" + esc + "uA\n", {}, 64,
     {"#......#########", ".##..##.#.#.#.#.", "################", "..####..", ".#....#.", "########",
      "#########......#", "#.#.#.#..##..##.", "...........##..."}},
    {"UnderlineScaledDown", shapes_font(2, 1), esc + "UA\n", {"/SY:2"}, 64,
     {"#......#", "#......#", ".##..##.", ".##..##.", "########", "########"}},
};

INSTANTIATE_TEST_SUITE_P(Table, RasterisedTextLines, testing::ValuesIn(line_cases),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

struct RowsCase {
    const char* name;
    char resolution;
    int height;
    std::vector<std::string> args;
    bool image;             // the line is drawn over an image
    std::vector<int> rows;  // the glyph row of each scan line; -1 for a white one
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class RasterisedVerticalRules : public testing::TestWithParam<RowsCase> {};

TEST_P(RasterisedVerticalRules, CodeTheRowsOfTheResolution)
{
    const RowsCase c = GetParam();
    // The image marks fax pixel 84 of every scan line it reaches.
    const Bytes image = pcx_file(make_picture(32, 200, [](int x, int) { return x == 20; }));
    const FaxPage page = convert(row_font(c.height, c.resolution), (c.image ? ".OVERLAY:0,img.pcx\n" : "") + std::string("A\n"),
                                 c.args, {{"img.pcx", image}});
    Rows expected;
    for (int row : c.rows) expected.push_back(bar(row) + (c.image ? "............#" : ""));
    expect_rows(page, top_lines, 64, expected);
    const int after = top_lines + static_cast<int>(c.rows.size());
    ASSERT_GT(page.height, after);
    EXPECT_EQ(page.row(after, 64, 72), "........") << "the line has no more scan lines";
}

const RowsCase rows_cases[] = {
    {"NormalH1", 'H', 6, {}, false, {1, 3, 5}},
    {"NormalH1Image", 'H', 6, {}, true, {0, 2, 4}},
    {"NormalH2", 'H', 6, {"/SY:2"}, false, {0, 1, 2, 3, 4, 5}},
    {"NormalH2Image", 'H', 6, {"/SY:2"}, true, {0, 1, 2, 3, 4, 5}},
    {"NormalH3", 'H', 6, {"/SY:3"}, false, {1, 1, 1, 3, 3, 3, 5, 5, 5}},
    {"NormalH3Image", 'H', 6, {"/SY:3"}, true, {0, 0, 0, 2, 2, 2, 4, 4, 4}},
    {"NormalOddH1", 'H', 5, {}, false, {1, 3, -1}},
    {"NormalL2", 'L', 3, {"/SY:2"}, false, {0, 0, 1, 1, 2, 2}},
    {"NormalL1Image", 'L', 3, {}, true, {0, 1, 2}},
    {"FineH1", 'H', 6, {"/HR"}, false, {0, 1, 2, 3, 4, 5}},
    {"FineH1Image", 'H', 6, {"/HR"}, true, {0, 1, 2, 3, 4, 5}},
    {"FineH2", 'H', 3, {"/HR", "/SY:2"}, false, {0, 0, 1, 1, 2, 2}},
    {"FineL1", 'L', 3, {"/HR"}, false, {0, 0, 1, 1, 2, 2}},
    {"FineL1Image", 'L', 3, {"/HR"}, true, {0, 0, 1, 1, 2, 2}},
    {"FineL2", 'L', 2, {"/HR", "/SY:2"}, false, {0, 0, 0, 0, 1, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Table, RasterisedVerticalRules, testing::ValuesIn(rows_cases),
                         [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

// Image pixels 0..47, the same on every line: with left margin 2 and the image at byte 2
// (".OVERLAY:1,"), image pixels 0..15 lie left of the text start (scan_line pixel 32).
const std::string image_row = "#.#.#.#.#.#.#.#." "########........" "........########";

TEST(RasterisedOverlay, TextOverAnImagePlacedLeftOfTheText)
{
    const Bytes image = pcx_file(make_picture(48, 12, [](int x, int) { return image_row[static_cast<std::size_t>(x)] == '#'; }));
    const FaxPage page = convert(shapes_font(), ".OVERLAY:1,img.pcx\nAB\n", {"/LM:2"}, {{"img.pcx", image}});
    // On the text's scan lines the image starts under the text, ANDed with it; the rest of
    // the image follows the text.
    expect_rows(page, top_lines, 96,
                {"################" "........########", "#########.#.#.#." "........########",
                 "########........" "........########"});
    // The image's remaining lines (12 lines, two per scan line: 3 went under the text)
    // are coded whole after the text, then one white line as it ends.
    for (int y = top_lines + 3; y < top_lines + 6; ++y) expect_rows(page, y, 80, {image_row});
    for (int y = top_lines + 6; y < page.height; ++y) ASSERT_TRUE(page.row_white(y)) << "scan line " << y;
}

TEST(RasterisedOverlay, ImageAtTheMarginAdvancesOneLinePerScanLine)
{
    // Image line k is black at pixel k; in fine resolution a 16-row 'L' line codes 32 scan
    // lines, each over the next image line.
    const Bytes image = pcx_file(make_picture(40, 40, [](int x, int y) { return x == y; }));
    const FaxPage page = convert(art_font(8, 16, ' ', 'A', {}), ".OVERLAY:0,img.pcx\nA\n", {"/LM:1", "/HR"},
                                 {{"img.pcx", image}});
    for (int y = 0; y < 40; ++y)
        expect_rows(page, top_lines + y, 80, {std::string(static_cast<std::size_t>(y), '.') + "#"});
}

}  // namespace
