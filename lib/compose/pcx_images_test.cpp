/*
 * Checks how PCX images are opened, placed, decoded and merged into the shared scan line. The
 * tests build files from pcx_header and coded bytes, write them to a temporary directory, open
 * them with the output captured, and then look at the globals: pcx_sources, pcx_offset,
 * open_pcx_count, first_error and scan_line. Since these outlive a test, reset_converter runs
 * before and after each one, and settings are made after it. In scan_line a 1 bit is white and
 * images are merged by AND, so a test that calls read_pcx_line directly first fills the line with
 * 0xFF.
 */
#include "pcx_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "converter_state.h"
#include "driver.h"
#include "fax_writer.h"
#include "fixtures.h"
#include "settings.h"

namespace {

// `count` copies of `byte`, run-length coded in runs of at most 63.
Bytes runs_of(int count, uint8_t byte)
{
    Bytes data;
    // The last step may take count below zero, which ends the loop as zero does. For 130 the count
    // bytes are 0xFF, 0xFF and 0xC4, for runs of 63, 63 and 4; a count of 0 gives no bytes. Runs
    // take no notice of where image lines end.
    for (; count > 0; count -= 63) {
        data.push_back(static_cast<uint8_t>(0xC0 | std::min(count, 63)));
        data.push_back(byte);
    }
    return data;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// `count` must not exceed the size of `bytes`; nothing here checks it.
Bytes first_bytes(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Copies the bytes out, so that gtest can compare and print them as one value. The range must lie
// within scan_line.
Bytes scan_line_bytes_from(int first, int count)
{
    return Bytes(scan_line + first, scan_line + first + count);
}

class PcxInput : public testing::Test {
protected:
    void SetUp() override { reset_converter(); }
    void TearDown() override { reset_converter(); }

    // Tables that use one name for all their cases rely on the file being replaced each time.
    std::string put(const std::string& name, const Bytes& bytes)
    {
        write_file(dir_ / name, bytes);
        return dir_ / name;
    }

    // Opens the file with standard output captured; returns open_pcx's result.
    int16_t open_quietly(const std::string& path, std::string* out = nullptr)
    {
        // Only open_pcx runs between the two capture calls, so `printed` holds its output alone.
        // gtest allows one capture of standard output at a time, so this must not be called inside
        // another.
        testing::internal::CaptureStdout();
        // The result counts slots from 1, and the image is then in pcx_sources[slot - 1]; 0 means
        // refused.
        const int16_t slot = open_pcx(path.c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out != nullptr) *out = printed;
        return slot;
    }

    TempDir dir_;
    // A fax file kept in being for the whole test. Images are refused when they are the
    // fax file being written (same device and inode); a deleted fax file of an earlier
    // test could otherwise lend its inode to an image made here.
    FaxFixture fax_file_;
};

// ---------------------------------------------------------------- header checks

struct RefusalCase {
    const char* what;
    // The whole file, header included; it may be cut short or empty.
    Bytes file;
    // Expected in first_error after the refusal.
    int16_t code;
    const char* message;  // %s: the path
};

// Rows with two faults at once fix the order of the checks: manufacturer, then colours, then
// width, then bytes per line. A header of 1728, 0, 0, for example, must report the width and not
// the missing bytes per line.
TEST_F(PcxInput, HeaderChecksRefuseInTheirOrder)
{
    // The width is Xmax + 1, so Xmax 1728 means 1729 pixels, one too many. A cut header fails at
    // the first check whose bytes are absent: 60 bytes end before the planes at byte 65, which
    // gives the colour error, while 66 bytes still hold the planes but not the bytes per line at
    // 66 and 67. The short text passes as manufacturer 10 and then fails on its colours.
    const RefusalCase cases[] = {
        {"manufacturer 11", pcx_header(15, 0, 2, 1, 1, 11), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"manufacturer before colours", pcx_header(15, 0, 2, 8, 3, 0), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"8 bits per pixel", pcx_header(15, 0, 2, 8), ERR_PCX_COLOURS, "Only 2-color PCX files can be converted\n"},
        {"4 planes", pcx_header(15, 0, 2, 1, 4), ERR_PCX_COLOURS, "Only 2-color PCX files can be converted\n"},
        {"colours before width", pcx_header(1999, 0, 250, 2), ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"Xmax 1728", pcx_header(1728, 0, 216), ERR_PCX_WIDTH, "Page width must be 1728 bits or shorter\n"},
        {"Xmax 0xFFFF is wide, not negative", pcx_header(0xFFFF, 0, 2), ERR_PCX_WIDTH,
         "Page width must be 1728 bits or shorter\n"},
        {"Xmax 0x8000", pcx_header(0x8000, 0, 2), ERR_PCX_WIDTH, "Page width must be 1728 bits or shorter\n"},
        {"width before bytes per line", pcx_header(1728, 0, 0), ERR_PCX_WIDTH,
         "Page width must be 1728 bits or shorter\n"},
        {"0 bytes per line", concat({pcx_header(15, 0, 0), Bytes{0x00, 0x00}}), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
        {"negative bytes per line", concat({pcx_header(15, 0, 0xFFFE), Bytes{0x00}}), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
        {"bytes per line 0x8000", pcx_header(15, 0, 0x8000), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"empty file", Bytes{}, ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"short text file beginning with a line feed", Bytes{'\n', 'h', 'i', '\n'}, ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"header cut before its planes", first_bytes(pcx_header(15, 0, 2), 60), ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"header cut before bytes per line", first_bytes(pcx_header(15, 0, 2), 66), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
    };
    for (const RefusalCase& c : cases) {
        // A refusal is printed in quiet mode too, so both rounds expect the same text.
        for (int16_t quiet : {0, 1}) {
            // Without the reset, an error code left by the case before could pass for this one's.
            reset_converter();
            settings.quiet = quiet;
            const std::string path = put("image.pcx", c.file);
            std::string out;
            EXPECT_EQ(open_quietly(path, &out), 0) << c.what;
            char expected[600];
            // For a message without %s the path is an excess argument, which snprintf ignores.
            std::snprintf(expected, sizeof expected, c.message, path.c_str());
            EXPECT_EQ(out, expected) << c.what << (quiet ? " (quiet)" : "");
            EXPECT_EQ(first_error, c.code) << c.what;
            EXPECT_EQ(open_pcx_count, 0) << c.what;
            // No slot may keep a file after a refusal, as it would count as taken.
            for (const PcxSource& source : pcx_sources) EXPECT_EQ(source.file, nullptr) << c.what;
        }
    }
}

// The path is composed but no file is written there. Quiet mode does not silence this message
// either.
TEST_F(PcxInput, MissingFileCannotBeOpened)
{
    for (int16_t quiet : {0, 1}) {
        reset_converter();
        settings.quiet = quiet;
        const std::string path = dir_ / "missing.pcx";
        std::string out;
        EXPECT_EQ(open_quietly(path, &out), 0);
        EXPECT_EQ(out, "Unable to open PCXfile " + path + "\n");
        EXPECT_EQ(first_error, ERR_PCX_OPEN);
        EXPECT_EQ(open_pcx_count, 0);
        EXPECT_EQ(pcx_sources[0].file, nullptr);
    }
}

TEST_F(PcxInput, AcceptedImageFillsItsSlotAndSaysSo)
{
    // Xmax 1000 and Ymax 49 mean 1001 pixels and 50 lines; 1001 pixels need 126 bytes. The data
    // holds a single line, and the image is still accepted: opening does not compare the header's
    // line count with the data.
    const std::string path = put("logo.pcx", concat({pcx_header(1000, 49, 126), runs_of(126, 0x00)}));
    std::string out;
    EXPECT_EQ(open_quietly(path, &out), 1);
    EXPECT_EQ(out, "Reading " + path + "... [1001 width,  50 lines]\n") << "two blanks before the count";
    EXPECT_EQ(first_error, 0);
    EXPECT_EQ(open_pcx_count, 1);
    const PcxSource& source = pcx_sources[0];
    EXPECT_NE(source.file, nullptr);
    EXPECT_EQ(source.bytes_per_line, 126);
    EXPECT_EQ(source.width, 1001);
    // No run is pending before the first line is decoded.
    EXPECT_EQ(source.run_count, 0);

    // The widest image still fits, and quiet mode says nothing.
    settings.quiet = 1;
    // There is no reset here, so the first image is still open and this one gets slot 2.
    const std::string widest = put("widest.pcx", concat({pcx_header(1727, 0, 216), runs_of(216, 0xFF)}));
    EXPECT_EQ(open_quietly(widest, &out), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(pcx_sources[1].width, 1728);
    EXPECT_EQ(open_pcx_count, 2);
}

// ---------------------------------------------------------------- placement

struct PlacementCase {
    // In bytes of the scan line, as set before the image is opened.
    int16_t pcx_offset;
    int bytes_per_line;
    int16_t offset;  // where the image lands, and what pcx_offset is afterwards
};

TEST_F(PcxInput, PlacementKeepsImagesWithinTheTextArea)
{
    // The offset is lowered until the line ends at byte 200 at most, and is never below 0. With 20
    // and 190 the line would end at 210, so it moves to 10; a line of 216 bytes cannot fit and
    // goes to 0.
    const PlacementCase cases[] = {
        {20, 190, 10},  {0, 216, 0},   {0, 200, 0},  {20, 216, 0}, {150, 50, 150}, {151, 50, 150},
        {300, 10, 190}, {-4, 10, 0},   {-32768, 2, 0}, {1, 200, 0}, {6, 2, 6},
    };
    for (const PlacementCase& c : cases) {
        reset_converter();
        // Eight pixels for each coded byte, so no byte lies beyond the width or is partly masked,
        // and width / 8 below equals bytes_per_line.
        const int width = std::min(8 * c.bytes_per_line, 1728);
        const std::string path =
            put("p.pcx", concat({pcx_header(width - 1, 0, c.bytes_per_line), runs_of(c.bytes_per_line, 0x00)}));
        // Must follow the reset and precede the opening, which both reads and rewrites it.
        pcx_offset = c.pcx_offset;
        ASSERT_EQ(open_quietly(path), 1) << c.pcx_offset << "/" << c.bytes_per_line;
        EXPECT_EQ(pcx_sources[0].offset, c.offset) << c.pcx_offset << "/" << c.bytes_per_line;
        EXPECT_EQ(pcx_offset, c.offset) << "the lowered value stays";

        // The line lands there: all its bytes black, everything else untouched.
        settings.high_resolution = 1;
        // Merging can only turn bits black, so the line has to start white for a misplaced byte to
        // show.
        std::memset(scan_line, 0xFF, sizeof scan_line);
        ASSERT_EQ(read_pcx_line(pcx_sources[0]), 1);
        for (int i = 0; i < scan_line_bytes; ++i) {
            const bool inside = i >= c.offset && i < c.offset + width / 8;
            ASSERT_EQ(scan_line[i], inside ? 0x00 : 0xFF) << "byte " << i << " for " << c.pcx_offset;
        }
    }
}

TEST_F(PcxInput, LoweredOffsetServesTheNextImage)
{
    // 190 bytes a line lower the offset from 20 to 10. The narrow image would fit at 20, yet it
    // lands at 10 too, because opening the wide one changed pcx_offset itself.
    const std::string wide = put("wide.pcx", concat({pcx_header(1519, 0, 190), runs_of(190, 0x00)}));
    const std::string narrow = put("narrow.pcx", concat({pcx_header(15, 0, 2), runs_of(2, 0x00)}));
    pcx_offset = 20;
    ASSERT_EQ(open_quietly(wide), 1);
    ASSERT_EQ(open_quietly(narrow), 2);
    EXPECT_EQ(pcx_sources[0].offset, 10);
    EXPECT_EQ(pcx_sources[1].offset, 10);
    EXPECT_EQ(pcx_offset, 10);
}

// ---------------------------------------------------------------- slots

TEST_F(PcxInput, EleventhImageIsRefusedUntilASlotFrees)
{
    // In high resolution each fill takes one line from an image. In normal resolution it takes
    // two, and the one-line image would end at the first fill already.
    settings.high_resolution = 1;
    const std::string tall = put("tall.pcx", concat({pcx_header(7, 4, 1), runs_of(5, 0x00)}));
    const std::string short_one = put("short.pcx", concat({pcx_header(7, 0, 1), Bytes{0x0F}}));
    // The same file may be open in several slots at once, each reading it from its own position.
    for (int16_t slot = 1; slot <= pcx_slot_count; ++slot)
        ASSERT_EQ(open_quietly(slot == 4 ? short_one : tall), slot);
    EXPECT_EQ(open_pcx_count, 10);

    // No reset between the rounds: the ten images must stay open for the refusal to happen.
    for (int16_t quiet : {0, 1}) {
        settings.quiet = quiet;
        std::string out;
        EXPECT_EQ(open_quietly(tall, &out), 0);
        EXPECT_EQ(out, "Too many open PCXfiles\n");
        EXPECT_EQ(first_error, ERR_PCX_OPEN);
        EXPECT_EQ(open_pcx_count, 10) << "no change";
    }

    fill_scan_line();  // every image gives its first line
    EXPECT_EQ(open_pcx_count, 10);
    // An image's end is noticed only when a line past its last one is asked for, so its slot is
    // freed one fill after that line was merged.
    fill_scan_line();  // the one-line image meets its end
    EXPECT_EQ(open_pcx_count, 9);
    EXPECT_EQ(pcx_sources[3].file, nullptr);
    EXPECT_EQ(open_quietly(tall), 4) << "the freed slot serves the next image";
    EXPECT_EQ(open_pcx_count, 10);
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    const char* what;
    int16_t high_resolution;
    int width;
    int bytes_per_line;
    // The coded bytes that follow the header.
    Bytes data;
    std::vector<Bytes> lines;  // scan_line bytes 0..n after each call; the last call ends the image
};

TEST_F(PcxInput, RunLengthDecodingAcrossLinesAndCalls)
{
    // In "run crosses into the next call" 0xC3 0x00 stands for three zeros: two fill the first
    // line, the third opens the second line before 0x55. A data byte of 0xC0 or more would be
    // taken for a count, so 0xC5 is written as a run of one, 0xC1 0xC5. With a width of 10 only
    // the top two bits of the second byte belong to the image, so 0x00 is merged as 0x3F.
    const DecodeCase cases[] = {
        {"plain bytes", 1, 16, 2, {0x12, 0x34, 0x56, 0x78}, {{0x12, 0x34, 0xFF}, {0x56, 0x78, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"run crosses into the next call", 1, 16, 2, {0xC3, 0x00, 0x55},
         {{0x00, 0x00, 0xFF}, {0x00, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"run over three lines", 1, 16, 2, {0xC5, 0x0F, 0x3C},
         {{0x0F, 0x0F, 0xFF}, {0x0F, 0x0F, 0xFF}, {0x0F, 0x3C, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"count 0xC0 adds nothing", 1, 16, 2, {0x12, 0xC0, 0xAA, 0x34, 0xC0, 0x00},
         {{0x12, 0x34, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"data bytes with both top bits set", 1, 16, 2, {0xC1, 0xC5, 0xC1, 0xFF}, {{0xC5, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"count of 63", 1, 512, 64, {0xFF, 0x00, 0x01}, {concat({Bytes(63, 0x00), Bytes{0x01}}), Bytes(64, 0xFF)}},
        {"end right after a count byte", 1, 16, 2, {0x12, 0xC2}, {{0x12, 0xFF, 0xFF}}},
        {"end right after a count byte, new line", 1, 16, 2, {0x12, 0x34, 0xC2},
         {{0x12, 0x34, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"end inside a line keeps what was merged", 1, 24, 3, {0x11, 0x22, 0x33, 0x44}, {{0x11, 0x22, 0x33, 0xFF}, {0x44, 0xFF, 0xFF, 0xFF}}},
        {"normal resolution merges the second of each pair", 0, 8, 1, {0x11, 0x22, 0x33, 0x44, 0x55},
         {{0x22, 0xFF}, {0x44, 0xFF}, {0xFF, 0xFF}}},
        {"normal resolution with runs across the pair", 0, 16, 2, {0xC3, 0x00, 0x3C, 0x3C, 0xC2, 0x11},
         {{0x00, 0x3C, 0xFF}, {0x11, 0xFF, 0xFF}}},
        {"width masks the last byte", 1, 10, 2, {0x00, 0x00}, {{0x00, 0x3F, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"width of one pixel", 1, 1, 2, {0x00, 0x00}, {{0x7F, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"bytes beyond the width are not merged", 1, 8, 3, {0xC3, 0x00, 0xC3, 0x81},
         {{0x00, 0xFF, 0xFF, 0xFF}, {0x81, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}}},
    };
    for (const DecodeCase& c : cases) {
        reset_converter();
        settings.high_resolution = c.high_resolution;
        // Ymax is 0 in each case, yet several lines are decoded: an image ends where its data
        // ends, not at the header's line count.
        const std::string path = put("d.pcx", concat({pcx_header(c.width - 1, 0, c.bytes_per_line), c.data}));
        ASSERT_EQ(open_quietly(path), 1) << c.what;
        for (std::size_t call = 0; call < c.lines.size(); ++call) {
            std::memset(scan_line, 0xFF, sizeof scan_line);
            const bool last = call + 1 == c.lines.size();
            // The call that meets the end returns 0 but may still have merged some bytes: {0x12,
            // 0xC2} leaves 0x12 in the line.
            EXPECT_EQ(read_pcx_line(pcx_sources[0]), last ? 0 : 1) << c.what << ", call " << call;
            EXPECT_EQ(scan_line_bytes_from(0, static_cast<int>(c.lines[call].size())), c.lines[call])
                << c.what << ", call " << call;
            if (last) break;
        }
        // The test closes nothing itself; read_pcx_line frees the slot when it meets the end.
        EXPECT_EQ(pcx_sources[0].file, nullptr) << c.what << ": the slot is free";
        EXPECT_EQ(open_pcx_count, 0) << c.what;
        EXPECT_EQ(first_error, 0) << c.what << ": the end of the file is no error";
    }
}

TEST_F(PcxInput, ImageOf1001PixelsMerges126Bytes)
{
    settings.high_resolution = 1;
    // 1001 is 125 * 8 + 1, so byte 125 holds one pixel of the image. The four coded bytes after
    // it, 126 to 129, lie beyond the width and must not reach the line.
    const std::string path = put("w.pcx", concat({pcx_header(1000, 0, 130), runs_of(130, 0x00)}));
    ASSERT_EQ(open_quietly(path), 1);
    std::memset(scan_line, 0xFF, sizeof scan_line);
    ASSERT_EQ(read_pcx_line(pcx_sources[0]), 1);
    for (int i = 0; i < 125; ++i) ASSERT_EQ(scan_line[i], 0x00) << i;
    EXPECT_EQ(scan_line[125], 0x7F) << "only its leftmost pixel comes from the image";
    for (int i = 126; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line[i], 0xFF) << i;
}

// ---------------------------------------------------------------- scan lines

TEST_F(PcxInput, FillScanLineAndsEveryOpenImage)
{
    settings.high_resolution = 1;
    // Starts black, to show that fill_scan_line whitens the line itself before it merges.
    std::memset(scan_line, 0x00, sizeof scan_line);
    fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF)) << "no images: all white";

    // Decoded, the first line of a is 0x0F 0xFF and that of b is 0x3C 0x00. ANDed at offset 0 they
    // give 0x0C 0x00, the first two bytes expected below.
    const std::string a = put("a.pcx", concat({pcx_header(15, 1, 2), Bytes{0x0F, 0xC1, 0xFF, 0x00, 0x00}}));
    const std::string b = put("b.pcx", concat({pcx_header(15, 0, 2), Bytes{0x3C, 0x00}}));
    const std::string c = put("c.pcx", concat({pcx_header(15, 0, 2), Bytes{0x7E, 0x7E}}));
    ASSERT_EQ(open_quietly(a), 1);
    ASSERT_EQ(open_quietly(b), 2);
    // Set only now, so it moves c alone; a and b keep the offset they were opened with.
    pcx_offset = 4;
    ASSERT_EQ(open_quietly(c), 3);

    std::memset(scan_line, 0x00, sizeof scan_line);
    fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, 7), (Bytes{0x0C, 0x00, 0xFF, 0xFF, 0x7E, 0x7E, 0xFF}));
    EXPECT_EQ(open_pcx_count, 3);
    fill_scan_line();  // b and c end; a gives its second line
    EXPECT_EQ(scan_line_bytes_from(0, 7), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(open_pcx_count, 1);
    fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF));
    EXPECT_EQ(open_pcx_count, 0);
}

TEST_F(PcxInput, PixelsBeyondTheCodedLineTurnWhite)
{
    settings.high_resolution = 1;
    // Two full lines of 216 black bytes, 432 in all.
    const std::string path = put("full.pcx", concat({pcx_header(1727, 1, 216), runs_of(432, 0x00)}));
    ASSERT_EQ(open_quietly(path), 1);
    // read_pcx_line does merge all 216 bytes, as the placement test shows; it is fill_scan_line
    // that leaves bytes 208 on, from pixel 1664, white.
    fill_scan_line();
    for (int i = 0; i < 208; ++i) ASSERT_EQ(scan_line[i], 0x00) << i;
    for (int i = 208; i < scan_line_bytes; ++i) EXPECT_EQ(scan_line[i], 0xFF) << "pixel " << 8 * i << " on";
}

struct LineCountCase {
    int height;
    int16_t high_resolution;
    // Expected in fax.scan_lines once the image is converted.
    int16_t coded_lines;
};

TEST_F(PcxInput, ConvertCodesOneLineMoreThanItMerges)
{
    // The last line coded is the white one of the fill that meets the end. In normal resolution a
    // pair of source lines gives one fax line and an odd last line is dropped: 5 lines make 2
    // pairs, plus the white line, so 3.
    const LineCountCase cases[] = {{1, 1, 2}, {5, 1, 6}, {100, 1, 101}, {1, 0, 1},
                                   {4, 0, 3}, {5, 0, 3}, {100, 0, 51}};
    for (const LineCountCase& c : cases) {
        // A fixture for each case, so that fax.scan_lines holds the lines of that case alone.
        FaxFixture fixture([&] { settings.high_resolution = c.high_resolution; });
        const std::string path = fixture.dir() / "h.pcx";
        write_file(path, concat({pcx_header(15, c.height - 1, 2), runs_of(2 * c.height, 0x00)}));
        testing::internal::CaptureStdout();
        convert_pcx(path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fax.scan_lines, c.coded_lines) << c.height << (c.high_resolution ? " fine" : " normal");
        EXPECT_EQ(open_pcx_count, 0);
        EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF)) << "the last line is white";
    }
}

TEST_F(PcxInput, ConvertOfARefusedImageCodesNothing)
{
    FaxFixture fixture;
    const std::string path = fixture.dir() / "bad.pcx";
    // 4 bits per pixel, so the colour check refuses it; convert_pcx must then leave the fax
    // without even the closing white line.
    write_file(path, pcx_header(15, 3, 2, 4));
    testing::internal::CaptureStdout();
    convert_pcx(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Only 2-color PCX files can be converted\n");
    EXPECT_EQ(fax.scan_lines, 0);
    EXPECT_EQ(first_error, ERR_PCX_COLOURS);
}

}  // namespace
