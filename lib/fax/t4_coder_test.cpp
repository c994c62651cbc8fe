/*
 * Checks the run code tables and what T4Coder makes of them, in three ways: against literal bytes,
 * against bit strings packed into bytes, and by decoding whole pages with decode_fax. UnitRun
 * supplies the settings, the writer and the coder; the initial settings go in first, then
 * start_fax, then the coder calls, and finish or finish_coded ends the run and yields the bytes.
 * Expected bytes are read from bit 0 upward, the order in which code bits are transmitted.
 */
#include "fax/t4_coder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "fax/t4_codes.h"
#include "fax_decoder.h"
#include "unit_run.h"

using namespace telk;

namespace {

// A scan line of white pixels.
ScanLine white_line()
{
    ScanLine line;
    line.fill(0xFF);
    return line;
}

std::string code_string(const RunCode& entry)
{
    std::string bits;
    // Bit 0 is transmitted first, so the string grows from the low end: the EOL, 0x0800 in 12
    // bits, gives eleven zeros and a 1.
    for (int i = 0; i < entry.bit_count; ++i) bits += ((entry.code >> i) & 1) ? '1' : '0';
    return bits;
}

// The codes of one table that can stand at the start of a run: terminating, make-up and
// EOL. A decoder can only work when none is the beginning of another.
void expect_prefix_free(const RunCode* table, const char* name)
{
    // Stops at the EOL: the entry after it has no bits, and an empty string would count as the
    // beginning of every code.
    for (int a = 0; a < eol_index + 1; ++a) {
        const std::string first = code_string(table[a]);
        for (int b = 0; b < eol_index + 1; ++b) {
            if (a == b) continue;
            const std::string second = code_string(table[b]);
            // compare cuts second to the length of first, so a shorter second cannot match; two
            // equal codes do match and fail as well.
            EXPECT_FALSE(second.compare(0, first.size(), first) == 0)
                << name << " code " << a << " (" << first << ") begins code " << b << " (" << second << ")";
        }
    }
}

TEST(CodeTables, HoldTheStatedEntries)
{
    struct Entry {
        const RunCode* table;
        int index;
        int16_t bit_count;
        uint16_t code;
    };
    const Entry entries[] = {
        {white_codes, 0, 8, 0x00AC},    // 00110101
        {white_codes, 90, 9, 0x01B2},   // 010011011, make-up 1728
        {black_codes, 0, 10, 0x03B0},   // 0000110111
        {white_codes, 64, 5, 0x001B},   // 11011, make-up 64
        {black_codes, 2, 2, 0x0003},    // 11
        {white_codes, 104, 12, 0x0800}, // EOL
        {black_codes, 104, 12, 0x0800},
        {white_codes, 105, 0, 0},
        {black_codes, 105, 0, 0},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(e.table[e.index].bit_count, e.bit_count) << "index " << e.index;
        EXPECT_EQ(e.table[e.index].code, e.code) << "index " << e.index;
    }
    for (int i = 91; i <= 103; ++i) {
        EXPECT_EQ(white_codes[i].bit_count, black_codes[i].bit_count) << "extended make-up " << i;
        EXPECT_EQ(white_codes[i].code, black_codes[i].code) << "extended make-up " << i;
    }
    // The coder ors a code into an accumulator and places the next one bit_count bits higher, so a
    // stray bit would alter the code that follows.
    for (const RunCode* table : {white_codes, black_codes})
        for (int i = 0; i < run_code_count; ++i)
            EXPECT_EQ(table[i].code >> table[i].bit_count, 0) << "stray bits above the count at " << i;
    expect_prefix_free(white_codes, "white");
    expect_prefix_free(black_codes, "black");
}

TEST(Coder, BlankLineAndWhiteScanLineAreTheSameFourBytes)
{
    for (int16_t mr : {0, 1}) {
        UnitRun run;
        run.settings.mr_coding = mr;
        run.start_fax();
        run.fax.bit_index = 7;  // as after an EOL: the next bit begins a byte
        run.coder.blank_lines(1);
        run.coder.encode_scan_line(white_line());
        EXPECT_EQ(run.fax.scan_lines, 2);
        const uint8_t last = mr ? 0xC0 : 0x80;
        // Make-up 1728 and terminating 0 take 9 + 8 = 17 bits. MH adds 3 fill bits and the 12-bit
        // EOL, MR 2 fill bits, the EOL and the tag bit: 32 bits either way.
        EXPECT_EQ(run.finish_coded(), (Bytes{0xB2, 0x59, 0x01, last, 0xB2, 0x59, 0x01, last})) << "mr " << mr;
    }
}

TEST(Coder, EightBlackPixelsGiveTheKnownSixBytes)
{
    UnitRun run;
    run.start_fax();
    ScanLine line = white_line();
    line[0] = 0x00;
    run.coder.encode_scan_line(line);
    // The runs are white 64 (the border), black 8 and white 1664 - 8 = 1656. Their codes take 13 +
    // 6 + 17 = 36 bits, so the EOL ends the sixth byte without any fill.
    EXPECT_EQ(run.finish_coded(), (Bytes{0x9B, 0x15, 0x95, 0xA5, 0x09, 0x80}));
}

TEST(Coder, EndOfPageSequences)
{
    struct Case {
        int16_t at_file_end;
        int16_t mr;
        Bytes expected;
        int16_t bit_index_after;
    };
    // With no fill bits the length decides where the last byte stops: 6 x 12 = 72 bits end at bit
    // 7, 7 x 12 = 84 at bit 3 and 6 x 13 = 78 at bit 5.
    const Case cases[] = {
        {1, 0, {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80}, 7},
        {0, 0, {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08}, 3},
        // MR: each element is 13 bits, an EOL and its tag bit.
        {1, 1, {0x00, 0x18, 0x00, 0x03, 0x60, 0x00, 0x0C, 0x80, 0x01, 0x30}, 5},
    };
    for (const Case& c : cases) {
        UnitRun run;
        run.settings.short_page = 1;
        run.settings.mr_coding = c.mr;
        run.start_fax();
        FaxWriter& fax = run.fax;
        fax.bit_index = 7;
        fax.text_lines = 5;
        run.coder.end_page(c.at_file_end, run.settings.page_length(), run.settings.short_page);
        EXPECT_EQ(fax.bit_index, c.bit_index_after);
        EXPECT_EQ(fax.scan_lines, 0);
        EXPECT_EQ(fax.text_lines, 0);
        EXPECT_EQ(fax.header.page_count, 1);
        EXPECT_EQ(run.finish_coded(), c.expected) << "at_file_end " << c.at_file_end << " mr " << c.mr;
    }
}

TEST(Coder, PutRunStretchesOrCutsTheLastRunToThePageEdge)
{
    struct Case {
        int16_t length;
        int16_t position;
        int16_t last;
        int16_t end;
    };
    // A last run of 1 at 1000 is stretched to 728 pixels, one of 2000 at 0 is cut to 1728, and one
    // of 0 at 1728 already ends at the edge. The others end at position + length.
    const Case cases[] = {
        {100, 0, 0, 100}, {1, 1000, 1, 1728}, {2000, 0, 1, 1728}, {0, 1728, 1, 1728}, {64, 64, 0, 128},
    };
    for (const Case& c : cases) {
        UnitRun run;
        run.start_fax();
        int16_t colour = 1;
        EXPECT_EQ(run.coder.put_run(c.length, c.position, colour, c.last), c.end);
        EXPECT_EQ(colour, 0) << "the colour flips after every run";
        run.finish();
    }
}

// Scan lines coded from byte patterns, decoded by g3topbm: the pixels come back exactly,
// 64 pixels to the right.
TEST(Coder, ScanLinesDecodeToTheirPixelsAfterTheBorder)
{
    struct Case {
        const char* name;
        void (*fill)(ScanLine&);
    };
    const Case cases[] = {
        {"byte 1 is 0x01", [](ScanLine& line) { line[1] = 0x01; }},
        {"black at 1663", [](ScanLine& line) { line[207] = 0xFE; }},
        {"alternating", [](ScanLine& line) {
             // 0x55 alternates black and white pixels, so the colour changes at every codable
             // pixel and each run after the border has length 1.
             for (int i = 0; i < 208; ++i) line[i] = 0x55;
         }},
        {"long black run", [](ScanLine& line) {
             for (int i = 3; i < 200; ++i) line[i] = 0x00;
         }},
        {"black bytes at both ends", [](ScanLine& line) {
             line[0] = 0x00;
             // Black up to pixel 1663 leaves a last white run of length 0, which is still coded.
             line[207] = 0x00;
         }},
    };
    for (int16_t mr : {0, 1}) {
        UnitRun run;
        run.settings.mr_coding = mr;
        run.settings.short_page = 1;
        run.start_fax();
        ScanLine expected[std::size(cases)];
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            ScanLine line = white_line();
            cases[k].fill(line);
            expected[k] = line;
            run.coder.encode_scan_line(line);
        }
        run.end_page();
        const DecodedFax decoded = decode_fax(run.finish());
        ASSERT_EQ(decoded.pages.size(), 1u);
        const FaxPage& page = decoded.pages[0];
        ASSERT_EQ(page.width, 1728);
        ASSERT_EQ(page.height, static_cast<int>(std::size(cases)));
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            for (int x = 0; x < 64; ++x) ASSERT_FALSE(page.is_black(x, static_cast<int>(k))) << cases[k].name;
            for (int x = 0; x < 1664; ++x) {
                const bool black = !((expected[k][x / 8] >> (7 - x % 8)) & 1);
                ASSERT_EQ(page.is_black(x + 64, static_cast<int>(k)), black) << cases[k].name << " pixel " << x;
            }
        }
    }
}

