// Lines that wrap (/WRAP, "wrap" in telk.cnf, .wrap and .nowrap in a text): a line wider
// than the page goes on in the lines after it. Each case converts a text with wrapping
// and the lines it should become without, and the two fax files must be the same; the
// lines come from a plain greedy model of word wrapping or are written out by hand.

#include <gtest/gtest.h>

#include <functional>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Each line gets its newline, the last one too; no lines at all give an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The plain model: each line of `text` (words between single blanks) broken into lines of
// at most `room` pixels and `characters` characters, after the last word that fits, or
// inside a word wider than a line.
std::vector<std::string> model_lines(const std::string& text, const std::function<int(char)>& width, int room,
                                     int characters)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A newline at the very end of the text starts no further line, so "a\n" is one paragraph,
    // while "a\n\nb" is three, the middle one empty.
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        start = end + 1;
        std::string line;
        // Both limits hold at once and both are inclusive: at 16 pixels a character, 100
        // characters fill 1600 pixels, while at 4 pixels the limit of 200 characters is met at
        // 800.
        auto fits = [&](const std::string& s) {
            int pixels = 0;
            for (char c : s) pixels += width(c);
            return pixels <= room && static_cast<int>(s.size()) <= characters;
        };
        std::size_t at = 0;
        bool drew = false;
        // The test is <= so that an empty paragraph still makes one pass, with an empty word.
        // After the last word at is one past the size, which ends the loop.
        while (at <= paragraph.size()) {
            const std::size_t blank = std::min(paragraph.find(' ', at), paragraph.size());
            std::string word = paragraph.substr(at, blank - at);
            at = blank + 1;
            if (!line.empty() && fits(line + " " + word)) {
                line += " " + word;
                continue;
            }
            // The word does not fit behind the line, so the line is finished and the blank between
            // the two is dropped.
            if (!line.empty()) {
                lines.push_back(line);
                drew = true;
            }
            line.clear();
            // Cuts full lines off a word wider than a line. With room for 100 characters, "ab",
            // 250 y's and "cd" become "ab", two lines of 100 y's, and the last 50 y's with " cd"
            // behind them. A single character must fit the room, or cut would reach 0 and the word
            // would never get shorter.
            while (!fits(word)) {
                std::size_t cut = word.size();
                while (!fits(word.substr(0, cut))) --cut;
                lines.push_back(word.substr(0, cut));
                drew = true;
                word = word.substr(cut);
            }
            // What is left of the word opens the next line, so that later words can still join it.
            line = word;
        }
        // An empty paragraph gives one empty line. A paragraph whose final blank falls just past a
        // full line gives no extra one: 100 x's and a blank leave line empty here, but drew is
        // already set.
        if (!line.empty() || !drew) lines.push_back(line);
    }
    return lines;
}

// Words of every length from 1 to 12 letters, `count` characters in all.
std::string words(std::size_t count, int seed = 0)
{
    // With seed 0 the text begins "a bc cde defg": word n has n % 12 + 1 letters and starts n
    // letters into the alphabet. Another seed starts at another word length and so moves the
    // breaks. The count is exact even if it cuts the last word or ends on a blank, as words(9)
    // does with "a bc cde ".
    std::string text;
    for (int n = seed; text.size() < count; ++n) {
        if (!text.empty()) text += ' ';
        for (int k = 0; k <= n % 12 && text.size() < count; ++k) text += static_cast<char>('a' + (n + k) % 26);
    }
    return text;
}

// A block font of `width` x `height` cells, with a one-row underline in its last row.
FontSpec blocks(int width, int height)
{
    // Every character but the blank is the same bar, four rows high and as wide as the cell, so
    // the fax shows where words and blanks fall on the line.
    FontSpec font = fixed_font(width, height, 32, 255, [](int c, int, int y) { return c != ' ' && y < 4; });
    font.underline_row = static_cast<int8_t>(height - 3);
    font.underline_rows = 1;
    return font;
}

