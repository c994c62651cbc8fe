// The fax writer and coder, which append whole codes and measure runs a byte at a time,
// against the model that puts every bit and looks at every pixel (tests/reference_coder.h):
// the same operations on both must leave the same bytes, the same counters, the same bit
// position and the same blocks written to the file, at every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "coder_pair.h"
#include "fax/t4_codes.h"
#include "fax/t4_coder.h"
#include "reference_coder.h"

using namespace telk;

namespace {

constexpr int codable_pixels = 1664;

ScanLine white_line()
{
    ScanLine line;
    line.fill(0xFF);
    return line;
}

void paint(ScanLine& line, int from, int to, bool black)
{
    for (int x = from; x < to; ++x) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        line[x >> 3] = static_cast<uint8_t>(black ? line[x >> 3] & ~bit : line[x >> 3] | bit);
    }
}

// Runs of random lengths (1 to 2 * mean) of alternating colour over the codable pixels,
// starting with either colour; pixels 1664 on stay white.
ScanLine random_line(std::mt19937& random, int mean)
{
    ScanLine line = white_line();
    std::uniform_int_distribution<int> length(1, 2 * mean);
    bool black = random() % 2 == 0;
    for (int x = 0; x < codable_pixels;) {
        const int end = std::min(codable_pixels, x + length(random));
        paint(line, x, end, black);
        black = !black;
        x = end;
    }
    return line;
}

// Pixels 1664 on have no room in the coded line: whatever they hold, the line codes as
// though they were white, also where the pixels before them end black.
TEST(FastCoder, PixelsPastTheCodableOnesAreCodedWhite)
{
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int value : {0x00, 0x0F, 0x80, 0xFE}) {
            for (uint8_t last_codable : {uint8_t{0xFF}, uint8_t{0xFE}, uint8_t{0x00}}) {
                ScanLine clean = white_line();
                clean[codable_pixels / 8 - 1] = last_codable;
                ScanLine dirty = clean;
                std::fill(dirty.begin() + codable_pixels / 8, dirty.end(), static_cast<uint8_t>(value));
                pair.run.coder.encode_scan_line(dirty);
                pair.model.encode_scan_line(clean);
                ASSERT_TRUE(pair.same()) << "mr " << mr << ", bytes " << value << " after " << int{last_codable};
            }
        }
        pair.expect_same_file();
    }
}

TEST(FastCoder, EveryByteValueAsAScanLine)
{
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int value = 0; value < 256; ++value) {
            ScanLine line = white_line();
            std::fill(line.begin(), line.begin() + codable_pixels / 8, static_cast<uint8_t>(value));
            pair.encode(line);
            ASSERT_TRUE(pair.same()) << "mr " << mr << ", every codable byte " << value;
            for (int at : {0, 1, 7, 8, 63, 64, 100, 207}) {
                ScanLine single = white_line();
                single[at] = static_cast<uint8_t>(value);
                pair.encode(single);
                ASSERT_TRUE(pair.same()) << "mr " << mr << ", byte " << value << " at " << at;
            }
        }
        pair.expect_same_file();
    }
}

TEST(FastCoder, EveryCodeOfBothTablesIsTheT4Row)
{
    // The model writes each code from its own copy of the T.4 rows, so a wrong entry in
    // the coder's packed tables shows here whatever run uses it.
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int16_t index = 0; index < run_code_count; ++index)
            for (int16_t white : {0, 1}) {
                pair.run.coder.put_code(index, white);
                pair.model.put_code(index, white);
                ASSERT_TRUE(pair.same()) << (white ? "white" : "black") << " entry " << index;
            }
        pair.expect_same_file();
    }
}

