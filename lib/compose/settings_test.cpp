// Switches, their arguments and the settings they change, in both variants.

#include "compose/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "unit_run.h"

using namespace telk;

namespace {

// Every field of the settings in one line, so that a failing case shows all of them.
std::string describe(const Settings& s)
{
    std::ostringstream out;
    out << "hr=" << s.high_resolution << " 2d=" << s.mr_coding << " sp=" << s.short_page
        << " sec=" << s.stop_on_error << " dot=" << s.dot_commands << " lines=" << s.page_lines
        << " q=" << s.quiet << " lm=" << s.left_margin << " fontno=" << s.font_number << " file=" << s.font_file
        << " sx=" << s.scale_x << " sy=" << s.scale_y << " dir=" << s.companion_dir << " utf8=" << s.utf8_text;
    return out.str();
}

struct FontSize {
    int8_t width;
    int8_t height;
};

// A font file of fixed fonts of the given sizes for the characters 32 to 126, every
// glyph blank: only the sizes tell the fonts apart.
Bytes blank_font_file(const std::vector<FontSize>& sizes)
{
    std::vector<FontSpec> fonts;
    for (const FontSize& size : sizes)
        fonts.push_back(fixed_font(size.width, size.height, 32, 126, [](int, int, int) { return false; }));
    return font_file(fonts);
}

// Each case runs in a fresh run whose directory holds two font files: "TELK.FNT" with
// fonts 0 (8 pixels wide) and 1 (12 pixels wide), and "a.fnt" with font 0 (6 wide). The
// cell width of the current font tells which of them a switch loaded; the built-in font
// is 16 wide.
std::unique_ptr<UnitRun> run_with_fonts()
{
    auto run = std::make_unique<UnitRun>();
    run->write("TELK.FNT", blank_font_file({{8, 8}, {12, 10}}));
    run->write("a.fnt", blank_font_file({{6, 7}}));
    return run;
}

struct SwitchCase {
    std::vector<const char*> texts;  // applied in this order
    int16_t from_user;
    int16_t result;              // of the last text
    int16_t error;               // first_error afterwards
    void (*expect)(Settings&);   // the settings expected, from the defaults
    int cell_width;              // of the current font afterwards
    bool prints;                 // whether anything goes to standard output
};

constexpr int builtin = 16;

void nothing(Settings&) {}

const SwitchCase switch_cases[] = {
    // Prefix matching over the keyword's own length, ignoring case.
    {{"HR"}, 1, 1, 0, [](Settings& s) { s.high_resolution = 1; }, builtin, false},
    {{"hrx"}, 1, 1, 0, [](Settings& s) { s.high_resolution = 1; }, builtin, false},
    {{"Hr:5"}, 1, 1, 0, [](Settings& s) { s.high_resolution = 1; }, builtin, false},
    {{"hr"}, 0, 1, 0, nothing, builtin, false},
    {{"2D"}, 1, 1, 0, [](Settings& s) { s.mr_coding = 1; }, builtin, false},
    {{"2d"}, 0, 1, 0, nothing, builtin, false},
    {{"MR"}, 1, 0, 10, nothing, builtin, false},
    {{""}, 1, 0, 10, nothing, builtin, false},
    {{""}, 0, 0, 10, nothing, builtin, false},
    {{"PL66"}, 1, 0, 10, nothing, builtin, false},
    {{"s"}, 1, 0, 10, nothing, builtin, false},
    {{"/hr"}, 1, 0, 10, nothing, builtin, false},
    {{" hr"}, 1, 0, 10, nothing, builtin, false},
    {{"Sp"}, 0, 1, 0, [](Settings& s) { s.short_page = 1; }, builtin, false},
    {{"SEC"}, 0, 1, 0, [](Settings& s) { s.stop_on_error = 1; }, builtin, false},
    {{"nc"}, 0, 1, 0, [](Settings& s) { s.dot_commands = 0; }, builtin, false},
    {{"Q"}, 1, 1, 0, [](Settings& s) { s.quiet = 1; }, builtin, false},
    {{"qx"}, 1, 1, 0, [](Settings& s) { s.quiet = 1; }, builtin, false},
    // "f" and "fn:": the table order decides.
    {{"F1"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; }, 12, false},
    {{"f12"}, 1, 1, 4, [](Settings& s) { s.font_number = 12; }, builtin, true},
    {{"fx"}, 1, 1, 0, nothing, 8, false},
    {{"fnord"}, 1, 1, 0, nothing, 8, false},
    {{"f-1"}, 1, 1, 4, [](Settings& s) { s.font_number = -1; }, builtin, true},
    {{"FN:0,a.fnt"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "a.fnt"); }, 6, false},
    {{"fn:0,A.FNT"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "A.FNT"); }, 6, false},
    {{"fn:0,missing.fnt"}, 1, 1, 3, [](Settings& s) { std::strcpy(s.font_file, "missing.fnt"); }, builtin, true},
    // "fn:" read as "%hd,%s": blanks before the number and the name, the name ends at
    // white space, what cannot be read keeps its value and the font is loaded anyway.
    {{"fn: +1,TELK.FNT extra"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; }, 12, false},
    {{"fn:0,\ta.fnt\tb.fnt"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "a.fnt"); }, 6, false},
    {{"fn:1 ,a.fnt"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; }, 12, false},
    {{"fn:1,"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; }, 12, false},
    {{"fn:x,a.fnt"}, 1, 1, 0, nothing, 8, false},
    {{"f1", "fn:,a.fnt"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; }, 12, false},
    {{"fn:-1,a.fnt"}, 1, 1, 4, [](Settings& s) { s.font_number = -1; std::strcpy(s.font_file, "a.fnt"); }, builtin, true},
    {{"fn:65537,a.fnt"}, 1, 1, 4, [](Settings& s) { s.font_number = 1; std::strcpy(s.font_file, "a.fnt"); }, builtin, true},
    // Without a comma only the name changes, the whole argument, and nothing is loaded.
    {{"FN:courier.fnt"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "courier.fnt"); }, builtin, false},
    {{"fn:my font.fnt"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "my font.fnt"); }, builtin, false},
    {{"fn:"}, 1, 1, 0, [](Settings& s) { s.font_file[0] = '\0'; }, builtin, false},
    {{"fn:a.fnt", "f0"}, 1, 1, 0, [](Settings& s) { std::strcpy(s.font_file, "a.fnt"); }, 6, false},
    {{"f1", "fn:a.fnt"}, 1, 1, 0, [](Settings& s) { s.font_number = 1; std::strcpy(s.font_file, "a.fnt"); }, 12, false},
    // Page length in 16-bit arithmetic; "pl:" and "pi:" end short pages.
    {{"PL:66"}, 1, 1, 0, [](Settings& s) { s.page_lines = 1064; }, builtin, false},
    {{"PI:12"}, 1, 1, 0, [](Settings& s) { s.page_lines = 1176; }, builtin, false},
    {{"PL:0"}, 1, 1, 0, [](Settings& s) { s.page_lines = 8; }, builtin, false},
    {{"pl:"}, 1, 1, 0, [](Settings& s) { s.page_lines = 8; }, builtin, false},
    {{"pi:x"}, 1, 1, 0, [](Settings& s) { s.page_lines = 0; }, builtin, false},
    {{"pl: \t+5"}, 1, 1, 0, [](Settings& s) { s.page_lines = 88; }, builtin, false},
    {{"pl:-1"}, 1, 1, 0, [](Settings& s) { s.page_lines = -8; }, builtin, false},
    {{"pl:2048"}, 1, 1, 0, [](Settings& s) { s.page_lines = -32760; }, builtin, false},
    {{"pl:4096"}, 1, 1, 0, [](Settings& s) { s.page_lines = 8; }, builtin, false},
    {{"pi:335"}, 1, 1, 0, [](Settings& s) { s.page_lines = -32706; }, builtin, false},
    {{"pi:-2"}, 1, 1, 0, [](Settings& s) { s.page_lines = -196; }, builtin, false},
    {{"pi:12abc"}, 1, 1, 0, [](Settings& s) { s.page_lines = 1176; }, builtin, false},
    {{"sp", "pl:60"}, 1, 1, 0, [](Settings& s) { s.page_lines = 968; }, builtin, false},
    {{"pl:60", "sp"}, 1, 1, 0, [](Settings& s) { s.page_lines = 968; s.short_page = 1; }, builtin, false},
    {{"sp", "pi:10"}, 0, 1, 0, [](Settings& s) { s.page_lines = 980; }, builtin, false},
    // Decimal arguments: blanks, signs, digits up to the first non-digit, 16-bit wrap.
    {{"LM:8"}, 1, 1, 0, [](Settings& s) { s.left_margin = 8; }, builtin, false},
    {{"lm:  -3"}, 1, 1, 0, [](Settings& s) { s.left_margin = -3; }, builtin, false},
    {{"lm:- 3"}, 1, 1, 0, nothing, builtin, false},
    {{"lm:70000"}, 1, 1, 0, [](Settings& s) { s.left_margin = 4464; }, builtin, false},
    {{"lm:32768"}, 1, 1, 0, [](Settings& s) { s.left_margin = -32768; }, builtin, false},
    {{"lm:123456789012"}, 1, 1, 0, [](Settings& s) { s.left_margin = 6676; }, builtin, false},  // modulo 65536
    {{"sc:2", "sx:3"}, 1, 1, 0, [](Settings& s) { s.scale_x = 3; s.scale_y = 2; }, builtin, false},
    {{"sx:3", "sc:2"}, 1, 1, 0, [](Settings& s) { s.scale_x = 2; s.scale_y = 2; }, builtin, false},
    {{"SY:4"}, 0, 1, 0, [](Settings& s) { s.scale_y = 4; }, builtin, false},
    {{"sx:"}, 0, 1, 0, [](Settings& s) { s.scale_x = 0; }, builtin, false},
    {{"sc:-2"}, 0, 1, 0, [](Settings& s) { s.scale_x = -2; s.scale_y = -2; }, builtin, false},
    // The text encoding, from every source; "utf-8" is no keyword.
    {{"UTF8"}, 1, 1, 0, [](Settings& s) { s.utf8_text = 1; }, builtin, false},
    {{"utf8"}, 0, 1, 0, [](Settings& s) { s.utf8_text = 1; }, builtin, false},
    {{"Utf8x"}, 0, 1, 0, [](Settings& s) { s.utf8_text = 1; }, builtin, false},
    {{"utf8", "CP437"}, 0, 1, 0, nothing, builtin, false},
    {{"cp437", "utf8"}, 1, 1, 0, [](Settings& s) { s.utf8_text = 1; }, builtin, false},
    {{"utf-8"}, 1, 0, 10, nothing, builtin, false},
    {{"cp850"}, 0, 0, 10, nothing, builtin, false},
    // A failing switch changes nothing and the first error stays.
    {{"xyz", "f12"}, 1, 1, 10, [](Settings& s) { s.font_number = 12; }, builtin, true},
};

