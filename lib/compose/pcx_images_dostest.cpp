// The DOS build's own PCX behaviour: every decoded byte of a line is merged, with no
// white beyond the image width, and the "Reading" line shows the header's maxima.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "build_config.h"
#include "converter_state.h"
#include "driver.h"
#include "fixtures.h"
#include "pcx_input.h"
#include "settings.h"

namespace {

static_assert(dos_build, "these tests belong to the DOS build");

// Appends `count` copies of `byte`, run-length coded in runs of at most 63.
void append_runs(Bytes& data, int count, uint8_t byte)
{
    for (; count > 0; count -= 63) {
        data.push_back(static_cast<uint8_t>(0xC0 | std::min(count, 63)));
        data.push_back(byte);
    }
}

class DosPcxInput : public testing::Test {
protected:
    void SetUp() override
    {
        reset_converter();
        settings.high_resolution = 1;
    }
    void TearDown() override { reset_converter(); }

    int16_t open_file(const Bytes& bytes, std::string* out = nullptr)
    {
        write_file(dir_ / "image.pcx", bytes);
        testing::internal::CaptureStdout();
        const int16_t slot = open_pcx((dir_ / "image.pcx").c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out != nullptr) *out = printed;
        return slot;
    }

    std::string path() const { return dir_ / "image.pcx"; }

    TempDir dir_;
    // A fax file kept in being for the whole test. Images are refused when they are the
    // fax file being written (same device and inode); a deleted fax file of an earlier
    // test could otherwise lend its inode to an image made here.
    FaxFixture fax_file_;
};

TEST_F(DosPcxInput, ReadingLineShowsTheHeaderMaxima)
{
    Bytes file = pcx_header(36, 10, 6);
    append_runs(file, 66, 0x00);
    std::string out;
    ASSERT_EQ(open_file(file, &out), 1);
    EXPECT_EQ(out, "Reading " + path() + "... [36 width,  10 lines]\n");

    reset_converter();
    settings.quiet = 1;
    ASSERT_EQ(open_file(file, &out), 1);
    EXPECT_EQ(out, "");
}

struct MergeCase {
    const char* what;
    int width;
    int bytes_per_line;
    Bytes data;
    Bytes merged;  // scan_line bytes 0.. after the first line
};

TEST_F(DosPcxInput, EveryDecodedByteIsMergedWhateverTheWidth)
{
    const MergeCase cases[] = {
        {"last byte not masked", 10, 2, {0x00, 0x00}, {0x00, 0x00, 0xFF}},
        {"one pixel wide", 1, 2, {0x00, 0x00}, {0x00, 0x00, 0xFF}},
        {"bytes beyond the width", 8, 3, {0xC3, 0x00}, {0x00, 0x00, 0x00, 0xFF}},
        {"1001 pixels in 128 bytes", 1001, 128, {0xFF, 0x00, 0xFF, 0x00, 0xC2, 0x00}, Bytes(128, 0x00)},
    };
    for (const MergeCase& c : cases) {
        reset_converter();
        settings.high_resolution = 1;
        Bytes file = pcx_header(c.width - 1, 0, c.bytes_per_line);
        file.insert(file.end(), c.data.begin(), c.data.end());
        ASSERT_EQ(open_file(file), 1) << c.what;
        std::memset(scan_line, 0xFF, sizeof scan_line);
        EXPECT_EQ(read_pcx_line(pcx_sources[0]), 1) << c.what;
        EXPECT_EQ(Bytes(scan_line, scan_line + c.merged.size()), c.merged) << c.what;
        EXPECT_EQ(scan_line[c.bytes_per_line], 0xFF) << c.what << ": nothing past the line";
    }
}

TEST_F(DosPcxInput, LineLongerThanTheScanLineIsDecodedButCut)
{
    // 300 bytes a line: what would fall past byte 215 is dropped, and the decoding keeps
    // in step for the lines that follow.
    Bytes file = pcx_header(99, 2, 300);
    append_runs(file, 300, 0x00);
    append_runs(file, 299, 0x55);
    file.push_back(0x0F);  // the last byte of line 2, a single data byte
    append_runs(file, 300, 0x3C);
    ASSERT_EQ(open_file(file), 1);
    EXPECT_EQ(pcx_sources[0].offset, 0) << "a line wider than 200 bytes goes to the margin";

    const uint8_t expected[] = {0x00, 0x55, 0x3C};
    for (uint8_t byte : expected) {
        fill_scan_line();
        for (int i = 0; i < 208; ++i) ASSERT_EQ(scan_line[i], byte) << "byte " << i;
        for (int i = 208; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line[i], 0xFF) << "pixel " << 8 * i << " on is white";
    }
    fill_scan_line();
    EXPECT_EQ(open_pcx_count, 0);
    EXPECT_EQ(Bytes(scan_line, scan_line + scan_line_bytes), Bytes(scan_line_bytes, 0xFF));
}

TEST_F(DosPcxInput, NarrowImageWithLongLinesMergesTheWholeLineAtItsOffset)
{
    // 8 pixels wide but 100 bytes a line, placed as far right as it may go: all 100
    // bytes are merged, ending at byte 199.
    Bytes file = pcx_header(7, 0, 100);
    append_runs(file, 100, 0x00);
    pcx_offset = 100;
    ASSERT_EQ(open_file(file), 1);
    EXPECT_EQ(pcx_sources[0].offset, 100);
    std::memset(scan_line, 0xFF, sizeof scan_line);
    ASSERT_EQ(read_pcx_line(pcx_sources[0]), 1);
    for (int i = 0; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line[i], i >= 100 && i < 200 ? 0x00 : 0xFF) << i;
}

}  // namespace
