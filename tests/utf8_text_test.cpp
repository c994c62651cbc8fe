// Text files written in UTF-8: read as such after /UTF8 (telk.cnf utf8, the dot command
// .UTF8), drawn with the code page 437 glyphs of the font, and the warnings on standard
// error. A UTF-8 file read as UTF-8 must give the very fax file that the same text
// written in code page 437 gives read byte by byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

struct Outcome {
    RunResult run;
    Bytes fax;
};

using Files = std::vector<std::pair<std::string, std::string>>;

Outcome convert(const Files& files, const std::vector<std::string>& args, bool dos = false)
{
    TempDir dir;
    for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
    Outcome outcome{dos ? telk_dos(dir.path(), args) : telk2(dir.path(), args), {}};
    if (file_exists_at(dir / "out.fax")) outcome.fax = read_file(dir / "out.fax");
    return outcome;
}

// The same text in UTF-8 and in code page 437 bytes.
struct Text {
    std::string utf8;
    std::string cp437;
};

const Text letter = {
    "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 \xE2\x80\x9E" "Caf\xC3\xA9\xE2\x80\x9C \xE2\x80\x98" "dock\xE2\x80\x99\n"
    "Preis: 10\xC2\xA0\xE2\x82\xAC \xC2\xB1 5\xC2\xB0, \xC2\xBD Liter\xE2\x80\xA6\n"
    "\xC3\xBC\tTab nach einem Zeichen \xE2\x94\x80\xE2\x94\x80 \xE2\x96\x88\n"
    "\x1B" "U\xC3\xA4unterstrichen\x1Bu \xCE\xB1\xCE\xB2\xCE\xBC\n"
    "\xEF\xBB\xBF" "ohne Marke\n",
    "Gr\x81\xE1" "e aus K\x94ln - \"Caf\x82\" 'dock'\n"
    "Preis: 10 EUR \xF1 5\xF8, \xAB Liter...\n"
    "\x81\tTab nach einem Zeichen \xC4\xC4 \xDB\n"
    "\x1B" "U\x84unterstrichen\x1Bu \xE0\xE1\xE6\n"
    "ohne Marke\n",
};