TEST(SwitchTest, KeywordsAndArguments)
{
    for (const SwitchCase& c : switch_cases) {
        std::string label;
        for (const char* text : c.texts) label += std::string("[") + text + "]";
        SCOPED_TRACE(label + " from_user " + std::to_string(c.from_user));
        const auto run = run_with_fonts();
        Settings expected = run->settings;
        c.expect(expected);

        int16_t result = -1;
        for (const char* text : c.texts) result = run->switches.parse_switch(text, c.from_user);
        const std::string out = run->messages();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(run->first_error, c.error);
        EXPECT_EQ(describe(run->settings), describe(expected));
        EXPECT_EQ(run->font.cell_width, c.cell_width);
        if (c.prints) EXPECT_NE(out, "");
        else EXPECT_EQ(out, "");
    }
}

TEST(SwitchKeywords, TableOrder)
{
    const std::vector<std::string> expected = {"hr", "2d", "sp", "sec", "nc", "pl:", "pi:",
                                                "q", "lm:", "fn:", "f", "sc:", "sx:", "sy:", "utf8", "cp437", "wrap", "nowrap"};
    ASSERT_EQ(switch_keyword_count, static_cast<int>(expected.size()));
    for (int i = 0; i < switch_keyword_count; ++i) EXPECT_EQ(switch_keywords[i], expected[static_cast<std::size_t>(i)]);
}

