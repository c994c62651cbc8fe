#include "settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "converter_state.h"
#include "driver.h"
#include "fixtures.h"
#include "font.h"
#include "font_header.h"

namespace {

// Every field of the settings in one line, so that a failing case shows all of them.
std::string describe(const Settings& s)
{
    std::ostringstream out;
    out << "hr=" << s.high_resolution << " 2d=" << s.mr_coding << " sp=" << s.short_page
        << " sec=" << s.stop_on_error << " dot=" << s.dot_commands << " lines=" << s.page_lines
        << " q=" << s.quiet << " lm=" << s.left_margin << " fontno=" << s.font_number << " file=" << s.font_file
        << " sx=" << s.scale_x << " sy=" << s.scale_y << " dir=" << s.companion_dir;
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

// Runs each test in a directory of its own that holds two font files: "TELK.FNT" with
// fonts 0 (8 pixels wide) and 1 (12 pixels wide), and "a.fnt" with font 0 (6 wide). The
// cell width of the current font tells which of them a switch loaded; the built-in font
// is 16 wide.
class SwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(previous_dir_, sizeof previous_dir_), nullptr);
        write_file(dir_ / "TELK.FNT", blank_font_file({{8, 8}, {12, 10}}));
        write_file(dir_ / "a.fnt", blank_font_file({{6, 7}}));
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        reset_converter();
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(previous_dir_), 0);
        reset_converter();
    }

    TempDir dir_;

private:
    char previous_dir_[PATH_MAX];
};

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
    // A failing switch changes nothing and the first error stays.
    {{"xyz", "f12"}, 1, 1, 10, [](Settings& s) { s.font_number = 12; }, builtin, true},
};

TEST_F(SwitchTest, KeywordsAndArguments)
{
    for (const SwitchCase& c : switch_cases) {
        std::string label;
        for (const char* text : c.texts) label += std::string("[") + text + "]";
        SCOPED_TRACE(label + " from_user " + std::to_string(c.from_user));
        reset_converter();
        Settings expected = settings;
        c.expect(expected);

        testing::internal::CaptureStdout();
        int16_t result = -1;
        for (const char* text : c.texts) result = parse_switch(text, c.from_user);
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(first_error, c.error);
        EXPECT_EQ(describe(settings), describe(expected));
        EXPECT_EQ(font.cell_width, c.cell_width);
        if (c.prints) EXPECT_NE(out, "");
        else EXPECT_EQ(out, "");
    }
}

TEST(SwitchKeywords, TableOrder)
{
    const std::vector<std::string> expected = {"hr", "2d", "sp", "sec", "nc", "pl:", "pi:",
                                                "q", "lm:", "fn:", "f", "sc:", "sx:", "sy:"};
    ASSERT_EQ(switch_keyword_count, static_cast<int>(expected.size()));
    for (int i = 0; i < switch_keyword_count; ++i) EXPECT_EQ(switch_keywords[i], expected[static_cast<std::size_t>(i)]);
}

TEST(Settings, Defaults)
{
    reset_converter();
    EXPECT_EQ(describe(settings),
              "hr=0 2d=0 sp=0 sec=0 dot=1 lines=1078 q=0 lm=0 fontno=0 file=TELK.FNT sx=1 sy=1 dir=.");
}

TEST_F(SwitchTest, LongFontFileNamesAreTakenWhole)
{
    const std::string name = std::string(120, 'n') + ".fnt";
    write_file(dir_ / name, blank_font_file({{10, 5}}));
    EXPECT_EQ(parse_switch(("fn:0," + name).c_str(), 1), 1);
    EXPECT_EQ(settings.font_file, name);
    EXPECT_EQ(font.cell_width, 10);
    EXPECT_EQ(first_error, 0);

    const std::string other = std::string(80, 'o') + ".fnt";
    EXPECT_EQ(parse_switch(("fn:" + other).c_str(), 1), 1);
    EXPECT_EQ(settings.font_file, other);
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
    for (const Case& c : cases) {
        int16_t number = 99;
        char name[name_capacity] = "old";
        EXPECT_EQ(scan_number_and_name(c.text, number, name), c.read) << "[" << c.text << "]";
        EXPECT_EQ(number, c.number) << "[" << c.text << "]";
        EXPECT_STREQ(name, c.name) << "[" << c.text << "]";
    }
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

// Sets or (with null) unsets "PELDA" for one test and puts it back afterwards.
class PeldaTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* value = std::getenv("PELDA");
        had_value_ = value != nullptr;
        if (had_value_) saved_ = value;
        reset_converter();
    }

    void TearDown() override
    {
        if (had_value_) setenv("PELDA", saved_.c_str(), 1);
        else unsetenv("PELDA");
        reset_converter();
    }

    static void set_pelda(const char* value)
    {
        if (value != nullptr) setenv("PELDA", value, 1);
        else unsetenv("PELDA");
    }

private:
    bool had_value_ = false;
    std::string saved_;
};

TEST_F(PeldaTest, CompanionDirFollowsTheEnvironment)
{
    const std::string long_dir = "/" + std::string(100, 'd') + "/pelda";
    struct Case {
        const char* value;
        std::string dir;
    };
    const Case cases[] = {
        {nullptr, "."},
        {"", ""},
        {"/opt/pelda", "/opt/pelda"},
        {"C:\\PELDA", "C:\\PELDA"},
        {long_dir.c_str(), long_dir},
    };
    for (const Case& c : cases) {
        std::strcpy(settings.companion_dir, "previous");
        set_pelda(c.value);
        init_companion_dir();
        EXPECT_EQ(std::string(settings.companion_dir), c.dir) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(PeldaTest, CompanionDirTooLongForAnyPathFallsBackToTheCurrentDirectory)
{
    set_pelda(std::string(name_capacity, 'd').c_str());
    testing::internal::CaptureStdout();
    init_companion_dir();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(settings.companion_dir, ".");
    EXPECT_EQ(out.rfind("Directory name too long: ", 0), 0u) << out.substr(0, 40);
}

}  // namespace
