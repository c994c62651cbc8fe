#include "compose/text_rasteriser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "fax_decoder.h"
#include "fixtures.h"
#include "unit_run.h"

namespace {

using namespace telk;

// Writes the font into the run's directory and makes it the current font.
void use_font(UnitRun& run, const FontSpec& spec)
{
    run.write("test.fnt", font_file({spec}));
    std::strcpy(run.settings.font_file, "test.fnt");
    run.settings.font_number = 0;
    load_font(run.font, FontRequest{run.settings.font_number, run.settings.font_file, run.settings.companion_dir},
              run.context);
    ASSERT_EQ(run.first_error, 0) << "the test font did not load";
}

// Opens the picture as an image under the text, at byte `offset` of scan_line.
void open_image(UnitRun& run, const Picture& picture, int16_t offset)
{
    run.write("image.pcx", pcx_file(picture));
    run.images.pcx_offset = offset;
    run.settings.quiet = 1;
    ASSERT_NE(run.images.open_pcx("image.pcx"), 0);
}

// Puts `text` into the text line and draws it.
void draw(UnitRun& run, const std::string& text)
{
    ASSERT_LE(text.size(), static_cast<std::size_t>(text_line_capacity));
    std::memcpy(run.text.text_line, text.data(), text.size());
    run.text.text_line[text.size()] = '\0';
    run.text.text_length = static_cast<int16_t>(text.size());
    run.rasteriser.draw_text_line(reinterpret_cast<const uint8_t*>(run.text.text_line), run.text.text_length);
}

// Codes the next scan line from the open images alone.
void code_image_line(UnitRun& run)
{
    run.images.fill_scan_line();
    run.coder.encode_scan_line(run.images.scan_line);
}

// Ends the page and decodes the fax file with the independent decoder; the runs' pages
// are short, so the page holds exactly the scan lines coded.
FaxPage decoded_page(UnitRun& run)
{
    run.end_page();
    const DecodedFax fax = decode_fax(run.finish());
    if (fax.pages.size() != 1) throw std::runtime_error("expected one page");
    return fax.pages[0];
}

// ---------------------------------------------------------------------------------------
// Which glyph rows are coded, and how often.

struct VerticalCase {
    const char* name;
    int16_t high_resolution;
    char resolution;
    int16_t scale_y;
    int height;
    bool image;             // an image is open as the line starts
    std::vector<int> rows;  // the glyph row of each scan line; -1 for a white one
};

// Shown by the test's name in GoogleTest's output, instead of the case's bytes.
void PrintTo(const VerticalCase& c, std::ostream* os) { *os << c.name; }

class TextRasterVerticalRules : public testing::TestWithParam<VerticalCase> {};

TEST_P(TextRasterVerticalRules, ChooseRowsAndRepetitions)
{
    const VerticalCase c = GetParam();
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.high_resolution = c.high_resolution;
    run.settings.scale_y = c.scale_y;
    run.start_fax();
    use_font(run, row_font(c.height, c.resolution));
    // The image marks fax pixel 84 of every line it reaches, so its scan lines show.
    if (c.image) open_image(run, make_picture(32, 200, [](int x, int) { return x == 20; }), 0);
    draw(run, "A");
    EXPECT_EQ(run.fax.scan_lines, static_cast<int16_t>(c.rows.size()));
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, static_cast<int>(c.rows.size()));
    Rows expected;
    for (int row : c.rows) expected.push_back(bar(row) + (c.image ? "............#" : ""));
    expect_rows(page, 0, 64, expected);
}