TEST(SettingsDefaults, PerVariant)
{
    // The DOS build counts its default font from 1.
    struct Case {
        Variant variant;
        const char* settings;
    };
    const Case cases[] = {
        {Variant::telk2, "hr=0 2d=0 sp=0 sec=0 dot=1 lines=1078 q=0 lm=0 fontno=0 file=TELK.FNT sx=1 sy=1 dir=. utf8=0"},
        {Variant::dos, "hr=0 2d=0 sp=0 sec=0 dot=1 lines=1078 q=0 lm=0 fontno=1 file=TELK.FNT sx=1 sy=1 dir=. utf8=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant == Variant::dos ? "dos" : "telk2");
        EXPECT_EQ(describe(default_settings(c.variant)), c.settings);
        const UnitRun run(c.variant);
        EXPECT_EQ(describe(run.settings), c.settings) << "a run starts with them";
    }
}

TEST(SwitchTest, LongFontFileNamesAreTakenWhole)
{
    const auto run = run_with_fonts();
    const std::string name = std::string(120, 'n') + ".fnt";
    run->write(name, blank_font_file({{10, 5}}));
    EXPECT_EQ(run->switches.parse_switch(("fn:0," + name).c_str(), 1), 1);
    EXPECT_EQ(run->settings.font_file, name);
    EXPECT_EQ(run->font.cell_width, 10);
    EXPECT_EQ(run->first_error, 0);

    const std::string other = std::string(80, 'o') + ".fnt";
    EXPECT_EQ(run->switches.parse_switch(("fn:" + other).c_str(), 1), 1);
    EXPECT_EQ(run->settings.font_file, other);
}

TEST(ParseDecimal, ReadsLikeAPlainDecimalConversion)
{
    struct Case {
        const char* text;
        int16_t value;
        bool digits;
        std::size_t used;  // bytes up to the first one not read
    };
    const Case cases[] = {
        {"42", 42, true, 2},          {"  \t\n\v\f\r7x", 7, true, 8}, {"+12,", 12, true, 3},
        {"-12", -12, true, 3},        {"-", 0, false, 1},             {"+ 1", 0, false, 1},
        {"", 0, false, 0},            {"abc", 0, false, 0},           {"65535", -1, true, 5},
        {"65536", 0, true, 5},        {"-32769", 32767, true, 6},     {"007", 7, true, 3},
        {"99999999999999999999", -1, true, 20},  // 10^20 - 1 is 65535 modulo 65536
    };
    for (const Case& c : cases) {
        bool digits = !c.digits;
        const char* end = nullptr;
        EXPECT_EQ(parse_decimal(c.text, &digits, &end), c.value) << "[" << c.text << "]";
        EXPECT_EQ(digits, c.digits) << "[" << c.text << "]";
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used) << "[" << c.text << "]";
    }
    EXPECT_EQ(parse_decimal("31"), 31) << "the optional outputs may be left out";
}

