#include "compose/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp437.h"

namespace telk {
namespace {

std::string decoded(const std::string& line, long* unmapped_out = nullptr)
{
    std::string codes(line.size() + 1, '\xEE');
    long unmapped = 0;
    const std::size_t length = decode_utf8_line(line.c_str(), codes.data(), unmapped);
    EXPECT_EQ(codes[length], '\0');
    if (unmapped_out != nullptr) *unmapped_out = unmapped;
    return codes.substr(0, length);
}

TEST(Utf8Text, LinesBecomeCodePage437Codes)
{
    struct Case {
        std::string line;
        std::string codes;
        long unmapped;
    } const cases[] = {
        {"plain text", "plain text", 0},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\x81\xE1" "e", 0},
        {"\xE2\x80\x93 \xE2\x80\x94 \xE2\x88\x92", "- - -", 0},                  // en, em dash, minus
        {"\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98it\xE2\x80\x99s\xE2\x80\x99", "\"quoted\" 'it's'", 0},
        {"\xE2\x80\x9E" "unten\xE2\x80\x9C", "\"unten\"", 0},
        {"wait\xE2\x80\xA6", "wait...", 0},
        {"10\xC2\xA0\xE2\x82\xAC", "10 EUR", 0},                                  // no-break space, euro
        {"\xEF\xBB\xBFstart", "start", 0},                                         // byte order mark
        {"\xC2\xB0 \xC2\xB1 \xC2\xBD \xCE\xB1 \xE2\x94\x80 \xE2\x96\x88", "\xF8 \xF1 \xAB \xE0 \xC4 \xDB", 0},
        {"\xC2\xA3\xC2\xA5\xC3\x87\xC3\xBF", "\x9C\x9D\x80\x98", 0},
        // Controls stay, and nothing becomes one: the smiley of code 1 is not in reach.
        {"a\tb\x1B" "Uc\x0C" "d", "a\tb\x1B" "Uc\x0C" "d", 0},
        {"\xE2\x98\xBA \xE2\x86\x90", "? ?", 2},
        // Outside the code page.
        {"\xC4\x80 \xE4\xB8\xAD \xF0\x9F\x98\x80", "? ? ?", 3},
        // Bytes that begin no valid sequence stand for themselves.
        {"Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e", 0},
        {"\xC3", "\xC3", 0},
        {"\xE2\x80" "x", "\xE2\x80" "x", 0},
        {"\xED\xA0\x80", "\xED\xA0\x80", 0},
        {"\xC0\xAF", "\xC0\xAF", 0},
        {"\x80\xC3\xBC", "\x80\x81", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        long unmapped = 0;
        EXPECT_EQ(decoded(c.line, &unmapped), c.codes) << testing::PrintToString(c.line);
        EXPECT_EQ(unmapped, c.unmapped) << testing::PrintToString(c.line);
    }
}

// The decoder writes into a buffer the size of the line: no stand-in may be longer than
// the UTF-8 form of the character it stands for.
TEST(Utf8Text, StandInsAreNoLongerThanTheirCharacters)
{
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        const auto stand_in = cp437_stand_in(c);
        if (!stand_in) continue;
        const std::size_t encoded = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        EXPECT_LE(stand_in->size(), encoded) << std::hex << uint32_t(c);
    }
}

}  // namespace
}  // namespace telk
