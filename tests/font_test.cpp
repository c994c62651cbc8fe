// Font switches run end to end: which font file is opened (or not), which of its fonts
// draws the text, and the messages and statuses of fonts that cannot be loaded.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

using Env = std::vector<std::pair<std::string, const char*>>;

const std::string text = "ABC";

// Ink of font `id` (8 x 8, characters 'A' to 'Z'): a bar down column id mod 8, and for
// each character a line across a row of its own, so that every font and every character
// looks different.
bool ink(int id, int c, int x, int y)
{
    return x == id % 8 || y == (c - 'A' + id) % 8;
}

FontSpec font_of(int id)
{
    FontSpec spec = fixed_font(8, 8, 'A', 'Z', [id](int c, int x, int y) { return ink(id, c, x, y); });
    spec.name = "ID " + std::to_string(id);
    return spec;
}

// A font file of the fonts `ids`, in that order.
void write_fonts(const std::string& path, const std::vector<int>& ids)
{
    std::vector<FontSpec> fonts;
    for (int id : ids) fonts.push_back(font_of(id));
    write_file(path, font_file(fonts));
}

std::string clean_output()
{
    return banner() + "Reading a.txt...\nTotal 1 page(s).\n";
}

// The text line of the first page drawn in font `id`: 8 rows under the page's 8 blank
// lines, its first pixel at fax pixel 64, white all around.
void expect_text_in_font(const std::string& fax_path, int id)
{
    const DecodedFax fax = decode_fax_file(fax_path);
    ASSERT_EQ(fax.pages.size(), 1u);
    const FaxPage& page = fax.pages[0];
    for (int y = 0; y < 8; ++y) EXPECT_TRUE(page.row_white(y)) << "blank line " << y;
    const int right = 64 + 8 * static_cast<int>(text.size());
    for (int y = 0; y < 8; ++y) {
        std::string expected;
        for (char c : text)
            for (int x = 0; x < 8; ++x) expected += ink(id, c, x, y) ? '#' : '.';
        EXPECT_EQ(page.row(8 + y, 64, right), expected) << "glyph row " << y;
        EXPECT_EQ(page.row(8 + y, 0, 64), std::string(64, '.')) << "left border, row " << y;
        EXPECT_EQ(page.row(8 + y, right, 1728), std::string(static_cast<std::size_t>(1728 - right), '.'))
            << "right of the text, row " << y;
    }
    EXPECT_TRUE(page.row_white(16)) << "below the line";
}

// The fax file of "ABC" drawn in the built-in font, as a run with no font file anywhere
// makes it.
Bytes builtin_reference()
{
    TempDir dir;
    write_file(dir / "a.txt", text + "\n");
    const RunResult run = telk2(dir.path(), {"a.txt", "out.fax"});
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "out.fax");
}

}  // namespace