// A proportional font of 8-pixel cells: i 2 pixels wide, m 8, the blank 3, the rest 5.
int proportional_width(char c)
{
    return c == 'i' ? 2 : c == 'm' ? 8 : c == ' ' ? 3 : 5;
}

// The glyphs and the width table both come from proportional_width, which the model also measures
// with, so font and model agree on where a line is full. The table holds one width for each code
// from 32 to 126, in that order.
FontSpec proportional()
{
    FontSpec font = fixed_font(8, 8, 32, 126, [](int c, int x, int) { return c != ' ' && x < proportional_width(static_cast<char>(c)); });
    font.kind = 'P';
    for (int c = 32; c <= 126; ++c) font.widths.push_back(static_cast<uint8_t>(proportional_width(static_cast<char>(c))));
    return font;
}

// The plain run is the expectation: its text already has the breaks that the wrapped run has to
// find.
struct Pair {
    RunResult wrapped, plain;
    Bytes wrapped_fax, plain_fax;
    std::size_t pages = 0;  // of the wrapped fax, decoded
};

// Converts `input` with `wrap_switches` and `lines` (the expected lines) without, both with
// `switches` and the font file `fonts`.
Pair convert_both(const std::string& input, const std::vector<std::string>& lines, const std::vector<std::string>& switches,
                  const Bytes& fonts, const std::vector<std::string>& wrap_switches = {"/WRAP"},
                  const std::vector<std::pair<std::string, std::string>>& files = {})
{
    TempDir dir;
    write_file(dir / "wrap.txt", text(input));
    write_file(dir / "lines.txt", text(joined(lines)));
    if (!fonts.empty()) write_file(dir / "f.fnt", fonts);
    std::vector<std::string> args = switches;
    args.insert(args.begin(), "/Q");
    // Empty fonts leave out the switch, and both runs draw with the built-in font.
    if (!fonts.empty()) args.push_back("/FN:0,f.fnt");
    Pair pair;
    std::vector<std::string> plain_args = args;
    plain_args.insert(plain_args.end(), {"lines.txt", "plain.fax"});
    pair.plain = telk2(dir.path(), plain_args);
    pair.plain_fax = read_file(dir / "plain.fax");
    // Written only after the plain run, because a telk.cnf among these files would switch wrapping
    // on for that run as well.
    for (const auto& [name, content] : files) write_file(dir / name, text(content));
    args.insert(args.end(), wrap_switches.begin(), wrap_switches.end());
    args.insert(args.end(), {"wrap.txt", "wrapped.fax"});
    pair.wrapped = telk2(dir.path(), args);
    pair.wrapped_fax = read_file(dir / "wrapped.fax");
    pair.pages = decode_fax_file(dir / "wrapped.fax").pages.size();
    return pair;
}

