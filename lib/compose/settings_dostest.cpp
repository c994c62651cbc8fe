// Where the DOS build's settings differ: the font number starts at 1, and an empty
// "PELDA" means the current directory.

#include "settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "converter_state.h"
#include "driver.h"
#include "fixtures.h"
#include "font.h"
#include "font_header.h"

namespace {

// A font file of two fixed fonts with blank glyphs for the characters 32 to 126: font 0
// is 8 pixels wide, font 1 is 12.
Bytes two_font_file()
{
    const auto blank = [](int, int, int) { return false; };
    return font_file({fixed_font(8, 8, 32, 126, blank), fixed_font(12, 8, 32, 126, blank)});
}

TEST(DosSettings, FontNumberStartsAtOne)
{
    reset_converter();
    EXPECT_EQ(settings.font_number, 1);
    EXPECT_STREQ(settings.font_file, "TELK.FNT");
}

TEST(DosSettings, FontSwitchWithoutReadableNumberLoadsFontOne)
{
    TempDir dir;
    write_file(dir / "two.fnt", two_font_file());
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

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
        reset_converter();
        std::strcpy(settings.font_file, "two.fnt");
        EXPECT_EQ(parse_switch(c.text, 1), 1) << c.text;
        EXPECT_EQ(settings.font_number, c.font_number) << c.text;
        EXPECT_EQ(font.cell_width, c.cell_width) << c.text;
        EXPECT_EQ(first_error, 0) << c.text;
    }
    ASSERT_EQ(chdir(previous), 0);
    reset_converter();
}

TEST(DosSettings, EmptyPeldaIsTheCurrentDirectory)
{
    const char* saved = std::getenv("PELDA");
    const std::string saved_value = saved != nullptr ? saved : "";
    struct Case {
        const char* value;
        const char* dir;
    };
    const Case cases[] = {{"", "."}, {nullptr, "."}, {"/opt/pelda", "/opt/pelda"}, {" ", " "}};
    for (const Case& c : cases) {
        if (c.value != nullptr) setenv("PELDA", c.value, 1);
        else unsetenv("PELDA");
        std::strcpy(settings.companion_dir, "previous");
        init_companion_dir();
        EXPECT_STREQ(settings.companion_dir, c.dir) << (c.value != nullptr ? c.value : "(unset)");
    }
    if (saved != nullptr) setenv("PELDA", saved_value.c_str(), 1);
    else unsetenv("PELDA");
    reset_converter();
}

}  // namespace
