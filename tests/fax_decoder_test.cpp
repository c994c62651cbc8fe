// The test decoder itself, on streams built here bit by bit from the T.4 code strings.

#include "fax_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const char* const eol = "000000000001";
const char* const white_line = "010011011" "00110101";          // white 1728, white 0
const char* const marked_line = "11011" "00110101" "000101"     // white 64, white 0, black 8
                                "010011010" "01011001";        // white 1600, white 56

// A fax file: header with `flags`, then the bits, each EOL followed by a tag bit in MR.
Bytes fax_file(uint8_t flags, const std::vector<std::string>& pieces)
{
    Bytes file = {0x5A, 0x79, 0x58, 0x45, 0x4C, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0x06, 0x01, 0x00, flags, 0x00};
    Bits bits;
    for (const std::string& piece : pieces) {
        append_bits(bits, piece);
        if ((flags & 2) && piece == eol) bits.push_back(true);
    }
    const Bytes packed = pack_bits(bits);
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

std::vector<std::string> end_of_page(int eols)
{
    return std::vector<std::string>(static_cast<std::size_t>(eols), eol);
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FaxDecoder, SplitsPagesAndDecodesEveryLine)
{
    for (uint8_t flags : {0, 2}) {
        const Bytes file = fax_file(flags, join({{"0000", eol, white_line, "000", eol, marked_line, "0000", eol},
                                                 end_of_page(7),
                                                 {white_line, "0", eol},
                                                 end_of_page(6)}));
        const DecodedFax fax = decode_fax(file);
        ASSERT_EQ(fax.pages.size(), 2u) << "flags " << int(flags);
        EXPECT_EQ(fax.split.end_of_page_eols, (std::vector<int>{7, 6}));
        ASSERT_EQ(fax.pages[0].height, 2);
        EXPECT_TRUE(fax.pages[0].row_white(0));
        EXPECT_EQ(fax.pages[0].row(1, 62, 74), "..########..");
        ASSERT_EQ(fax.pages[1].height, 1) << "a page without a leading EOL keeps its first line";
        EXPECT_TRUE(fax.pages[1].row_white(0));
    }
}

TEST(FaxDecoder, RefusesBrokenStreams)
{
    // No end-of-page sequence after the last line.
    EXPECT_THROW(decode_fax(fax_file(0, {"0000", eol, white_line, "000", eol})), std::runtime_error);
    // A line one pixel longer than 1728.
    EXPECT_THROW(decode_fax(fax_file(0, join({{"0000", eol, "010011011", "000111" /* white 1 */, "0", eol}, end_of_page(6)}))),
                 std::runtime_error);
    // MR flag, but no tag bits after the EOLs.
    Bytes untagged = fax_file(0, join({{"0000", eol, white_line, "000", eol}, end_of_page(6)}));
    untagged[14] = 2;
    EXPECT_THROW(decode_fax(untagged), std::runtime_error);
}

}  // namespace
