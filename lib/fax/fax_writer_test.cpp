/*
 * Drives FaxWriter through UnitRun and compares the bytes that reach the disk with literal
 * expectations. The layout assumed is a 16-byte header, two bytes of leading EOL, then coded data
 * from byte 18, with the page count in bytes 12 and 13, low byte first. Size and buffer checks
 * come before closing and content checks after it, because closing rewrites the page count.
 */
#include "fax/fax_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fax/t4_coder.h"
#include "unit_run.h"

using namespace telk;

namespace {

long file_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

struct HeaderCase {
    int16_t high_resolution;
    int16_t mr_coding;
    uint8_t flags;
    // 0x80 is the EOL's closing 1 in the bit transmitted last; 0xC0 is that 1 followed by the MR
    // tag bit.
    uint8_t leading_eol_second_byte;
};

// The case as GoogleTest shows it, in the test's name and in its messages.
std::string describe(const HeaderCase& c)
{
    return std::string(c.high_resolution ? "Fine" : "Normal") + (c.mr_coding ? "MR" : "MH");
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << describe(c); }

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, HeaderAndLeadingEolFollowTheSettings)
{
    const HeaderCase c = GetParam();
    UnitRun run;
    run.fax.create_fax("h.fax");
    run.fax.write_header(c.high_resolution, c.mr_coding);
    EXPECT_EQ(file_size(run.dir / "h.fax"), 18) << "header and leading EOL are written at once";
    EXPECT_EQ(run.messages(), "");
    run.fax.close_fax();
    EXPECT_EQ(run.messages(), "Total 0 page(s).\n");
    // Bytes 10 and 11 hold 0x06C0, the line width 1728, low byte first. The count after them stays
    // 0, as no page was ended.
    const Bytes expected = {0x5A, 0x79, 0x58, 0x45, 0x4C, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0x06,
                            0x00, 0x00, c.flags, 0x00, 0x00, c.leading_eol_second_byte};
    EXPECT_EQ(read_file(run.dir / "h.fax"), expected);
}

// The generated names become part of the test names, so describe has to return a different one for
// each case.
INSTANTIATE_TEST_SUITE_P(Modes, HeaderTest,
                         testing::Values(HeaderCase{0, 0, 0x00, 0x80}, HeaderCase{1, 0, 0x01, 0x80},
                                         HeaderCase{0, 1, 0x02, 0xC0}, HeaderCase{1, 1, 0x03, 0xC0}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return describe(info.param); });

TEST(FaxWriter, FirstBitLandsInBitZeroOfByte18)
{
    // bit_index is the position of the bit written last, so 7 means a full byte. 9 lies past the
    // byte as well, and from either value the next bit must open a new one.
    for (int16_t start_index : {9, 7}) {
        UnitRun run;
        run.start_fax();
        run.fax.bit_index = start_index;
        run.fax.put_bit(1);
        run.fax.put_bit(0);
        run.fax.put_bit(5);  // any non-zero value is a 1 bit
        const Bytes bytes = run.finish();
        ASSERT_EQ(bytes.size(), 19u) << "bit_index " << start_index;
        EXPECT_EQ(bytes[18], 0x05) << "bit_index " << start_index;
    }
}

