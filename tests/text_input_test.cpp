// Text files end to end: line reading, page breaks, tabs, line limits, progress and dot
// commands, checked on the decoded fax.

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

// A font of solid 8 x 8 cells for every printable character but the space, so that the
// decoded page shows where each character went.
Bytes block_font(int width = 8, int height = 8)
{
    return font_file({fixed_font(width, height, 32, 126, [](int c, int, int) { return c != ' '; })});
}

// Columns (in characters of 8 pixels) that hold ink on row y of the page, as a string:
// '#' for a black cell, '.' for a white one.
std::string cells(const FaxPage& page, int y, int count, int left = 64)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += page.is_black(left + 8 * i, y) ? '#' : '.';
    return text;
}

// Index of the last black pixel of row y, or -1.
int last_black(const FaxPage& page, int y)
{
    for (int x = page.width - 1; x >= 0; --x)
        if (page.is_black(x, y)) return x;
    return -1;
}

std::string lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

struct Converted {
    RunResult run;
    DecodedFax fax;
};

// Writes `files` into a fresh directory, runs telk2 with `args` and decodes the result.
Converted convert(const std::vector<std::pair<std::string, Bytes>>& files, const std::vector<std::string>& args)
{
    TempDir dir;
    for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
    Converted result{telk2(dir.path(), args), {}};
    if (file_exists_at(dir / "out.fax")) result.fax = decode_fax_file(dir / "out.fax");
    return result;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

TEST(TextInput, FullPagesBreakBeforeTheLineThatFindsThemFull)
{
    struct Case {
        std::vector<std::string> switches;
        int lines;
        std::vector<int> heights;
    };
    const Case cases[] = {
        {{}, 67, {1078 + 2}},                  // 8 + 67 x 16 = 1080: already past 1078, not padded
        {{}, 68, {1080, 1078}},                // the 68th line starts page 2
        {{"/PL:66"}, 67, {1080}},              // 1064 is not greater than 1064
        {{"/PL:66"}, 68, {1080, 1064}},
        {{"/HR"}, 68, {8 + 68 * 32}},          // 2152 is not above 2156
        {{"/HR"}, 69, {8 + 68 * 32, 2156}},
        {{"/SP"}, 68, {1080, 24}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.switches;
        args.insert(args.end(), {"/Q", "a.txt", "out.fax"});
        // Blank lines (a first empty line would make the file look like a PCX image).
        const Converted out = convert({{"a.txt", text(lines(c.lines, " "))}}, args);
        ASSERT_EQ(out.run.status, 0) << out.run.out;
        std::vector<int> heights;
        for (const FaxPage& page : out.fax.pages) heights.push_back(page.height);
        EXPECT_EQ(heights, c.heights) << c.lines << " lines, " << c.switches.size() << " switches";
        for (std::size_t p = 1; p < out.fax.pages.size(); ++p) EXPECT_EQ(out.fax.split.end_of_page_eols[p - 1], 7);
    }
}

TEST(TextInput, FormFeeds)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> first_rows;  // cells of the first text row of each page; "" for none
    };
    const Case cases[] = {
        {"alone", "a\n\f\nb\n", {"#...", "#..."}},
        {"before text, which starts the new page", "a\n\fzz\nb\n", {"#...", "##.."}},
        {"after text", "a\f\nb\n", {"#...", "#..."}},
        {"between words", "ab\fcd\nx\n", {"##.##", "#...."}},  // character 12 has no glyph: a space
        {"at the end of the file", "a\n\f", {"#...", ""}},
    };
    for (const Case& c : cases) {
        const Converted out = convert({{"a.txt", text(c.content)}, {"f.fnt", block_font()}},
                                      {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
        ASSERT_EQ(out.run.status, 0) << c.name << out.run.out;
        ASSERT_EQ(out.fax.pages.size(), c.first_rows.size()) << c.name;
        for (std::size_t p = 0; p < c.first_rows.size(); ++p) {
            const FaxPage& page = out.fax.pages[p];
            const int count = static_cast<int>(c.first_rows[p].size());
            EXPECT_EQ(page.height > 8 ? cells(page, 8, count) : "", c.first_rows[p]) << c.name << " page " << p;
        }
    }
}

TEST(TextInput, FormFeedAtTheEndLeavesAnEmptyPageBeforeTheNextInput)
{
    const Converted out = convert({{"a.txt", text("a\n\f")}, {"b.txt", text("b\n")}}, {"/Q", "/SP", "a.txt", "b.txt", "out.fax"});
    ASSERT_EQ(out.fax.pages.size(), 3u);
    EXPECT_EQ(out.fax.pages[1].height, 8) << "only its 8 white lines";
}

TEST(TextInput, TabsGoToTheNextMultipleOfEight)
{
    struct Case {
        std::string line;
        std::string cells;
    };
    const Case cases[] = {
        {"\tX", "........#"},
        {"1234567\tX", "#######.#"},
        {"a\tb", "#.......#"},
        {"ab\t\tc", "##..............#"},
    };
    for (const Case& c : cases) {
        const Converted out = convert({{"a.txt", text(c.line + "\n")}, {"f.fnt", block_font()}},
                                      {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
        ASSERT_EQ(out.run.status, 0);
        EXPECT_EQ(cells(out.fax.pages[0], 8, static_cast<int>(c.cells.size()) + 1), c.cells + ".") << c.line;
    }
}

TEST(TextInput, LinesAreCutToFitSixteenHundredPixels)
{
    struct Case {
        std::vector<std::string> switches;
        int characters;
        int status;
        int last_pixel;  // last black fax pixel of the line
    };
    const Case cases[] = {
        {{}, 100, 0, 64 + 1600 - 1},
        {{}, 101, 2, 64 + 1600 - 1},
        {{"/LM:8"}, 92, 0, 64 + 128 + 92 * 16 - 1},
        {{"/LM:8"}, 93, 2, 64 + 128 + 92 * 16 - 1},
        {{"/SX:2"}, 50, 0, 64 + 1600 - 1},
        {{"/SX:2"}, 51, 2, 64 + 1600 - 1},
        {{"/LM:-3"}, 101, 2, 64 + 1600 - 1},  // a negative margin counts as none
        {{"/SX:-2"}, 101, 2, 64 + 1600 - 1},  // so does a scale below 1
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.switches;
        args.insert(args.end(), {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
        const Converted out = convert({{"a.txt", text(std::string(static_cast<std::size_t>(c.characters), 'X') + "\n")},
                                       {"f.fnt", block_font(16, 16)}},
                                      args);
        EXPECT_EQ(out.run.status, c.status) << c.characters;
        EXPECT_EQ(last_black(out.fax.pages[0], 8), c.last_pixel) << c.characters << " " << c.switches.size();
    }
}

TEST(TextInput, LongLinesAreCutAtTwoHundredCharactersAndLongerReadsSplit)
{
    // 250 characters: cut to 200 (1600 pixels of an 8-pixel font) before they are measured.
    Converted out = convert({{"a.txt", text(std::string(250, 'X') + "\n")}, {"f.fnt", block_font()}},
                            {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 2);
    EXPECT_EQ(last_black(out.fax.pages[0], 8), 64 + 1600 - 1);

    // 300 characters are read as a line of 254 and a line of 46.
    out = convert({{"a.txt", text(std::string(300, 'X') + "\n")}, {"f.fnt", block_font()}},
                  {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 2);
    ASSERT_EQ(out.fax.pages[0].height, 8 + 16);
    EXPECT_EQ(last_black(out.fax.pages[0], 16), 64 + 46 * 8 - 1);

    // A read full of tabs expands without overflowing anything and is cut like any long line.
    out = convert({{"a.txt", text(std::string(253, '\t') + "X\n")}}, {"/Q", "/SP", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 2);
}

TEST(TextInput, TwoHundredCharactersThatFitAreDrawnWhole)
{
    // 200 characters of an 8-pixel font are exactly 1600 pixels: the longest line that
    // passes both limits untouched. One character more is cut back to them, with status
    // 2 and its diagnostic.
    struct Case {
        int characters;
        int status;
    };
    for (const Case& c : {Case{199, 0}, Case{200, 0}, Case{201, 2}}) {
        SCOPED_TRACE(std::to_string(c.characters) + " characters");
        const Converted out = convert({{"a.txt", text(std::string(static_cast<std::size_t>(c.characters), 'X') + "\n")},
                                       {"f.fnt", block_font()}},
                                      {"/Q", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
        EXPECT_EQ(out.run.status, c.status);
        EXPECT_EQ(out.run.err.empty(), c.status == 0) << out.run.err;
        ASSERT_EQ(out.fax.pages.size(), 1u);
        const int drawn = std::min(c.characters, 200);
        EXPECT_EQ(cells(out.fax.pages[0], 8, 200), std::string(static_cast<std::size_t>(drawn), '#') +
                                                       std::string(static_cast<std::size_t>(200 - drawn), '.'));
        EXPECT_EQ(last_black(out.fax.pages[0], 8), 64 + 8 * drawn - 1);
    }
}

TEST(TextInput, ProgressIsPrintedBeforeEveryTenthLineOfAPage)
{
    TempDir dir;
    write_file(dir / "a.txt", lines(25, "x") + ".sp\n" + "\f\n" + lines(10, "y"));
    RunResult run = telk2(dir.path(), {"a.txt", "out.fax"});
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\n{page1, line 10}\r{page1, line 20}\r{page2, line 10}\rTotal 2 page(s).\n");
    run = telk2(dir.path(), {"/Q", "a.txt", "out.fax"});
    EXPECT_EQ(run.out, banner() + "Total 2 page(s).\n");
}

TEST(TextInput, DotCommandsChangeSettingsFromTheNextLine)
{
    const Converted out = convert({{"a.txt", text("X\n.sc:2\nX\n.hr\n.sc:1\n.xyz\n.nc\n.sp\n")}, {"f.fnt", block_font()}},
                                  {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 10) << ".xyz matches nothing";
    const FaxPage& page = out.fax.pages[0];
    // X (8 rows), X at scale 2 (16 rows), ".xyz" (8 rows), ".sp" drawn after .nc (8 rows).
    ASSERT_EQ(page.height, 8 + 8 + 16 + 8 + 8) << ".hr changes nothing; .sp after .nc is text";
    EXPECT_EQ(last_black(page, 8), 64 + 7);
    EXPECT_EQ(last_black(page, 16), 64 + 15);
    EXPECT_EQ(cells(page, 32, 5), "####.");
    EXPECT_EQ(cells(page, 40, 4), "###.");
}

TEST(TextInput, DotLineBeginningWithFLoadsAFont)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string(".fine weather\nX\n"));
    const RunResult run = telk2(dir.path(), {"/SP", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nFont file [.\\TELK.FNT] not found !\nTotal 1 page(s).\n");
}

TEST(TextInput, IncludeCodesAnImageAtItsPlace)
{
    const Picture picture = make_picture(16, 4, [](int x, int y) { return x == y || x == 15; });
    struct Case {
        std::string command;
        std::vector<std::string> switches;
        int left;  // fax pixel of the image's first column
    };
    const Case cases[] = {
        {".INCLUDE:0,logo.pcx", {}, 64},
        {".INCLUDE:0,logo.pcx", {"/LM:4"}, 64 + 64},  // 0 stands for the left margin
        {".include:3,LOGO.PCX", {}, 64 + 48},
        {".INCLUDE:-2,logo.pcx", {}, 64},             // a negative place counts as 0
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.switches;
        args.insert(args.end(), {"/HR", "/SP", "/Q", "a.txt", "out.fax"});
        const Converted out = convert({{"a.txt", text(c.command + "\n")}, {"logo.pcx", pcx_file(picture)}}, args);
        ASSERT_EQ(out.run.status, 0) << c.command << out.run.out;
        const FaxPage& page = out.fax.pages[0];
        ASSERT_EQ(page.height, 8 + 4 + 1);
        for (int y = 0; y < 4; ++y)
            for (int x = -8; x < 24; ++x)
                ASSERT_EQ(page.is_black(c.left + x, 8 + y), x >= 0 && x < 16 && picture.black(x, y))
                    << c.command << " x " << x << " y " << y;
    }
}

TEST(TextInput, IncludeOfATextFileGoesOnInPlace)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("X\n.INCLUDE:0,more.txt\nX\n"));
    write_file(dir / "more.txt", std::string("XX\n"));
    write_file(dir / "f.fnt", block_font());
    const RunResult run = telk2(dir.path(), {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nReading more.txt...\nTotal 1 page(s).\n");
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages[0].height, 8 + 3 * 8);
    EXPECT_EQ(cells(fax.pages[0], 16, 3), "##.");
}

TEST(TextInput, IncludeWithoutCommaIsText)
{
    const Converted out = convert({{"a.txt", text(".INCLUDE:logo.pcx\n")}}, {"/SP", "/Q", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 10);
    EXPECT_EQ(out.fax.pages[0].height, 8 + 16) << "drawn as a text line";
    // With dot commands off the same line is simply text.
    const Converted off = convert({{"a.txt", text(".INCLUDE:0,logo.pcx\n")}}, {"/SP", "/Q", "/NC", "a.txt", "out.fax"});
    EXPECT_EQ(off.run.status, 0);
    EXPECT_EQ(off.fax.pages[0].height, 8 + 16);
}

TEST(TextInput, IncludeLoopsEndCleanly)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("X\n.INCLUDE:0,b.txt\nX\n"));
    write_file(dir / "b.txt", std::string(".INCLUDE:0,A.TXT\nX\n.INCLUDE:0,\n"));
    write_file(dir / "f.fnt", block_font());
    const RunResult run = telk2(dir.path(), {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 11);
    // a.txt refused under another name; then the unreadable name keeps "A.TXT": refused again.
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nReading b.txt...\nReading A.TXT...\nReading A.TXT...\nTotal 1 page(s).\n");
    EXPECT_EQ(decode_fax_file(dir / "out.fax").pages[0].height, 8 + 3 * 8);
}

TEST(TextInput, DeepIncludeChainsStopAtSixtyFourLevels)
{
    TempDir dir;
    for (int i = 0; i < 70; ++i)
        write_file(dir / ("t" + std::to_string(i) + ".txt"), ".INCLUDE:0,t" + std::to_string(i + 1) + ".txt\n");
    write_file(dir / "t70.txt", std::string("X\n"));
    const RunResult run = telk2(dir.path(), {"/SP", "/Q", "t0.txt", "out.fax"});
    EXPECT_EQ(run.status, 11);
    EXPECT_EQ(decode_fax_file(dir / "out.fax").pages[0].height, 8) << "the chain was cut before t70.txt";
}

TEST(TextInput, IncludingTheFaxFileIsRefused)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string(".INCLUDE:0,out.fax\n.OVERLAY:0,OUT.FAX\nX\n"));
    const RunResult run = telk2(dir.path(), {"/SP", "/Q", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "File out.fax not found !\nFile OUT.FAX not found !\nTotal 1 page(s).\n");
}

TEST(TextInput, OverlayLiesUnderTheFollowingTextAndIsDrainedAtTheEnd)
{
    // 40 lines of image: a vertical bar at column 100 and a full black first column.
    const Picture form = make_picture(120, 40, [](int x, int) { return x == 100 || x == 0; });
    // The image goes to the left margin of its time (0); the text is then moved right.
    const Converted out = convert({{"a.txt", text(".OVERLAY:0,form.pcx\n.lm:1\nX\n")}, {"form.pcx", pcx_file(form)}, {"f.fnt", block_font()}},
                                  {"/HR", "/SP", "/Q", "/FN:0,f.fnt", "a.txt", "out.fax"});
    ASSERT_EQ(out.run.status, 0) << out.run.out;
    const FaxPage& page = out.fax.pages[0];
    // 8 white lines, 16 text scan lines ('L' font in fine resolution) over image lines 1-16,
    // then the drained rest: lines 17-40 and the end-of-file line.
    ASSERT_EQ(page.height, 8 + 16 + 24 + 1);
    for (int y = 8; y < 8 + 16; ++y) {
        EXPECT_FALSE(page.is_black(64, y)) << "image left of the text start is dropped on text lines";
        EXPECT_TRUE(page.is_black(64 + 16, y)) << "the text";
        EXPECT_TRUE(page.is_black(64 + 100, y)) << "the image after the text";
    }
    for (int y = 8 + 16; y < 8 + 40; ++y) {
        EXPECT_TRUE(page.is_black(64, y)) << "drained lines show the whole image";
        EXPECT_TRUE(page.is_black(64 + 100, y));
    }
    EXPECT_TRUE(page.row_white(8 + 40));
}

TEST(TextInput, NulEndsALine)
{
    std::string content = "XX";
    content += '\0';
    content += "XXXX\nX\n";
    const Converted out = convert({{"a.txt", text(content)}, {"f.fnt", block_font()}}, {"/SP", "/Q", "/FN:0,f.fnt", "a.txt", "out.fax"});
    ASSERT_EQ(out.run.status, 0);
    ASSERT_EQ(out.fax.pages[0].height, 8 + 2 * 8);
    EXPECT_EQ(cells(out.fax.pages[0], 8, 3), "##.");
}

}  // namespace

namespace {

TEST(TextInput, FilesWrittenWithCarriageReturnsAndCtrlZReadAsTheyWereMeant)
{
    // 253 characters and CR LF make one read; a Ctrl-Z ends the file.
    const std::string content = std::string(253, 'X') + "\r\n" + "X\r\n" + "\x1a";
    const Converted out = convert({{"a.txt", text(content)}}, {"/SP", "/Q", "a.txt", "out.fax"});
    EXPECT_EQ(out.run.status, 2) << "253 characters are too long";
    EXPECT_EQ(out.fax.pages[0].height, 8 + 2 * 16) << "two text lines, not an empty one between them";
}

TEST(TextInput, AByteOrderMarkAtTheStartIsNeitherDrawnNorHidesADotCommand)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string content;
        int height;    // of the page, drawn as without the mark
        int last_ink;  // on the row of X
    };
    const std::vector<Case> cases = {
        {".SC:2\nX\n", 8 + 16, 64 + 15},    // X at scale 2
        {".PL:20\nX\n", 8 + 20 * 16, 64 + 7},  // the page padded to 20 lines (in fine scan lines)
        {"X\n", 8 + 8, 64 + 7},
    };
    for (const Case& c : cases) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(c.content + (utf8 ? " with /UTF8" : ""));
            std::vector<std::string> args = {"/SP", "/Q", "/FN:0,f.fnt", "a.txt", "out.fax"};
            if (utf8) args.insert(args.begin(), "/UTF8");
            const Converted with = convert({{"a.txt", text(bom + c.content)}, {"f.fnt", block_font()}}, args);
            const Converted without = convert({{"a.txt", text(c.content)}, {"f.fnt", block_font()}}, args);
            EXPECT_EQ(with.run.status, without.run.status);
            ASSERT_EQ(with.fax.pages.size(), 1u);
            const FaxPage& page = with.fax.pages[0];
            EXPECT_EQ(page.height, c.height);
            EXPECT_EQ(last_black(page, 8), c.last_ink) << "X first, nothing drawn before it";
            EXPECT_EQ(without.fax.pages[0].height, c.height);
        }
    }
}

}  // namespace