TEST(Coder, WholeByteStepTakesOnlyBytesOfTheRunsColour)
{
    // White 72, black 7, white 1649: the byte 0x01 is not taken whole.
    UnitRun run;
    run.start_fax();
    ScanLine line = white_line();
    line[1] = 0x01;
    run.coder.encode_scan_line(line);
    // make-up 64, terminating 8 (white 72); black 7 (00011); make-up 1600 and
    // terminating 49 (white 1649); then fill and the EOL.
    Bits expected;
    // These codes take 32 bits. Fill then goes on to 4 bits past a byte boundary, so that the
    // 12-bit EOL ends a byte, at 48 bits.
    append_bits(expected, "11011" "10011" "00011" "010011010" "01010010");
    while (expected.size() % 8 != 4) expected.push_back(false);
    append_bits(expected, "000000000001");
    EXPECT_EQ(run.finish_coded(), pack_bits(expected));
}

TEST(Coder, PagesArePaddedToTheirLength)
{
    struct Case {
        int16_t high_resolution;
        int16_t short_page;
        int lines;
        int height;
    };
    // The last case is longer than its page: padding by 1078 - 1100 = -22 lines writes nothing,
    // and the page keeps its 1100 lines.
    const Case cases[] = {
        {0, 0, 108, 1078}, {1, 0, 108, 2156}, {0, 1, 108, 108}, {0, 0, 1100, 1100},
    };
    for (const Case& c : cases) {
        UnitRun run;
        run.settings.high_resolution = c.high_resolution;
        run.settings.short_page = c.short_page;
        run.start_fax();
        run.coder.blank_lines(static_cast<int16_t>(c.lines));
        run.end_page();
        EXPECT_EQ(run.fax.scan_lines, 0);
        run.coder.blank_lines(8);
        run.settings.short_page = 1;
        run.end_page();
        const DecodedFax decoded = decode_fax(run.finish());
        ASSERT_EQ(decoded.pages.size(), 2u);
        EXPECT_EQ(decoded.pages[0].height, c.height) << "lines " << c.lines << " hr " << c.high_resolution;
        EXPECT_EQ(decoded.pages[1].height, 8);
    }
}

TEST(Coder, NegativeOrZeroBlankLinesWriteNothing)
{
    UnitRun run;
    run.start_fax();
    run.coder.blank_lines(0);
    // The count is added before the loop that writes, so a negative one lowers scan_lines and
    // writes no line. end_page relies on this when a page has outgrown its length.
    run.coder.blank_lines(-5);
    EXPECT_EQ(run.fax.scan_lines, -5);
    EXPECT_TRUE(run.finish_coded().empty());
}

}  // namespace