TEST(ScanNumberAndName, ReadsNumberCommaName)
{
    struct Case {
        const char* text;
        int read;
        int16_t number;    // afterwards; starts at 99
        const char* name;  // afterwards; starts as "old"
    };
    const Case cases[] = {
        {"3,pic.pcx", 2, 3, "pic.pcx"},
        {" -3, \tpic.pcx more", 2, -3, "pic.pcx"},
        {"3,pic.pcx\n", 2, 3, "pic.pcx"},
        {"70000,x", 2, 4464, "x"},
        {"3 ,pic.pcx", 1, 3, "old"},
        {"3,", 1, 3, "old"},
        {"3,   ", 1, 3, "old"},
        {"3", 1, 3, "old"},
        {",pic.pcx", 0, 99, "old"},
        {"x3,pic.pcx", 0, 99, "old"},
        {"", 0, 99, "old"},
    };
    UnitRun run;
    for (const Case& c : cases) {
        int16_t number = 99;
        char name[name_capacity] = "old";
        EXPECT_EQ(scan_number_and_name(c.text, number, name, run.console), c.read) << "[" << c.text << "]";
        EXPECT_EQ(number, c.number) << "[" << c.text << "]";
        EXPECT_STREQ(name, c.name) << "[" << c.text << "]";
    }
    EXPECT_EQ(run.messages(), "");
}

TEST(ScanNumberAndName, NameTooLongForAnyPathIsReportedAndNotRead)
{
    UnitRun run;
    const std::string name(name_capacity, 'n');
    int16_t number = 99;
    char buffer[name_capacity] = "old";
    EXPECT_EQ(scan_number_and_name(("7, " + name + " rest").c_str(), number, buffer, run.console), 1);
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(run.messages(), "File name too long: " + name + "\n");
}