TEST(WrappedLines, BreakAfterTheLastWordThatFitsAsTheModelDoes)
{
    const Bytes fixed16 = font_file({blocks(16, 16)});
    const Bytes fixed8 = font_file({blocks(8, 8)});
    const Bytes fixed4 = font_file({blocks(4, 8)});
    const Bytes narrow = font_file({proportional()});
    // A width function for fixed fonts, the same for every character.
    auto every = [](int w) { return [w](char) { return w; }; };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> switches;
        const Bytes* fonts;  // null: the built-in font
        std::function<int(char)> width;
        int room;
        int characters;
    };
    const Bytes none;
    // The room and character width follow from the switches: /LM:8 takes 8 x 16 = 128 pixels off
    // the line and leaves 92 characters, and /SX:2 doubles 16 pixels to 32, which leaves 50.
    const Case cases[] = {
        {"a line of exactly the width", std::string(100, 'x'), {}, &fixed16, every(16), 1600, 200},
        {"a word one character wider than a line", std::string(101, 'x'), {}, &fixed16, every(16), 1600, 200},
        {"a word of three lines", "ab " + std::string(250, 'y') + " cd", {}, &fixed16, every(16), 1600, 200},
        {"a paragraph of 315 characters, past a read of 254", words(315), {}, &none, every(16), 1600, 200},
        {"a paragraph of 2000 characters", words(2000, 5), {}, &none, every(16), 1600, 200},
        {"paragraphs and empty lines", words(150) + "\n\n" + words(120, 3) + "\n", {}, &none, every(16), 1600, 200},
        {"a proportional font", words(1200, 7) + " mmmm iiiiiiii mimi", {}, &narrow,
         proportional_width, 1600, 200},
        {"the left margin", words(400), {"/LM:8"}, &fixed16, every(16), 1600 - 128, 200},
        {"the horizontal scale", words(400), {"/SX:2"}, &fixed16, every(32), 1600, 200},
        {"200 characters of 8 pixels", words(700, 2), {}, &fixed8, every(8), 1600, 200},
        {"200 characters before 1600 pixels", words(700, 4), {}, &fixed4, every(4), 1600, 200},
        {"fine resolution", words(500, 1), {"/HR"}, &fixed16, every(16), 1600, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = model_lines(c.text, c.width, c.room, c.characters);
        // Makes sure that the model really broke the long texts; with a single line the comparison
        // below would say nothing about wrapping.
        ASSERT_GT(lines.size(), c.text.size() > 100 ? 1u : 0u);
        const Pair pair = convert_both(c.text, lines, c.switches, *c.fonts);
        EXPECT_EQ(pair.plain.status, 0) << pair.plain.err;
        EXPECT_EQ(pair.wrapped.status, 0) << pair.wrapped.err;
        EXPECT_EQ(pair.wrapped.err, "");
        EXPECT_TRUE(pair.wrapped_fax == pair.plain_fax) << joined(lines);
    }
}

// These lines are written out by hand, because the model knows only words between single blanks
// and gives tabs, escapes and UTF-8 no special treatment.
TEST(WrappedLines, TabsUnderliningBlanksAndUtf8FollowTheWrappedLine)
{
    const Bytes fixed16 = font_file({blocks(16, 16)});
    const Bytes fixed10 = font_file({blocks(10, 10)});
    const std::string eight = "abcdefgh";
    // Seventeen words of 8 letters and 16 blanks are 152 characters, 1520 pixels in the 10-pixel
    // font. One more word with its blank would make 1610, so the break comes exactly between the
    // two strings.
    std::string seventeen = eight, three = eight + " " + eight + " " + eight;
    for (int i = 1; i < 17; ++i) seventeen += " " + eight;
    // 101 a-umlauts in UTF-8: 202 bytes, 101 characters.
    std::string umlauts;
    for (int i = 0; i < 101; ++i) umlauts += "\xC3\xA4";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        std::vector<std::string> switches;
        const Bytes* fonts;
    };
    // In the 16-pixel font a line holds 100 characters. 97 x's and " ab" fill it, so the tab is
    // where it breaks. With 98 x's and " a" it is full too, and the b after the escape sends the
    // break back to the blank before the a. An indent of 4 leaves room for 96 x's. The umlauts are
    // split at byte 200, after 100 characters of two bytes.
    const Case cases[] = {
        {"a tab that does not fit is the break", std::string(97, 'x') + " ab\tcd", {std::string(97, 'x') + " ab", "cd"}, {},
         &fixed16},
        {"a tab stops every 8 characters of its own line", std::string(99, 'x') + " a\tb", {std::string(99, 'x'), "a\tb"}, {},
         &fixed16},
        {"the blanks at a break are dropped", std::string(98, 'x') + "   yy  zz", {std::string(98, 'x'), "yy  zz"}, {},
         &fixed16},
        {"indentation of the first line stays", "    " + std::string(100, 'x'), {"    " + std::string(96, 'x'), "xxxx"},
         {}, &fixed16},
        {"underlining goes on across the break", "\x1bU" + seventeen + " " + three + "\x1bu",
         {"\x1bU" + seventeen, three + "\x1bu"}, {}, &fixed10},
        {"an escape's blank is no place to break", std::string(98, 'x') + " a\x1b b",
         {std::string(98, 'x'), "a\x1b b"}, {}, &fixed16},
        {"UTF-8 characters count as one", umlauts, {umlauts.substr(0, 200), umlauts.substr(200)}, {"/UTF8"}, &fixed16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pair pair = convert_both(c.text, c.lines, c.switches, *c.fonts);
        EXPECT_EQ(pair.plain.status, 0) << pair.plain.err;
        EXPECT_EQ(pair.wrapped.status, 0) << pair.wrapped.err;
        EXPECT_TRUE(pair.wrapped_fax == pair.plain_fax) << joined(c.lines);
    }
}