const VerticalCase vertical_cases[] = {
    {"NormalL1", 0, 'L', 1, 6, false, {0, 1, 2, 3, 4, 5}},
    {"NormalL2", 0, 'L', 2, 6, false, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    {"NormalL2Image", 0, 'L', 2, 6, true, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    {"NormalH1", 0, 'H', 1, 6, false, {1, 3, 5}},
    {"NormalH1Image", 0, 'H', 1, 6, true, {0, 2, 4}},
    {"NormalH2", 0, 'H', 2, 6, false, {0, 1, 2, 3, 4, 5}},
    {"NormalH2Image", 0, 'H', 2, 6, true, {0, 1, 2, 3, 4, 5}},
    {"NormalH3", 0, 'H', 3, 6, false, {1, 1, 1, 3, 3, 3, 5, 5, 5}},
    {"NormalH3Image", 0, 'H', 3, 6, true, {0, 0, 0, 2, 2, 2, 4, 4, 4}},
    {"NormalH4", 0, 'H', 4, 6, false, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    {"FineL1", 1, 'L', 1, 6, false, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    {"FineL1Image", 1, 'L', 1, 6, true, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    {"FineL3", 1, 'L', 3, 3, false, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
    {"FineH1", 1, 'H', 1, 6, false, {0, 1, 2, 3, 4, 5}},
    {"FineH1Image", 1, 'H', 1, 6, true, {0, 1, 2, 3, 4, 5}},
    {"FineH3", 1, 'H', 3, 3, false, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
    {"NormalOtherLetter", 0, 'X', 1, 6, false, {0, 1, 2, 3, 4, 5}},
    {"FineOtherLetter2", 1, 'X', 2, 3, true, {0, 0, 1, 1, 2, 2}},
    // An odd height with every other row: the plain pass ends with the row past the glyph,
    // coded white; the overlay pass stays inside the glyph.
    {"OddNormalH1", 0, 'H', 1, 5, false, {1, 3, -1}},
    {"OddNormalH1Image", 0, 'H', 1, 5, true, {0, 2, 4}},
    {"OddNormalH3", 0, 'H', 3, 5, false, {1, 1, 1, 3, 3, 3, -1, -1, -1}},
    {"OddNormalH2", 0, 'H', 2, 5, false, {0, 1, 2, 3, 4}},
    // Scales below 1 count as 1.
    {"ScaleZero", 0, 'L', 0, 3, false, {0, 1, 2}},
    {"ScaleNegative", 1, 'L', -3, 3, false, {0, 0, 1, 1, 2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Table, TextRasterVerticalRules, testing::ValuesIn(vertical_cases),
                         [](const testing::TestParamInfo<VerticalCase>& info) { return std::string(info.param.name); });

TEST(TextRasterVerticalRules, RowPastAnOddGlyphReadsNothingBeyondGlyphMemory)
{
    // 200 glyphs of 8 x 123 fill the glyph memory to its last byte, so reading row 123 of
    // the last glyph would leave the font record (the sanitizer sees it).
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.quiet = 1;
    run.start_fax();
    FontSpec spec = fixed_font(8, 123, 56, 255, [](int, int x, int y) { return y == 122 && x == 0; });
    spec.resolution = 'H';
    ASSERT_EQ(spec.glyphs.size(), static_cast<std::size_t>(glyph_memory_size));
    use_font(run, spec);
    ASSERT_EQ(run.font.glyph_bits[255] + 123, run.font.glyph_memory + glyph_memory_size);
    draw(run, "\xFF");
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, 62) << "rows 1, 3 .. 121 and the white row 123";
    for (int y = 0; y < page.height; ++y) EXPECT_TRUE(page.row_white(y)) << "scan line " << y;
}

// ---------------------------------------------------------------------------------------
// Along one scan line.

const Art shapes = {
    {'A', {"#......#", ".##..##.", "...##..."}},
    {'B', {"########", "#.#.#.#.", "........"}},
    {'C', {"..####..", ".#....#.", "#......#"}},
};

enum FontChoice { SHAPES, SHAPES_WITHOUT_SPACE, PROPORTIONAL };

FontSpec font_of(FontChoice choice)
{
    switch (choice) {
    case SHAPES: return art_font(8, 3, ' ', 'C', shapes);
    case SHAPES_WITHOUT_SPACE: return art_font(8, 3, 'A', 'C', shapes);
    case PROPORTIONAL:
        // Widths 3, 0, 5, 1 and 9 (two bytes per row); no space.
        return proportional_font(3, 'i', 'm',
                                 {{'i', {"#..", "#..", "#.."}},
                                  {'j', {"", "", ""}},
                                  {'k', {"#..#.", "#.#..", "##..."}},
                                  {'l', {"#", ".", "#"}},
                                  {'m', {"#########", "#...#...#", "#...#..##"}}});
    }
    return {};
}

struct LayoutCase {
    const char* name;
    FontChoice font;
    std::string text;
    int16_t left_margin;
    int16_t scale_x;
    int x0;     // fax pixel where the expected rows start
    Rows rows;  // glyph rows 0, 1, 2
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TextRasterLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TextRasterLayout, WholeScanLinesMatch)
{
    const LayoutCase c = GetParam();
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.left_margin = c.left_margin;
    run.settings.scale_x = c.scale_x;
    run.start_fax();
    use_font(run, font_of(c.font));
    draw(run, c.text);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, 3);
    expect_rows(page, 0, c.x0, c.rows);
}

const std::string esc = "\x1b";

const LayoutCase layout_cases[] = {
    {"TwoLetters", SHAPES, "AB", 0, 1, 64, {"#......#########", ".##..##.#.#.#.#.", "...##..........."}},
    {"MarginFive", SHAPES, "CAB", 5, 1, 144, {"..####..#......#########", ".#....#..##..##.#.#.#.#.", "#......#...##..........."}},
    {"NegativeMarginCountsAsNone", SHAPES, "A", -3, 1, 64, {"#......#", ".##..##.", "...##..."}},
    {"ScaleThree", SHAPES, "AC", 0, 3,
     64, widened({"#......#..####..", ".##..##..#....#.", "...##...#......#"}, 3)},
    {"ScaleBelowOneCountsAsOne", SHAPES, "BA", 0, -2, 64, {"#########......#", "#.#.#.#..##..##.", "...........##..."}},
    {"SpaceIsPaper", SHAPES, "A B", 0, 1, 64, {"#......#........########", ".##..##.........#.#.#.#.", "...##..................."}},
    {"GlyphlessDrawnAsSpace", SHAPES, "A~\x01" "B", 0, 1, 64,
     {"#......#................########", ".##..##.................#.#.#.#.", "...##..........................."}},
    {"GlyphlessSkippedWithoutSpace", SHAPES_WITHOUT_SPACE, "A~ B", 0, 1, 64, {"#......#########", ".##..##.#.#.#.#.", "...##..........."}},
    {"EscapesTakeNoRoom", SHAPES, "A" + esc + "UB" + esc + "uC" + esc, 0, 1, 64,
     {"#......#########..####..", ".##..##.#.#.#.#..#....#.", "...##...........#......#"}},
    {"Proportional", PROPORTIONAL, "mikjlm", 2, 1, 96,
     {"#########" "#.." "#..#." "#" "#########", "#...#...#" "#.." "#.#.." "." "#...#...#",
      "#...#..##" "#.." "##..." "#" "#...#..##"}},
    {"EmptyLine", SHAPES, "", 0, 1, 64, {"", "", ""}},
    // A black run that reaches pixel 1728 is followed by a white run of 0.
    {"GlyphReachesTheLineEnd", SHAPES, "B", 100, 8, 1664, widened({"########", "#.#.#.#.", "........"}, 8)},
    // What would pass pixel 1728 is dropped, whatever the margin or the scale.
    {"TextPastTheLineEndIsDropped", SHAPES, "BCB", 99, 8, 1648,
     widened({"########" "..", "#.#.#.#." ".#", "........" "#."}, 8)},
    {"HugeScale", SHAPES, "AB", 0, 30000, 64, {std::string(1664, '#'), std::string(1664, '.'), std::string(1664, '.')}},
    {"HugeMargin", SHAPES, "B", 32767, 1, 64, {"", "", ""}},
    {"MarginThatWrapsInSixteenBits", SHAPES, "B", 4096, 1, 64, {"", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Table, TextRasterLayout, testing::ValuesIn(layout_cases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Underlining.

// Glyph rows 1 and 2 of the shapes font are underline rows: underline_row 1 - 2, two rows.
FontSpec underlined_shapes(int first_band_row, int rows)
{
    FontSpec spec = font_of(SHAPES);
    spec.underline_row = static_cast<int8_t>(first_band_row - 2);
    spec.underline_rows = static_cast<int8_t>(rows);
    return spec;
}

struct UnderlineCase {
    const char* name;
    int first_band_row;
    int band_rows;
    int16_t scale_x;
    int16_t scale_y;
    int16_t underline_before;
    std::vector<std::string> lines;  // drawn one after the other
    Rows rows;                       // every scan line of all of them
    int16_t underline_after;
};

void PrintTo(const UnderlineCase& c, std::ostream* os) { *os << c.name; }

class TextRasterUnderline : public testing::TestWithParam<UnderlineCase> {};

TEST_P(TextRasterUnderline, BandRowsOfUnderlinedCellsAreSolid)
{
    const UnderlineCase c = GetParam();
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.scale_x = c.scale_x;
    run.settings.scale_y = c.scale_y;
    run.start_fax();
    use_font(run, underlined_shapes(c.first_band_row, c.band_rows));
    run.rasteriser.underline_on = c.underline_before;
    for (const std::string& line : c.lines) draw(run, line);
    EXPECT_EQ(run.rasteriser.underline_on, c.underline_after);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, static_cast<int>(c.rows.size()));
    expect_rows(page, 0, 64, c.rows);
}

const UnderlineCase underline_cases[] = {
    {"OnForTwoLettersOnly", 2, 1, 1, 1, 0, {esc + "UAB" + esc + "uC"},
     {"#......#########..####..", ".##..##.#.#.#.#..#....#.", "#################......#"}, 0},
    // Any byte but 'U' after ESC ends underlining.
    {"AnyOtherByteEndsIt", 1, 2, 1, 1, 0, {esc + "UA" + esc + "xB"},
     {"#......#########", "#########.#.#.#.", "########........"}, 0},
    {"ScaledAcrossAndDown", 2, 1, 3, 2, 0, {esc + "UA" + esc + "u"},
     widened({"#......#", "#......#", ".##..##.", ".##..##.", "########", "########"}, 3), 0},
    // Switched on after the first word: the passes of the rows above have left it on when
    // the band is drawn, so the first word is underlined too, and so is the next line.
    {"LeftOnCarriesIntoTheRowsBelowAndTheNextLine", 2, 1, 1, 1, 0, {"A" + esc + "UB", "C"},
     {"#......#########", ".##..##.#.#.#.#.", "################", "..####..", ".#....#.", "########"}, 1},
    // A band at row 0: its first coding still starts with underlining off, its repetition
    // starts with it on.
    {"BandOnTheFirstRowFollowsThePasses", 0, 1, 1, 2, 0, {"A" + esc + "UC"},
     {"#......#" "########", "################", ".##..##." ".#....#.", ".##..##." ".#....#.", "...##..." "#......#",
      "...##..." "#......#"}, 1},
    {"OnFromAnEarlierLine", 2, 1, 1, 1, 1, {"AB"}, {"#......#########", ".##..##.#.#.#.#.", "################"}, 1},
    // An ESC as the line's last character pairs with the 0 byte after it: off.
    {"LoneEscapeAtTheEndSwitchesOff", 2, 1, 1, 1, 1, {"A" + esc}, {"#......#", ".##..##.", "...##..."}, 0},
    {"NoBandNoUnderline", 2, 0, 1, 1, 0, {esc + "UAB"}, {"#......#########", ".##..##.#.#.#.#.", "...##..........."}, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, TextRasterUnderline, testing::ValuesIn(underline_cases),
                         [](const testing::TestParamInfo<UnderlineCase>& info) { return std::string(info.param.name); });

TEST(TextRasterUnderline, EscapesCountInARowCodedWhite)
{
    // A one-row fine font in normal resolution codes only the row past its glyph.
    UnitRun run;
    run.settings.short_page = 1;
    run.start_fax();
    FontSpec spec = fixed_font(8, 1, 'A', 'A', [](int, int, int) { return true; });
    spec.resolution = 'H';
    use_font(run, spec);
    draw(run, "A" + esc + "U");
    EXPECT_EQ(run.rasteriser.underline_on, 1);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, 1);
    EXPECT_TRUE(page.row_white(0));
}

// ---------------------------------------------------------------------------------------
// Text over an image.

// Image pixels 0..79, the same on every line: 0..15 lie left of the text (left margin 1),
// 16..63 under the text or after it, 64..79 after it, black whole bytes.
const std::string image_row =
    "#.#.#.#.#.#.#.#." "########........" "........########" "#..#....##..##.." "################";

struct OverlayCase {
    const char* name;
    int16_t scale_x;
    int first_band_row;  // -1: no underline band
    std::string text;
    Rows rows;  // from scan_line pixel 16 (fax pixel 80) on
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class TextRasterOverlay : public testing::TestWithParam<OverlayCase> {};

TEST_P(TextRasterOverlay, TextAndImageCombine)
{
    const OverlayCase c = GetParam();
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.left_margin = 1;
    run.settings.scale_x = c.scale_x;
    run.start_fax();
    FontSpec spec = font_of(SHAPES);
    if (c.first_band_row >= 0) spec = underlined_shapes(c.first_band_row, 1);
    use_font(run, spec);
    // Placed at byte 0, left of the text start (byte 2 with left margin 1).
    open_image(run, make_picture(80, 20, [](int x, int) { return image_row[static_cast<std::size_t>(x)] == '#'; }), 0);
    draw(run, c.text);
    // The next line, coded from the image alone, shows the image whole.
    code_image_line(run);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, 4);
    expect_rows(page, 0, 80, c.rows);
    expect_rows(page, 3, 64, {image_row});
}

const OverlayCase overlay_cases[] = {
    {"ScaleOne", 1, -1, "AB",
     {"################" "........#########..#....##..##..################",
      "#########.#.#.#." "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################"}},
    // The text's last black run goes on into the image's black bytes.
    {"ScaleThree", 3, -1, "AB",
     {"########.............###" "########################" "################",
      "#########......######..." "#########..####.######.." "################",
      "########.######........." "#########..#....##..##.." "################"}},
    // The underlined cell is black whatever lies under it, and the image after the text
    // stays in place.
    {"UnderlinedCell", 1, 1, "A" + esc + "UB" + esc + "u",
     {"################" "........#########..#....##..##..################",
      "################" "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################"}},
    // Paper glyphs let the image through; no text at all leaves only the dropped part.
    {"SpacesShowTheImage", 1, -1, "  ",
     {"########........" "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################"}},
    {"EmptyLine", 1, -1, "",
     {"########........" "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################",
      "########........" "........#########..#....##..##..################"}},
};

INSTANTIATE_TEST_SUITE_P(Table, TextRasterOverlay, testing::ValuesIn(overlay_cases),
                         [](const testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

struct AdvanceCase {
    const char* name;
    int16_t high_resolution;
    int image_lines;
    std::vector<int> shown;  // the image line on each scan line of the text line; -1 none
    int next_shown;          // the image line on the scan line coded after it; -1 none
};

void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << c.name; }

class TextRasterImageAdvance : public testing::TestWithParam<AdvanceCase> {};

// Image line k is black at pixel k only, so each scan line tells which line it took.
TEST_P(TextRasterImageAdvance, OneImageLinePerCodedScanLine)
{
    const AdvanceCase c = GetParam();
    UnitRun run;
    run.settings.short_page = 1;
    run.settings.high_resolution = c.high_resolution;
    run.start_fax();
    use_font(run, art_font(8, 16, 'A', 'A', {}));
    open_image(run, make_picture(48, c.image_lines, [](int x, int y) { return x == y; }), 2);
    draw(run, "A");
    EXPECT_EQ(run.fax.scan_lines, static_cast<int16_t>(c.shown.size()));
    code_image_line(run);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, static_cast<int>(c.shown.size()) + 1);
    std::vector<int> shown = c.shown;
    shown.push_back(c.next_shown);
    for (std::size_t y = 0; y < shown.size(); ++y) {
        const std::string line = shown[y] < 0 ? "" : std::string(static_cast<std::size_t>(shown[y]), '.') + "#";
        expect_rows(page, static_cast<int>(y), 80, {line});
    }
}

std::vector<int> counting(int first, int count, int step)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(first + step * i);
    return values;
}

std::vector<int> counting_then_none(int count, int total)
{
    std::vector<int> values = counting(0, count, 1);
    values.resize(static_cast<std::size_t>(total), -1);
    return values;
}

const AdvanceCase advance_cases[] = {
    // A 16-row 'L' line in fine resolution: 32 scan lines, 32 image lines.
    {"FineResolution", 1, 40, counting(0, 32, 1), 32},
    // In normal resolution each scan line takes the second line of a pair.
    {"NormalResolution", 0, 40, counting(1, 16, 2), 33},
    // An image that ends during the line leaves white for the rest of it.
    {"ImageEndsDuringTheLine", 1, 5, counting_then_none(5, 32), -1},
};

INSTANTIATE_TEST_SUITE_P(Table, TextRasterImageAdvance, testing::ValuesIn(advance_cases),
                         [](const testing::TestParamInfo<AdvanceCase>& info) { return std::string(info.param.name); });

TEST(TextRasterImageAdvance, ImageEndingDuringALineKeepsTheOverlayRows)
{
    // The pass is chosen as the line starts: an 'H' line in normal resolution keeps the
    // even rows after its image has ended.
    UnitRun run;
    run.settings.short_page = 1;
    run.start_fax();
    use_font(run, row_font(6, 'H'));
    open_image(run, make_picture(8, 2, [](int, int) { return false; }), 0);
    draw(run, "A");
    EXPECT_EQ(run.images.open_pcx_count, 0);
    const FaxPage page = decoded_page(run);
    ASSERT_EQ(page.height, 3);
    expect_rows(page, 0, 64, {bar(0), bar(2), bar(4)});
}

}  // namespace