TEST(TrimLineEnd, RemovesTrailingControlCharactersOnly)
{
    struct Case {
        std::string line;
        std::string trimmed;
    };
    const Case cases[] = {
        {"abc\n", "abc"},
        {"abc\r\n", "abc"},
        {"abc \t\r\n", "abc "},
        {"abc  ", "abc  "},
        {"a\x01\x1f\x1a", "a"},
        {"\n\r\x01", ""},
        {"", ""},
        {"ab\x80", "ab\x80"},
        {"ab\xff\n", "ab\xff"},
        {"\xa0\x1f", "\xa0"},
        {"a\x7f\n", "a\x7f"},
        {"a\nb\n", "a\nb"},
        {"\tx", "\tx"},
    };
    for (const Case& c : cases) {
        char line[64];
        std::memcpy(line, c.line.c_str(), c.line.size() + 1);
        trim_line_end(line);
        EXPECT_EQ(std::string(line), c.trimmed) << testing::PrintToString(c.line);
    }
}

// The value of "PELDA" becomes the companion directory; the DOS build takes an empty
// value for the current directory.
TEST(CompanionDir, FollowsThePeldaValue)
{
    const std::string long_dir = "/" + std::string(100, 'd') + "/pelda";
    struct Case {
        Variant variant;
        const char* value;  // null: not set
        std::string dir;
    };
    const Case cases[] = {
        {Variant::telk2, nullptr, "."},
        {Variant::telk2, "", ""},
        {Variant::telk2, "/opt/pelda", "/opt/pelda"},
        {Variant::telk2, "C:\\PELDA", "C:\\PELDA"},
        {Variant::telk2, long_dir.c_str(), long_dir},
        {Variant::dos, "", "."},
        {Variant::dos, nullptr, "."},
        {Variant::dos, "/opt/pelda", "/opt/pelda"},
        {Variant::dos, " ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant == Variant::dos ? "dos " : "telk2 ") + (c.value ? c.value : "(unset)"));
        UnitRun run(c.variant);
        std::strcpy(run.settings.companion_dir, "previous");
        run.switches.init_companion_dir(c.value);
        EXPECT_EQ(std::string(run.settings.companion_dir), c.dir);
        EXPECT_EQ(run.messages(), "");
    }
}

TEST(CompanionDir, TooLongForAnyPathFallsBackToTheCurrentDirectory)
{
    for (Variant variant : {Variant::telk2, Variant::dos}) {
        SCOPED_TRACE(variant == Variant::dos ? "dos" : "telk2");
        UnitRun run(variant);
        run.switches.init_companion_dir(std::string(name_capacity, 'd').c_str());
        const std::string out = run.messages();
        EXPECT_STREQ(run.settings.companion_dir, ".");
        EXPECT_EQ(out.rfind("Directory name too long: ", 0), 0u) << out.substr(0, 40);
    }
}

// The DOS build's default font number 1 shows when "fn:" gives a comma but no readable
// number.
TEST(DosSettings, FontSwitchWithoutReadableNumberLoadsFontOne)
{
    // Two fixed fonts with blank glyphs: font 0 is 8 pixels wide, font 1 is 12.
    const Bytes two_fonts = blank_font_file({{8, 8}, {12, 8}});
    struct Case {
        const char* text;
        int16_t font_number;
        int cell_width;
    };
    const Case cases[] = {
        {"fn:,two.fnt", 1, 12},   // no number: the starting 1 stays
        {"fn:x,two.fnt", 1, 12},
        {"fn:0,two.fnt", 0, 8},   // a number given counts from 0 as in the other build
    };
    for (const Case& c : cases) {
        UnitRun run(Variant::dos);
        run.write("two.fnt", two_fonts);
        std::strcpy(run.settings.font_file, "two.fnt");
        EXPECT_EQ(run.switches.parse_switch(c.text, 1), 1) << c.text;
        EXPECT_EQ(run.settings.font_number, c.font_number) << c.text;
        EXPECT_EQ(run.font.cell_width, c.cell_width) << c.text;
        EXPECT_EQ(run.first_error, 0) << c.text;
    }
}

}  // namespace