TEST(FastCoder, RunsAtEveryCodeTableEdge)
{
    const int16_t lengths[] = {0, 1, 2, 62, 63, 64, 65, 127, 128, 1663, 1664, 1727, 1728, 1729, 1791, 1792, 2560, 2623};
    const int16_t positions[] = {0, 1, 63, 64, 1000, 1664, 1727, 1728};
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int16_t length : lengths)
            for (int16_t position : positions)
                for (int16_t colour : {0, 1})
                    for (int16_t last : {0, 1}) {
                        int16_t ours = colour;
                        int16_t theirs = colour;
                        EXPECT_EQ(pair.run.coder.put_run(length, position, ours, last),
                                  pair.model.put_run(length, position, theirs, last));
                        EXPECT_EQ(ours, theirs);
                        ASSERT_TRUE(pair.same()) << "run " << length << " at " << position << " colour " << colour
                                                 << " last " << last;
                    }
        // The same lengths as black runs in scan lines, wherever they fit.
        for (int16_t length : lengths)
            for (int at : {0, 1, 7, 8, 63, 64, 65, 1000, codable_pixels - 1}) {
                if (length == 0 || at + length > codable_pixels) continue;
                ScanLine line = white_line();
                paint(line, at, at + length, true);
                pair.encode(line);
                ASSERT_TRUE(pair.same()) << "black run " << length << " at " << at;
                // and as the white run between two black ones
                ScanLine between = white_line();
                paint(between, 0, at, true);
                paint(between, at + length, codable_pixels, true);
                pair.encode(between);
                ASSERT_TRUE(pair.same()) << "white run " << length << " at " << at;
            }
        pair.expect_same_file();
    }
}

// Random lines, of runs short and long, among every other operation of the coder, in an
// order that brings lines to every bit offset and the stream across many block ends.
TEST(FastCoder, RandomLinesAmongEveryOperation)
{
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        std::mt19937 random(1728 + mr);
        ScanLine last_line = white_line();
        int repeats = 0;
        int refusals = 0;
        for (int step = 0; step < 3000; ++step) {
            const int what = static_cast<int>(random() % 100);
            std::string done;
            if (what < 55) {
                static const int means[] = {1, 2, 3, 8, 40, 300, 1700};
                last_line = random_line(random, means[random() % 7]);
                pair.encode(last_line);
                done = "line";
            } else if (what < 75) {
                if (pair.run.coder.repeat_scan_line()) {
                    pair.model.encode_scan_line(last_line);
                    ++repeats;
                } else {
                    ++refusals;
                }
                done = "repeat";
            } else if (what < 82) {
                const auto count = static_cast<int16_t>(random() % 12);
                pair.run.coder.blank_lines(count);
                pair.model.blank_lines(count);
                done = "blank lines";
            } else if (what < 86) {
                const auto at_file_end = static_cast<int16_t>(random() % 2);
                const auto page_length = static_cast<int16_t>(random() % 400);
                const auto short_page = static_cast<int16_t>(random() % 2);
                pair.run.coder.end_page(at_file_end, page_length, short_page);
                pair.model.end_page(at_file_end, page_length, short_page);
                done = "end of page";
            } else if (what < 92) {
                for (int bits = static_cast<int>(random() % 8); bits > 0; --bits) {
                    const auto bit = static_cast<int16_t>(random() % 2);
                    pair.run.fax.put_bit(bit);
                    pair.model.put_bit(bit);
                }
                done = "single bits";
            } else if (what < 96) {
                const auto index = static_cast<int16_t>(random() % 106);
                const auto white = static_cast<int16_t>(random() % 2);
                pair.run.coder.put_code(index, white);
                pair.model.put_code(index, white);
                done = "code";
            } else {
                pair.run.coder.put_eol();
                pair.model.put_eol();
                done = "EOL";
            }
            ASSERT_TRUE(pair.same()) << "mr " << mr << ", step " << step << ": " << done;
        }
        EXPECT_GT(pair.model.written.size(), 20u * fax_buffer_size) << "the stream crosses many block ends";
        EXPECT_GT(repeats, 100);
        EXPECT_GT(refusals, 100);
        pair.expect_same_file();
    }
}