TEST(WrappedLines, PagesFillThroughWrappedLines)
{
    // Four lines a page (/PL:3 is 56 scan lines; the fifth line would start at 8 + 4 x 16
    // = 72): the wrapped lines break pages as lines of the file would.
    const std::string paragraph = words(1500, 9);
    const auto lines = model_lines(paragraph, [](char) { return 16; }, 1600, 200);
    // More than ten lines need at least three pages, so page breaks do fall between wrapped lines.
    ASSERT_GT(lines.size(), 10u);
    const Pair pair = convert_both(paragraph, lines, {"/PL:3"}, {});
    EXPECT_EQ(pair.wrapped.status, 0);
    EXPECT_TRUE(pair.wrapped_fax == pair.plain_fax);
    // Rounds up to whole pages of four lines: 11 lines give (11 + 3) / 4 = 3.
    EXPECT_EQ(pair.pages, (lines.size() + 3) / 4);
}

TEST(WrappedLines, SwitchedOnAndOffFromEveryPlace)
{
    // One character more than the 100 that fit at 16 pixels, so the line either wraps into two or
    // is cut with status 2.
    const std::string long_line = std::string(101, 'x');
    const std::string wrapped = joined({std::string(100, 'x'), "x"});
    struct Case {
        const char* what;
        std::string text;
        std::string lines;  // without wrapping
        std::vector<std::string> wrap_switches;
        std::vector<std::pair<std::string, std::string>> files;
        int status;  // 2 when a line is cut
    };
    // Where wrapping is off, the expected lines hold the long line unbroken, and both runs cut it
    // alike. The .wrap and .nowrap lines themselves draw nothing, so they do not appear among the
    // expected lines.
    const Case cases[] = {
        {"off by default", long_line + "\n", long_line + "\n", {}, {}, 2},
        {"/WRAP on the command line", long_line + "\n", wrapped, {"/WRAP"}, {}, 0},
        {"/wrap in any case", long_line + "\n", wrapped, {"/wrap"}, {}, 0},
        {"wrap in telk.cnf", long_line + "\n", wrapped, {}, {{"telk.cnf", "wrap\n"}}, 0},
        {"/NOWRAP after /WRAP", long_line + "\n", long_line + "\n", {"/WRAP", "/NOWRAP"}, {}, 2},
        {".wrap and .nowrap in the text", ".wrap\n" + long_line + "\n.nowrap\n" + long_line + "\n",
         wrapped + long_line + "\n", {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Every text in lines has to end in a newline. Without one, find returns npos, end + 1
        // wraps round to 0 and the loop starts over.
        while (start < c.lines.size()) {
            const std::size_t end = c.lines.find('\n', start);
            lines.push_back(c.lines.substr(start, end - start));
            start = end + 1;
        }
        // The wrap switches are passed even when empty, since the default of convert_both would
        // add /WRAP.
        const Pair pair = convert_both(c.text, lines, {}, font_file({blocks(16, 16)}), c.wrap_switches, c.files);
        EXPECT_EQ(pair.wrapped.status, c.status) << pair.wrapped.err;
        EXPECT_TRUE(pair.wrapped_fax == pair.plain_fax);
    }
}

}  // namespace