TEST(Utf8Text, ReadsAsTheSameTextInCodePage437)
{
    const Outcome bytes = convert({{"in.txt", letter.cp437}}, {"in.txt", "out.fax"});
    ASSERT_EQ(bytes.run.status, 0) << bytes.run.err;
    ASSERT_FALSE(bytes.fax.empty());

    struct Case {
        const char* label;
        Files files;
        std::vector<std::string> args;
    } const cases[] = {
        {"/UTF8", {{"in.txt", letter.utf8}}, {"/UTF8", "in.txt", "out.fax"}},
        {"/utf8 after the name", {{"in.txt", letter.utf8}}, {"in.txt", "out.fax", "/utf8"}},
        {"telk.cnf", {{"in.txt", letter.utf8}, {"telk.cnf", "utf8\n"}}, {"in.txt", "out.fax"}},
        {"first line .UTF8", {{"in.txt", ".UTF8\n" + letter.utf8}}, {"in.txt", "out.fax"}},
        {"/CP437 after /UTF8 for a code page file", {{"in.txt", letter.cp437}}, {"/UTF8", "/CP437", "in.txt", "out.fax"}},
        {".CP437 ends it", {{"in.txt", ".utf8\n" + letter.utf8.substr(0, letter.utf8.find('\n') + 1) + ".cp437\n" +
                                         letter.cp437.substr(letter.cp437.find('\n') + 1)}},
         {"in.txt", "out.fax"}},
        {"included", {{"in.txt", ".INCLUDE:0,more.txt\n"}, {"more.txt", letter.utf8}}, {"/UTF8", "in.txt", "out.fax"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome decoded = convert(c.files, c.args);
        EXPECT_EQ(decoded.run.status, 0) << decoded.run.err;
        EXPECT_TRUE(decoded.fax == bytes.fax) << "the fax differs from the code page 437 text's";
        EXPECT_EQ(decoded.run.err, "");
    }

    // The DOS variant decodes alike.
    const Outcome dos_bytes = convert({{"in.txt", letter.cp437}}, {"in.txt", "out.fax"}, true);
    const Outcome dos_decoded = convert({{"in.txt", letter.utf8}}, {"/UTF8", "in.txt", "out.fax"}, true);
    EXPECT_EQ(dos_decoded.run.status, 0);
    EXPECT_TRUE(dos_decoded.fax == dos_bytes.fax);
}

// Tabs, the 200-character limit and the 1600-pixel cut count characters, not bytes; a
// character cut by the 254-byte read is joined to its line; bytes that are no UTF-8 are
// drawn as they stand.
TEST(Utf8Text, LimitsCountCharactersAndCutCharactersAreJoined)
{
    const std::string u = "\xC3\xBC";  // u with diaeresis, code 0x81
    auto times = [](int n, const std::string& s) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // Glyphs of 8 pixels, so that 200 characters fit 1600 pixels; the first row shows
    // each character's code in its bits.
    const Bytes narrow = font_file({fixed_font(8, 4, 32, 255, [](int c, int x, int y) {
        return y == 0 ? ((c >> (7 - x)) & 1) != 0 : y == 2;
    })});
    const std::string narrow_font(narrow.begin(), narrow.end());
    struct Case {
        const char* label;
        Text text;
        int status;
        bool narrow = false;
    } const cases[] = {
        // 210 bytes, 200 characters: not too long.
        {"200 characters", {std::string(190, 'i') + times(10, u) + "\n", std::string(190, 'i') + times(10, "\x81") + "\n"}, 0, true},
        {"201 characters", {std::string(191, 'i') + times(10, u) + "\n", std::string(191, 'i') + times(10, "\x81") + "\n"}, 2, true},
        // 100 characters of 16 pixels fit, the 101st is cut: 202 bytes.
        {"1600 pixels", {times(101, u) + "\n", times(101, "\x81") + "\n"}, 2},
        {"tab after one character", {u + "\t" + u + "\n", "\x81\t\x81\n"}, 0},
        // A read takes 254 characters, however many bytes they are: 253 and the
        // character after them, whose bytes it completes; the next line begins with "b",
        // not with the rest of the character. Only the first 200 characters of the long
        // line are drawn.
        {"character cut by the read", {std::string(253, 'a') + u + "bbb\n", std::string(253, 'a') + "\nbbb\n"}, 2},
        {"three-byte character as the 253rd", {std::string(252, 'a') + "\xE2\x94\x80" + "bbb\n", std::string(252, 'a') + "\xC4" + "bbb\n"}, 2},
        // 100 box-drawing characters, 300 bytes, exactly 1600 pixels: one line, not cut.
        {"100 three-byte characters in one read", {times(100, "\xE2\x94\x80") + "\n", times(100, "\xC4") + "\n"}, 0},
        {"254 two-byte characters in one read", {times(254, u) + "x\n", times(254, "\x81") + "x\n"}, 2},
        {"cut sequence that the next read does not complete",
         {std::string(253, 'a') + "\xC3" "bbb\n", std::string(253, 'a') + "\xC3" "bbb\n"}, 2},
        {"Latin-1 bytes", {"Gr\xFC\xDF" "e \xE9\n", "Gr\xFC\xDF" "e \xE9\n"}, 0},
        {"invalid sequences", {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x80\n", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x80\n"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"in.txt", "out.fax"};
        if (c.narrow) args.push_back("/F0");
        std::vector<std::string> utf8_args = args;
        utf8_args.push_back("/UTF8");
        const Outcome bytes = convert({{"in.txt", c.text.cp437}, {"TELK.FNT", narrow_font}}, args);
        const Outcome decoded = convert({{"in.txt", c.text.utf8}, {"TELK.FNT", narrow_font}}, utf8_args);
        EXPECT_EQ(bytes.run.status, c.status);
        EXPECT_EQ(decoded.run.status, c.status);
        EXPECT_EQ(decoded.run.out, bytes.run.out);
        ASSERT_FALSE(bytes.fax.empty());
        EXPECT_TRUE(decoded.fax == bytes.fax) << "the fax differs from the code page 437 text's";
    }
}

TEST(Utf8Text, WarningsOnStandardError)
{
    const std::string outside = "line one\nsmile \xE2\x98\xBA, \xE4\xB8\xAD and \xF0\x9F\x98\x80\nmore \xC4\x80\n";
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> switches;
        std::string err;
    } const cases[] = {
        {"characters outside the code page", outside, {"/UTF8"},
         "telk2: warning: in.txt:2: 4 characters without a code page 437 form drawn as \"?\", the first on this line\n"},
        {"one outside", "\xE2\x82\xBD\n", {"/UTF8"},
         "telk2: warning: in.txt:1: 1 character without a code page 437 form drawn as \"?\", the first on this line\n"},
        {"UTF-8 read as bytes", letter.utf8, {},
         "telk2: warning: in.txt: looks like UTF-8 but is drawn byte by byte as code page 437; /UTF8 (or a first line "
         ".UTF8) reads it as UTF-8\n"},
        {"UTF-8 outside the code page read as bytes", outside, {},
         "telk2: warning: in.txt: looks like UTF-8 but is drawn byte by byte as code page 437; /UTF8 (or a first line "
         ".UTF8) reads it as UTF-8\n"},
        {"code page 437 text", letter.cp437, {}, ""},
        {"code page 437 text under /UTF8", letter.cp437, {"/UTF8"}, ""},
        {"ASCII", "plain\n", {}, ""},
        {"UTF-8 with one invalid byte", letter.utf8 + "\xFF\n", {}, ""},
        {"UTF-8 cut at the end", "\xC3\xBC\xC3", {}, ""},
        {"UTF-8 read as UTF-8", letter.utf8, {"/UTF8"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.switches;
        args.insert(args.end(), {"in.txt", "out.fax"});
        const Outcome outcome = convert({{"in.txt", c.text}}, args);
        EXPECT_EQ(outcome.run.status, 0);
        EXPECT_EQ(outcome.run.err, c.err);
        // Standard output is what it always was.
        EXPECT_EQ(outcome.run.out, banner() + "Reading in.txt...\nTotal 1 page(s).\n");
    }

    // Read byte by byte, a UTF-8 file draws as it always did: as the same bytes under /CP437.
    const Outcome plain = convert({{"in.txt", letter.utf8}}, {"in.txt", "out.fax"});
    const Outcome explicit_bytes = convert({{"in.txt", letter.utf8}}, {"/UTF8", "/CP437", "in.txt", "out.fax"});
    EXPECT_TRUE(plain.fax == explicit_bytes.fax);

    // One warning for each file.
    const Outcome two = convert({{"a.txt", outside}, {"b.txt", ".INCLUDE:0,a.txt\n" + outside}},
                                {"/UTF8", "a.txt", "b.txt", "out.fax"});
    EXPECT_EQ(two.run.err,
              "telk2: warning: a.txt:2: 4 characters without a code page 437 form drawn as \"?\", the first on this line\n"
              "telk2: warning: a.txt:2: 4 characters without a code page 437 form drawn as \"?\", the first on this line\n"
              "telk2: warning: b.txt:3: 4 characters without a code page 437 form drawn as \"?\", the first on this line\n");
}

}  // namespace
