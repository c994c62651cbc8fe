#include "t4_coder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "converter_state.h"
#include "fax_decoder.h"
#include "fax_writer.h"
#include "pcx_input.h"
#include "settings.h"

namespace {

std::string code_string(const RunCode& entry)
{
    std::string bits;
    for (int i = 0; i < entry.bit_count; ++i) bits += ((entry.code >> i) & 1) ? '1' : '0';
    return bits;
}

// The codes of one table that can stand at the start of a run: terminating, make-up and
// EOL. A decoder can only work when none is the beginning of another.
void expect_prefix_free(const RunCode* table, const char* name)
{
    for (int a = 0; a < eol_index + 1; ++a) {
        const std::string first = code_string(table[a]);
        for (int b = 0; b < eol_index + 1; ++b) {
            if (a == b) continue;
            const std::string second = code_string(table[b]);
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
    for (const RunCode* table : {white_codes, black_codes})
        for (int i = 0; i < run_code_count; ++i)
            EXPECT_EQ(table[i].code >> table[i].bit_count, 0) << "stray bits above the count at " << i;
    expect_prefix_free(white_codes, "white");
    expect_prefix_free(black_codes, "black");
}

TEST(Coder, BlankLineAndWhiteScanLineAreTheSameFourBytes)
{
    for (int16_t mr : {0, 1}) {
        FaxFixture fixture([mr] { settings.mr_coding = mr; });
        fax.bit_index = 7;  // as after an EOL: the next bit begins a byte
        blank_lines(1);
        std::memset(scan_line, 0xFF, sizeof scan_line);
        encode_scan_line();
        EXPECT_EQ(fax.scan_lines, 2);
        const uint8_t last = mr ? 0xC0 : 0x80;
        EXPECT_EQ(fixture.finish_coded(), (Bytes{0xB2, 0x59, 0x01, last, 0xB2, 0x59, 0x01, last})) << "mr " << mr;
    }
}

TEST(Coder, EightBlackPixelsGiveTheKnownSixBytes)
{
    FaxFixture fixture;
    std::memset(scan_line, 0xFF, sizeof scan_line);
    scan_line[0] = 0x00;
    encode_scan_line();
    EXPECT_EQ(fixture.finish_coded(), (Bytes{0x9B, 0x15, 0x95, 0xA5, 0x09, 0x80}));
}

TEST(Coder, EndOfPageSequences)
{
    struct Case {
        int16_t at_file_end;
        int16_t mr;
        Bytes expected;
        int16_t bit_index_after;
    };
    const Case cases[] = {
        {1, 0, {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80}, 7},
        {0, 0, {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08}, 3},
        // MR: each element is 13 bits, an EOL and its tag bit.
        {1, 1, {0x00, 0x18, 0x00, 0x03, 0x60, 0x00, 0x0C, 0x80, 0x01, 0x30}, 5},
    };
    for (const Case& c : cases) {
        FaxFixture fixture([&c] {
            settings.short_page = 1;
            settings.mr_coding = c.mr;
        });
        fax.bit_index = 7;
        fax.text_lines = 5;
        end_page(c.at_file_end);
        EXPECT_EQ(fax.bit_index, c.bit_index_after);
        EXPECT_EQ(fax.scan_lines, 0);
        EXPECT_EQ(fax.text_lines, 0);
        EXPECT_EQ(fax.header.page_count, 1);
        EXPECT_EQ(fixture.finish_coded(), c.expected) << "at_file_end " << c.at_file_end << " mr " << c.mr;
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
    const Case cases[] = {
        {100, 0, 0, 100}, {1, 1000, 1, 1728}, {2000, 0, 1, 1728}, {0, 1728, 1, 1728}, {64, 64, 0, 128},
    };
    for (const Case& c : cases) {
        FaxFixture fixture;
        int16_t colour = 1;
        EXPECT_EQ(put_run(c.length, c.position, colour, c.last), c.end);
        EXPECT_EQ(colour, 0) << "the colour flips after every run";
        fixture.finish();
    }
}

// Scan lines coded from byte patterns, decoded by g3topbm: the pixels come back exactly,
// 64 pixels to the right.
TEST(Coder, ScanLinesDecodeToTheirPixelsAfterTheBorder)
{
    struct Case {
        const char* name;
        void (*fill)();
    };
    const Case cases[] = {
        {"byte 1 is 0x01", [] { scan_line[1] = 0x01; }},
        {"black at 1663", [] { scan_line[207] = 0xFE; }},
        {"alternating", [] {
             for (int i = 0; i < 208; ++i) scan_line[i] = 0x55;
         }},
        {"long black run", [] {
             for (int i = 3; i < 200; ++i) scan_line[i] = 0x00;
         }},
        {"black bytes at both ends", [] {
             scan_line[0] = 0x00;
             scan_line[207] = 0x00;
         }},
    };
    for (int16_t mr : {0, 1}) {
        FaxFixture fixture([mr] {
            settings.mr_coding = mr;
            settings.short_page = 1;
        });
        uint8_t expected[std::size(cases)][scan_line_bytes];
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            std::memset(scan_line, 0xFF, sizeof scan_line);
            cases[k].fill();
            std::memcpy(expected[k], scan_line, sizeof scan_line);
            encode_scan_line();
        }
        end_page(1);
        const DecodedFax decoded = decode_fax(fixture.finish());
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
    FaxFixture fixture;
    std::memset(scan_line, 0xFF, sizeof scan_line);
    scan_line[1] = 0x01;
    encode_scan_line();
    // make-up 64, terminating 8 (white 72); black 7 (00011); make-up 1600 and
    // terminating 49 (white 1649); then fill and the EOL.
    Bits expected;
    append_bits(expected, "11011" "10011" "00011" "010011010" "01010010");
    while (expected.size() % 8 != 4) expected.push_back(false);
    append_bits(expected, "000000000001");
    EXPECT_EQ(fixture.finish_coded(), pack_bits(expected));
}

TEST(Coder, PagesArePaddedToTheirLength)
{
    struct Case {
        int16_t high_resolution;
        int16_t short_page;
        int lines;
        int height;
    };
    const Case cases[] = {
        {0, 0, 108, 1078}, {1, 0, 108, 2156}, {0, 1, 108, 108}, {0, 0, 1100, 1100},
    };
    for (const Case& c : cases) {
        FaxFixture fixture([&c] {
            settings.high_resolution = c.high_resolution;
            settings.short_page = c.short_page;
        });
        blank_lines(static_cast<int16_t>(c.lines));
        end_page(1);
        EXPECT_EQ(fax.scan_lines, 0);
        blank_lines(8);
        settings.short_page = 1;
        end_page(1);
        const DecodedFax decoded = decode_fax(fixture.finish());
        ASSERT_EQ(decoded.pages.size(), 2u);
        EXPECT_EQ(decoded.pages[0].height, c.height) << "lines " << c.lines << " hr " << c.high_resolution;
        EXPECT_EQ(decoded.pages[1].height, 8);
    }
}

TEST(Coder, NegativeOrZeroBlankLinesWriteNothing)
{
    FaxFixture fixture;
    blank_lines(0);
    blank_lines(-5);
    EXPECT_EQ(fax.scan_lines, -5);
    EXPECT_TRUE(fixture.finish_coded().empty());
}

}  // namespace