// After 0 to 7 single bits, and after each of a run of end-of-page sequences of seven EOLs
// (84 bits in MH, 91 in MR), a line begins at every bit offset of its byte.
TEST(FastCoder, LinesStartingAtEveryBitOffset)
{
    std::mt19937 random(64);
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int bits = 0; bits < 8; ++bits) {
            for (int i = 0; i < bits; ++i) {
                pair.run.fax.put_bit(static_cast<int16_t>(i % 2));
                pair.model.put_bit(static_cast<int16_t>(i % 2));
            }
            pair.encode(random_line(random, 5));
            ASSERT_TRUE(pair.same()) << "after " << bits << " bits";
        }
        std::vector<int> offsets;
        for (int pages = 0; pages < 8; ++pages) {
            for (int page = 0; page < pages; ++page) {
                pair.run.coder.end_page(0, 0, 1);
                pair.model.end_page(0, 0, 1);
            }
            offsets.push_back(pair.model.bit_index);
            pair.encode(random_line(random, 3));
            pair.run.coder.blank_lines(1);
            pair.model.blank_lines(1);
            ASSERT_TRUE(pair.same()) << "after " << pages << " page ends";
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        EXPECT_EQ(offsets.size(), mr ? 8u : 2u) << "bit offsets after the page ends";
        pair.expect_same_file();
    }
}

TEST(FastCoder, BlankLinesAndPagePadding)
{
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int16_t count : {0, 1, 2, 7, 1000}) {
            pair.run.coder.blank_lines(count);
            pair.model.blank_lines(count);
            ASSERT_TRUE(pair.same()) << count << " blank lines";
        }
        pair.run.coder.end_page(1, 1078, 0);  // fewer lines than the page holds: padded
        pair.model.end_page(1, 1078, 0);
        ASSERT_TRUE(pair.same());
        pair.run.coder.blank_lines(1500);
        pair.model.blank_lines(1500);
        pair.run.coder.end_page(0, 1078, 0);  // more lines than the page holds: no padding
        pair.model.end_page(0, 1078, 0);
        ASSERT_TRUE(pair.same());
        pair.run.coder.end_page(1, 2156, 1);  // short page
        pair.model.end_page(1, 2156, 1);
        ASSERT_TRUE(pair.same());
        pair.expect_same_file();
    }
}

// A line repeated until its copy crosses the end of a block: the copy that crosses is
// written in two parts around the block write, and the copy after it, whose bytes are no
// longer all in the buffer, is refused and the line coded again.
TEST(FastCoder, RepeatedLinesAcrossBlockEnds)
{
    std::mt19937 random(8192);
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        const ScanLine line = random_line(random, 4);
        pair.encode(line);
        int crossings = 0;
        int refusals = 0;
        for (int i = 0; i < 2000; ++i) {
            const uint64_t blocks = pair.model.written.size();
            if (pair.run.coder.repeat_scan_line()) {
                pair.model.encode_scan_line(line);
                if (pair.model.written.size() != blocks) ++crossings;
            } else {
                ++refusals;
                pair.encode(line);
            }
            ASSERT_TRUE(pair.same()) << "repetition " << i;
        }
        EXPECT_GE(refusals, 3) << "copies split by a block end";
        EXPECT_GE(crossings, refusals) << "a refusal only after a copy that met a block end";
        pair.expect_same_file();
    }
}

