/*
 * Checks the strict UTF-8 functions with tables of byte strings and expected results. One table
 * decodes a single character, one asks how many bytes a cut sequence lacks, and one feeds a survey
 * piece by piece. Failures print the bytes of the case, so a new case needs only a new row.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace telk {
namespace {

const uint8_t* bytes_of(const std::string& s)
{
    // Points into `s` without copying, so the string must outlive the use of the pointer.
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(Utf8, DecodesOneCharacter)
{
    // Valid rows sit at the edges of each length, such as 0x7FF and 0x800. C3 BC decodes as 3 << 6
    // | 0x3C = 0xFC. The null byte is built by count, as a "\0" literal would make an empty
    // string, and "\xC3" "A" is split because A would otherwise join the hex escape.
    struct Case {
        std::string bytes;
        char32_t value;
        int length;
    } const cases[] = {
        {"A", U'A', 1},
        {std::string(1, '\0'), 0, 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xC3\xBC", U'\u00FC', 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE2\x80\x93", U'\u2013', 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC3\xBCxyz", U'\u00FC', 2},  // only the first character
        // Invalid: stray continuation, overlong forms, surrogates, beyond U+10FFFF, cut short.
        {"\x80", 0, 0},
        {"\xBF", 0, 0},
        {"\xC0\x80", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xE0\x9F\xBF", 0, 0},
        {"\xED\xA0\x80", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xC3", 0, 0},
        {"\xC3" "A", 0, 0},
        {"\xE2\x80", 0, 0},
        {"\xE2\x80" "A", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
    };
    for (const Case& c : cases) {
        const Utf8Char got = decode_utf8(bytes_of(c.bytes), c.bytes.size());
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
        // The value means nothing when the length is 0, so it is compared for valid rows only.
        if (c.length > 0) {
            EXPECT_EQ(got.value, c.value) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(Utf8, BytesMissingAtTheEnd)
{
    // After "ab", E2 begins three bytes and has one, so 2 are missing. E0 80 gives 0, as no valid
    // sequence starts that way, and a complete four-byte character gives 0 because its last three
    // bytes are all continuations.
    struct Case {
        std::string bytes;
        int missing;
    } const cases[] = {
        {"", 0},           {"abc", 0},           {"ab\xC3", 1},        {"ab\xE2", 2},
        {"ab\xE2\x80", 1}, {"a\xF0", 3},         {"a\xF0\x9F", 2},     {"\xF0\x9F\x98", 1},
        {"\xC3\xBC", 0},   {"a\xE2\x80\x93", 0}, {"a\x80", 0},         {"a\x80\x80\x80", 0},
        {"a\xC0", 0},      {"a\xE0\x80", 0},     {"a\xED\xA0", 0},     {"a\xF5", 0},
        {"a\xF4\x90", 0},  {"\xE2" "a", 0},      {"\xF0\x9F\x98\x80", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_bytes_missing(bytes_of(c.bytes), c.bytes.size()), c.missing)
            << testing::PrintToString(c.bytes);
}

TEST(Utf8, SurveyAcrossBuffers)
{
    // Plain ASCII is false because no character took more than one byte. A stream ending in E2 80
    // is false because one continuation byte is still pending.
    struct Case {
        std::vector<std::string> pieces;
        bool utf8;
    } const cases[] = {
        {{"plain ASCII\n"}, false},
        {{"Gr\xC3\xBC\xC3\x9F" "e\n"}, true},
        {{"Gr\xC3", "\xBC\n"}, true},               // a character split between reads
        {{"\xE2\x80", "\x93"}, true},
        {{"Gr\xFC\xDF" "e\n"}, false},              // Latin-1
        {{"\xC3\xBC and \xFC"}, false},             // valid and invalid mixed
        {{"ends cut \xE2\x80"}, false},
        {{"\xE2\x80", "A"}, false},
        {{"\xED\xA0\x80"}, false},                  // a surrogate
        {{"\xC3\xBC\xC3"}, false},
        {{"\x81 box \xB3"}, false},                 // code page 437 bytes
        {{}, false},
    };
    // The survey carries its state from piece to piece and has no reset, so each case gets a new
    // one.
    for (const Case& c : cases) {
        Utf8Survey survey;
        for (const std::string& piece : c.pieces) survey.add(bytes_of(piece), piece.size());
        EXPECT_EQ(survey.looks_like_utf8(), c.utf8) << testing::PrintToString(c.pieces);
    }
}

}  // namespace
}  // namespace telk
