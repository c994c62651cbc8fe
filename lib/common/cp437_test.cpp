/*
 * Checks the code page table and the two lookups built beside it. The table is compared with the C
 * library's converter above 127 and with ASCII below it, then sent through the reverse lookup and
 * back. Tables of single cases cover the look-alikes, the characters without a code and the
 * replacement texts.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace telk {
namespace {

// The upper half checked against the C library's own IBM437 converter, an independent
// source of the code page.
TEST(Cp437, UpperHalfMatchesTheCLibrarysCodePage) {
    // Naming the byte order keeps a byte order mark out of the output and lets the bytes be put
    // together the same way on every host.
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "the C library has no IBM437 converter";
    for (int code = 128; code <= 255; ++code) {
        char in[1] = {static_cast<char>(code)};
        unsigned char out[4] = {};
        // iconv moves these pointers and lowers the counts, so each code starts with fresh ones.
        char* in_p = in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 1, out_left = 4;
        ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << code;
        // Lowest byte first: code 0x81 gives FC 00 00 00, which is U+00FC. The top byte is widened
        // before its shift so that it cannot overflow an int.
        const char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
        EXPECT_EQ(cp437_to_unicode[code], expected) << "code " << code;
    }
    iconv_close(cd);
}

TEST(Cp437, LowerHalfIsAsciiWithGraphicControls) {
    // Stops at 126, because code 127 draws the house and not the ASCII control.
    for (int code = 32; code < 127; ++code) EXPECT_EQ(cp437_to_unicode[code], char32_t(code));
    EXPECT_EQ(cp437_to_unicode[0], U'\0');
    EXPECT_EQ(cp437_to_unicode[1], U'\u263A');   // white smiling face
    EXPECT_EQ(cp437_to_unicode[9], U'\u25CB');   // white circle
    EXPECT_EQ(cp437_to_unicode[27], U'\u2190');  // leftwards arrow
    EXPECT_EQ(cp437_to_unicode[31], U'\u25BC');
    EXPECT_EQ(cp437_to_unicode[127], U'\u2302');  // house
}

// Starts at 32 because the reverse lookup gives no code for the graphic forms of the controls.
// Code 127 comes back through U+2302, although U+007F leads to it as well.
TEST(Cp437, EveryCodeFrom32IsFoundAgainFromItsCharacter) {
    for (int code = 32; code <= 255; ++code) {
        const auto found = cp437_from_unicode(cp437_to_unicode[code]);
        ASSERT_TRUE(found.has_value()) << "code " << code;
        EXPECT_EQ(*found, code);
    }
}

TEST(Cp437, LookupCases) {
    struct Case {
        char32_t unicode;
        std::optional<uint8_t> code;
    } const cases[] = {
        {U'A', 'A'},         {U' ', 32},          {U'~', 126},         {0x7F, 127},
        {U'\u00FC', 0x81},   {U'\u00DF', 0xE1},   {U'\u03B2', 0xE1},   {U'\u00B5', 0xE6},
        {U'\u03BC', 0xE6},   {U'\u2588', 0xDB},   {U'\u00A0', 0xFF},   {U'\u20A7', 0x9E},
        // Controls and the graphic forms of codes below 32 are never produced.
        {U'\t', {}},         {U'\f', {}},         {0x1B, {}},          {U'\0', {}},
        {U'\u263A', {}},     {U'\u2190', {}},     {U'\u25CB', {}},
        // Outside the code page.
        {U'\u0100', {}},     {U'\u20AC', {}},     {U'\u2013', {}},     {U'\u4E2D', {}},
        {U'\U0001F600', {}}, {0x10FFFF, {}},      {0xFFFFFFFF, {}},    {0x80, {}},
    };
    // The largest value, 0xFFFFFFFF, sorts after every entry, so it tests the search running off
    // the end of the table.
    for (const Case& c : cases)
        EXPECT_EQ(cp437_from_unicode(c.unicode), c.code) << std::hex << uint32_t(c.unicode);
}

TEST(Cp437, StandIns) {
    struct Case {
        char32_t unicode;
        std::optional<std::string_view> text;
    } const cases[] = {
        {U'\u2013', "-"},   {U'\u2014', "-"},  {U'\u2212', "-"},   {U'\u2018', "'"},
        {U'\u2019', "'"},   {U'\u201C', "\""}, {U'\u201D', "\""},  {U'\u201E', "\""},
        {U'\u2026', "..."}, {U'\u00A0', " "},  {U'\u202F', " "},   {U'\u20AC', "EUR"},
        {U'\uFEFF', ""},    {U'A', {}},        {U'\u00FC', {}},    {U'\u4E2D', {}},
        {0, {}},            {0xFFFFFFFF, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_stand_in(c.unicode), c.text) << std::hex << uint32_t(c.unicode);
}

TEST(Cp437, StandInsAreAscii) {
    // Tries every value of the first three Unicode planes, so a new entry there is covered without
    // being listed here.
    for (char32_t c = 0; c < 0x30000; ++c) {
        const auto text = cp437_stand_in(c);
        if (!text) continue;
        for (char ch : *text) EXPECT_TRUE(ch >= 32 && ch <= 126) << std::hex << uint32_t(c);
    }
}

}  // namespace
}  // namespace telk