TEST(FastCoder, RepeatIsRefusedUnlessTheLastLineCanBeCopied)
{
    std::mt19937 random(3);
    const ScanLine line = random_line(random, 6);
    struct Case {
        const char* what;
        void (*before)(CoderPair&);  // before the line is coded
        void (*after)(CoderPair&);   // after it, before the repeat
    };
    auto nothing = [](CoderPair&) {};
    const Case cases[] = {
        {"no line coded yet", nullptr, nothing},
        {"a blank line since", nothing, [](CoderPair& pair) { pair.run.coder.blank_lines(1); }},
        {"a bit since", nothing, [](CoderPair& pair) { pair.run.fax.put_bit(0); }},
        {"an EOL since", nothing, [](CoderPair& pair) { pair.run.coder.put_eol(); }},
        // an end of page of seven EOLs leaves the next line 4 bits into a byte in MH
        {"the line began inside a byte", [](CoderPair& pair) { pair.run.coder.end_page(0, 0, 1); }, nothing},
    };
    for (const Case& c : cases) {
        CoderPair pair(0);
        if (c.before != nullptr) {
            c.before(pair);
            pair.run.coder.encode_scan_line(line);
        }
        c.after(pair);
        const int16_t byte_count = pair.run.fax.byte_count;
        const int16_t bit_index = pair.run.fax.bit_index;
        const int16_t scan_lines = pair.run.fax.scan_lines;
        EXPECT_FALSE(pair.run.coder.repeat_scan_line()) << c.what;
        EXPECT_EQ(pair.run.fax.byte_count, byte_count) << c.what;
        EXPECT_EQ(pair.run.fax.bit_index, bit_index) << c.what;
        EXPECT_EQ(pair.run.fax.scan_lines, scan_lines) << c.what;
    }
    // A line that began inside a byte ends on a byte boundary: the line after it can be
    // repeated.
    CoderPair pair(0);
    pair.run.coder.end_page(0, 0, 1);
    pair.model.end_page(0, 0, 1);
    pair.encode(line);
    pair.encode(line);
    EXPECT_TRUE(pair.run.coder.repeat_scan_line());
    pair.model.encode_scan_line(line);
    ASSERT_TRUE(pair.same());
    pair.expect_same_file();
}

// The runs of `line` with a black run of length 0 wherever a break falls inside a white
// run (with white pixels on both sides of it), as the rule for underlined characters of
// width 0 says, coded by the model.
void model_with_breaks(ReferenceCoder& model, const ScanLine& line, const std::vector<int16_t>& breaks)
{
    ++model.scan_lines;
    int16_t position = 0;
    int16_t colour = 1;
    int run_start = -64;
    bool white = true;
    std::size_t next = 0;
    auto pixel_white = [&](int x) { return ((line[x >> 3] >> (7 - (x & 7))) & 1) != 0; };
    for (int x = 0; x < 1728; ++x) {
        for (; next < breaks.size() && breaks[next] <= x; ++next)
            if (breaks[next] == x && white && x > run_start && pixel_white(x)) {
                position = model.put_run(static_cast<int16_t>(x - run_start), position, colour, 0);
                position = model.put_run(0, position, colour, 0);
                run_start = x;
            }
        if (pixel_white(x) == white) continue;
        position = model.put_run(static_cast<int16_t>(x - run_start), position, colour, 0);
        white = !white;
        run_start = x;
    }
    if (white) {
        model.put_run(static_cast<int16_t>(1728 - run_start), position, colour, 1);
    } else {
        position = model.put_run(static_cast<int16_t>(1728 - run_start), position, colour, 0);
        model.put_run(1, position, colour, 1);
    }
}

TEST(FastCoder, BreaksCodeBlackRunsOfLengthZeroInsideWhiteRuns)
{
    std::mt19937 random(0);
    for (int16_t mr : {0, 1}) {
        CoderPair pair(mr);
        for (int i = 0; i < 400; ++i) {
            const ScanLine line = i % 4 == 0 ? white_line() : random_line(random, 1 + static_cast<int>(random() % 60));
            std::vector<int16_t> breaks;
            for (int b = static_cast<int>(random() % 6); b > 0; --b)
                breaks.push_back(static_cast<int16_t>(random() % codable_pixels));
            if (i % 5 == 0) breaks.push_back(0);  // at the text start, in the border's run
            std::sort(breaks.begin(), breaks.end());
            if (i % 3 == 0 && !breaks.empty()) breaks.push_back(breaks.back());  // twice at one pixel
            pair.run.coder.encode_scan_line(line, breaks);
            model_with_breaks(pair.model, line, breaks);
            ASSERT_TRUE(pair.same()) << "line " << i;
        }
        pair.expect_same_file();
    }
}

}  // namespace
