/*
 * Exercises tab expansion on its own and dot commands through a run's text input. Both go through
 * small helpers that copy the line into a writable buffer as large as one read, since the
 * functions under test take a mutable line. The dot command tests then look at what the run is
 * left with: settings, first error, input name and image offset. Calls within one test share a
 * run, so their order matters.
 */
#include "compose/text_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unit_run.h"

namespace {

using namespace telk;

std::string expanded(const std::string& line)
{
    char buffer[text_read_size] = {};
    // Copies at most 254 characters, so the last byte keeps its initial zero and the line is
    // always terminated.
    std::strncpy(buffer, line.c_str(), sizeof buffer - 1);
    expand_tabs(buffer);
    return buffer;
}

TEST(ExpandTabs, ReplacesEachTabBySpacesToTheNextMultipleOfEight)
{
    struct Case {
        std::string line;
        std::string result;
    };
    const Case cases[] = {
        {"\tX", "        X"},
        {"1234567\tX", "1234567 X"},
        {"a\tb", "a       b"},
        {"\t\t", std::string(16, ' ')},
        {"12345678\tX", "12345678        X"},
        {"\x1bU\tX", "\x1bU      X"},  // escape sequences take columns here
        {"no tabs", "no tabs"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.line), c.result) << c.line;
}

TEST(ExpandTabs, StopsOnceTheLineIsTooLongForAnyUse)
{
    // 254 tabs would be 2032 spaces; the expansion stops past 200 characters, which the
    // caller still sees as a line to cut.
    const std::string result = expanded(std::string(254, '\t'));
    // 25 tabs give 200 spaces, which still passes the loop's limit, so a 26th is expanded and the
    // result is 208 long.
    EXPECT_GT(result.size(), static_cast<std::size_t>(text_line_capacity));
    EXPECT_LT(result.size(), static_cast<std::size_t>(text_read_size));
    EXPECT_EQ(result.find_first_not_of(' '), std::string::npos);
}

// Carries out `line` as a dot command of the run's text input.
int16_t dot_command(UnitRun& run, const std::string& line)
{
    char buffer[text_read_size] = {};
    std::strncpy(buffer, line.c_str(), sizeof buffer - 1);
    return run.text.handle_dot_command(buffer);
}

class DotCommand : public testing::Test {
protected:
    int16_t handle(const std::string& line) { return dot_command(run, line); }

    UnitRun run;
    // Bound to a member of run, so it has to be declared after it.
    Settings& settings = run.settings;
};

TEST_F(DotCommand, SwitchesAreConsumedAndOtherLinesAreText)
{
    EXPECT_EQ(handle(".sc:2"), 1);
    EXPECT_EQ(settings.scale_x, 2);
    EXPECT_EQ(settings.scale_y, 2);
    EXPECT_EQ(handle(".HR"), 1);
    EXPECT_EQ(handle(".2d"), 1);
    EXPECT_EQ(settings.high_resolution, 0);
    EXPECT_EQ(settings.mr_coding, 0);
    EXPECT_EQ(run.first_error, 0);
    EXPECT_EQ(handle("plain text"), 0);
    // An unknown switch records an error and is still left to be drawn as text.
    EXPECT_EQ(handle(".xyz"), 0);
    EXPECT_EQ(run.first_error, ERR_UNKNOWN_SWITCH);
    EXPECT_EQ(handle(".INCLUDE:logo.pcx"), 0) << "without a comma it is no include";
}

TEST_F(DotCommand, NoDotCommandsWhenSwitchedOff)
{
    EXPECT_EQ(handle(".nc"), 1);
    // With dot commands off the line is turned away before the switch parser sees it.
    EXPECT_EQ(handle(".sc:3"), 0);
    EXPECT_EQ(settings.scale_x, 1);
    EXPECT_EQ(run.first_error, 0);
}

TEST_F(DotCommand, IncludeAndOverlaySetThePlaceAndTheName)
{
    struct Case {
        std::string line;
        int16_t left_margin;
        // Shows in the result only when the line's number cannot be read.
        int16_t previous_offset;
        int16_t offset;
        std::string name;
        int16_t error;
    };
    // Offsets are doubled: 0 first becomes the margin 4, then 8; 40000 wraps to -25536 and doubles
    // to 14464 in 16 bits.
    const Case cases[] = {
        {".INCLUDE:0,missing.txt", 4, 0, 8, "missing.txt", ERR_INPUT_NOT_FOUND},
        {".include:3,  missing.pcx trailing", 0, 0, 6, "missing.pcx", ERR_INPUT_NOT_FOUND},
        {".OVERLAY:-2,form.pcx", 0, 0, -4, "form.pcx", ERR_PCX_OPEN},
        {".Overlay:40000,form.pcx", 0, 0, static_cast<int16_t>(2 * static_cast<int16_t>(40000)), "form.pcx", ERR_PCX_OPEN},
        // An unreadable number keeps the previous place (and doubles it) and the name.
        {".INCLUDE:,other.txt", 0, 5, 10, "previous.txt", ERR_INPUT_NOT_FOUND},
        // An unreadable name keeps the previous name.
        {".INCLUDE:7,", 0, 0, 14, "previous.txt", ERR_INPUT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // A new run for each case, so no error, name or offset carries over.
        UnitRun fresh;
        fresh.settings.left_margin = c.left_margin;
        fresh.images.pcx_offset = c.previous_offset;
        std::strcpy(fresh.input_name, "previous.txt");
        EXPECT_EQ(dot_command(fresh, c.line), 1) << c.line;
        EXPECT_EQ(fresh.input_name, c.name) << c.line;
        EXPECT_EQ(fresh.first_error, c.error) << c.line;
        EXPECT_EQ(fresh.images.pcx_offset, c.offset) << c.line << ": no image was opened to move it";
    }
}

}  // namespace