TEST(FaxWriter, BufferGoesOutInWholeBlocksWhenTheNextByteBegins)
{
    UnitRun run;
    run.start_fax();
    FaxWriter& fax = run.fax;
    const std::string path = run.dir / "test.fax";
    for (int i = 0; i < fax_buffer_size * 8; ++i) fax.put_bit(i % 3 == 0);
    EXPECT_EQ(file_size(path), 18) << "a full buffer stays until the next byte begins";
    EXPECT_EQ(fax.byte_count, fax_buffer_size);
    // The full buffer has no room for this bit: the block goes to the file first, then the bit
    // becomes bit 0 of buffer[0].
    fax.put_bit(1);
    EXPECT_EQ(file_size(path), 18 + fax_buffer_size);
    EXPECT_EQ(fax.byte_count, 1);
    EXPECT_EQ(fax.bit_index, 0);
    EXPECT_EQ(fax.buffer[0], 0x01);
    for (int i = 1; i < fax_buffer_size; ++i) ASSERT_EQ(fax.buffer[i], 0) << "byte " << i;

    const Bytes bytes = run.finish();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(18 + fax_buffer_size + 1));
    // Bits 0, 3, 6, ... were ones: the first byte holds bits 0, 3 and 6.
    EXPECT_EQ(bytes[18], 0x49);
    EXPECT_EQ(bytes.back(), 0x01);
}

TEST(FaxWriter, CloseRewritesThePageCountAndPrintsTheTotal)
{
    // The count is a 16-bit field: from 256 pages on its high byte is in use.
    for (const int pages : {3, 300}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        UnitRun run;
        run.settings.short_page = 1;
        run.start_fax();
        for (int page = 0; page < pages; ++page) {
            run.coder.blank_lines(1);
            run.end_page();
        }
        EXPECT_EQ(run.messages(), "");
        const Bytes bytes = run.finish();
        EXPECT_EQ(run.messages(), "Total " + std::to_string(pages) + " page(s).\n");
        // 300 pages are 0x012C, so byte 12 is 0x2C and byte 13 is 0x01.
        EXPECT_EQ(bytes[12], pages & 0xFF);
        EXPECT_EQ(bytes[13], pages >> 8);
    }
}

TEST(FaxWriter, TheFileWrittenIsFinishedWhateverBecomesOfItsName)
{
    // While the run goes on, the fax file is moved away and its name made to lead to a
    // document of the user's (a link, then a file of its own). The header with the page
    // count goes to the file written; the document stays as it was.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a symbolic link" : "another file");
        UnitRun run;
        run.settings.short_page = 1;
        run.start_fax();
        run.coder.blank_lines(1);
        run.end_page();
        const std::string path = run.dir / "test.fax";
        const std::string document = "Dear Sir,\nthe minutes of the meeting follow.\n";
        // Renaming leaves the writer's open file as it is, now called moved.fax, and frees the
        // name test.fax.
        ASSERT_EQ(std::rename(path.c_str(), (run.dir / "moved.fax").c_str()), 0);
        if (link) {
            run.write("document.txt", document);
            ASSERT_EQ(symlink("document.txt", path.c_str()), 0);
        } else {
            run.write("test.fax", document);
        }
        // A close_fax that opened the name again to rewrite the header would overwrite the
        // document here.
        run.fax.close_fax();
        const Bytes expected(document.begin(), document.end());
        EXPECT_EQ(read_file(run.dir / (link ? "document.txt" : "test.fax")), expected);
        const Bytes moved = read_file(run.dir / "moved.fax");
        ASSERT_GE(moved.size(), 18u);
        EXPECT_EQ(std::string(moved.begin(), moved.begin() + 5), "ZyXEL");
        EXPECT_EQ(moved[12], 1);
    }
}

TEST(FaxWriter, IsFaxFileKnowsTheCreatedFileUnderAnyName)
{
    UnitRun run;
    run.start_fax();
    const std::string path = run.dir / "test.fax";
    const std::string other = run.dir / "other.fax";
    // A hard link is a second name for the same file, so comparing paths would miss it where
    // comparing file identity does not.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    FILE* same = std::fopen(other.c_str(), "rb");
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(run.fax.is_fax_file(same));
    std::fclose(same);
    run.write("plain.txt", std::string("x"));
    FILE* different = std::fopen((run.dir / "plain.txt").c_str(), "rb");
    ASSERT_NE(different, nullptr);
    EXPECT_FALSE(run.fax.is_fax_file(different));
    std::fclose(different);
    run.finish();
}

}  // namespace