TEST(FontLoading, WithoutAFontSwitchNoFontFileIsOpened)
{
    const Bytes reference = builtin_reference();
    ASSERT_FALSE(reference.empty());
    struct Case {
        const char* what;
        const char* garbage;  // a file of garbage, or null
        const char* font;     // a valid font file (font 0 all ink), or null
        std::vector<std::string> switches;
        Env env;
    };
    const Case cases[] = {
        {"garbage TELK.FNT here", "TELK.FNT", nullptr, {}, {}},
        {"a valid TELK.FNT here", nullptr, "TELK.FNT", {}, {}},
        {"a valid telk.fnt in PELDA", nullptr, "pelda/telk.fnt", {}, {{"PELDA", "pelda"}}},
        {"other switches only", "TELK.FNT", nullptr, {"/Q", "/LM:0", "/SC:1"}, {}},
        {"a font file name alone loads nothing", "other.fnt", "TELK.FNT", {"/FN:other.fnt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        mkdir((dir / "pelda").c_str(), 0755);
        write_file(dir / "a.txt", text + "\n");
        if (c.garbage != nullptr) write_file(dir / c.garbage, std::string("garbage, not a font file\n"));
        if (c.font != nullptr) {
            FontSpec solid = fixed_font(8, 8, 0, 255, [](int, int, int) { return true; });
            write_file(dir / c.font, font_file({solid, solid}));
        }
        std::vector<std::string> args = {"a.txt", "out.fax"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const RunResult run = telk2(dir.path(), args, c.env);
        EXPECT_EQ(run.status, 0);
        const bool quiet = !c.switches.empty() && c.switches[0] == "/Q";
        EXPECT_EQ(run.out, quiet ? banner() + "Total 1 page(s).\n" : clean_output());
        EXPECT_EQ(read_file(dir / "out.fax"), reference) << "drawn in the built-in font";
    }
}

TEST(FontLoading, MissingFontFileIsReportedWithThePathInThePeldaDirectory)
{
    const Bytes reference = builtin_reference();
    struct Case {
        Env env;
        std::string message;
    };
    const Case cases[] = {
        {{}, "Font file [.\\TELK.FNT] not found !\n"},
        {{{"PELDA", "pelda"}}, "Font file [pelda\\TELK.FNT] not found !\n"},
        {{{"PELDA", "c:\\pelda"}}, "Font file [c:\\pelda\\TELK.FNT] not found !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        mkdir((dir / "pelda").c_str(), 0755);
        write_file(dir / "a.txt", text + "\n");
        const RunResult run = telk2(dir.path(), {"a.txt", "/F1", "out.fax"}, c.env);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, banner() + c.message + "Reading a.txt...\nTotal 1 page(s).\n");
        EXPECT_EQ(read_file(dir / "out.fax"), reference) << "the text goes on in the built-in font";
    }
}

TEST(FontLoading, SwitchesChooseTheFontAndTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        int id;  // the font that draws the text
        Env env = {};
        bool dos = false;
    };
    // TELK.FNT holds fonts 0, 1, 2; other.fnt fonts 3, 4, 5; pelda/sub/telk.fnt fonts 6, 7.
    const Case cases[] = {
        {"/F1: the default file", {"/F1"}, 1},
        {"/F0", {"/F0"}, 0},
        {"/FN: with a comma loads", {"/FN:2,other.fnt"}, 5},
        {"/FN: without a comma, then /F0", {"/FN:other.fnt", "/F0"}, 3},
        {"the second switch replaces the first", {"/F2", "/F1"}, 1},
        {"back to the default file by name", {"/FN:1,other.fnt", "/FN:0,telk.fnt"}, 0},
        {"PELDA directory with backslashes", {"/FN:1,TELK.FNT"}, 7, {{"PELDA", "pelda\\sub"}}},
        {"the DOS build loads alike", {"/FN:2,OTHER.FNT"}, 5, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "a.txt", text + "\n");
        write_fonts(dir / "other.fnt", {3, 4, 5});
        mkdir((dir / "pelda").c_str(), 0755);
        mkdir((dir / "pelda/sub").c_str(), 0755);
        write_fonts(dir / "pelda/sub/telk.fnt", {6, 7});
        // Only the PELDA case may find the font file in the PELDA directory.
        if (c.env.empty()) write_fonts(dir / "TELK.FNT", {0, 1, 2});

        std::vector<std::string> args = {"a.txt", "out.fax"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const RunResult run = c.dos ? telk_dos(dir.path(), args, c.env) : telk2(dir.path(), args, c.env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, clean_output());
        expect_text_in_font(dir / "out.fax", c.id);
    }
}

TEST(FontLoading, EveryFontSwitchLoadsAndAFailedLoadKeepsThePreviousFont)
{
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        std::string messages;
        int status;
        int id;
    };
    const Case cases[] = {
        {"font 5 of 3, twice", {"/F1", "/F5", "/F5"}, "Requested fontno 6 not in fontfile\nRequested fontno 6 not in fontfile\n", 4, 1},
        {"not a font file", {"/F2", "/FN:0,a.txt"}, "This is not a TELK font file\n", 3, 2},
        {"missing file, then a good load", {"/FN:0,none.fnt", "/FN:0,TELK.FNT"}, "Font file [.\\none.fnt] not found !\n", 3, 0},
        {"negative font number", {"/F2", "/F-1"}, "Requested fontno 0 not in fontfile\n", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "a.txt", text + "\n");
        write_fonts(dir / "TELK.FNT", {0, 1, 2});
        std::vector<std::string> args = {"a.txt", "out.fax"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const RunResult run = telk2(dir.path(), args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, banner() + c.messages + "Reading a.txt...\nTotal 1 page(s).\n");
        expect_text_in_font(dir / "out.fax", c.id);
    }
}

TEST(FontLoading, FontTooLargeIsRefusedWithoutAMessage)
{
    TempDir dir;
    write_file(dir / "a.txt", text + "\n");
    // 97 rows of 1 byte for 254 characters: 24638 glyph bytes, 38 more than the memory.
    FontSpec large = fixed_font(8, 97, 1, 254, [](int, int x, int y) { return x == y % 8; });
    ASSERT_EQ(large.glyphs.size(), 24638u);
    write_file(dir / "TELK.FNT", font_file({font_of(4), large}));
    const RunResult run = telk2(dir.path(), {"a.txt", "out.fax", "/F0", "/F1"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, clean_output());
    expect_text_in_font(dir / "out.fax", 4);
}
