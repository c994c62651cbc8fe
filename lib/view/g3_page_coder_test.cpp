// The G3 page coder: leading EOL, lines with fill so that each EOL ends its byte, the
// end of the page, bytes drained in pieces, and the bit order reversed for MSB-first.

#include "view/g3_page_coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs '0'/'1' (transmission order) first bit in bit 0; returns the bit count too.
Bytes pack(const std::string& pattern)
{
    Bytes bytes((pattern.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    return bytes;
}

void add(telk::G3PageCoder& coder, const std::string& codes)
{
    const Bytes bits = pack(codes);
    coder.add_line(bits.data(), codes.size());
}

Bytes finished(const telk::G3PageCoder& coder)
{
    return Bytes(coder.data(), coder.data() + coder.size());
}

// White 1728 (make-up) and white 0: a line without ink.
const std::string blank = "010011011" "00110101";
// White 64, black 8, white 1656.
const std::string inked = "11011" "00110101" "000101" "010011010" "01011001";

TEST(G3PageCoder, LinesFollowTheLeadingEolEachEndedByAnEolEndingItsByte)
{
    telk::G3PageCoder coder;
    coder.begin_page();
    EXPECT_EQ(finished(coder), (Bytes{0x00, 0x80}));
    add(coder, blank);
    EXPECT_EQ(finished(coder), (Bytes{0x00, 0x80, 0xB2, 0x59, 0x01, 0x80}));
    add(coder, inked);
    EXPECT_EQ(finished(coder), (Bytes{0x00, 0x80, 0xB2, 0x59, 0x01, 0x80, 0x9B, 0x15, 0x95, 0xA5, 0x09, 0x80}));
    // Five more EOLs, 12 bits each without fill: 60 bits, the last byte's rest 0.
    coder.end_page();
    const Bytes page = finished(coder);
    ASSERT_EQ(page.size(), 12u + 8u);
    EXPECT_EQ(Bytes(page.begin() + 12, page.end()), (Bytes{0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08}));
}

TEST(G3PageCoder, DrainingKeepsTheByteBegunAndTheAlignment)
{
    telk::G3PageCoder whole;
    telk::G3PageCoder drained;
    Bytes pieces;
    whole.begin_page();
    drained.begin_page();
    for (int i = 0; i < 50; ++i) {
        add(whole, i % 3 ? blank : inked);
        add(drained, i % 3 ? blank : inked);
        if (i % 7 == 0) {
            pieces.insert(pieces.end(), drained.data(), drained.data() + drained.size());
            drained.drop_finished();
        }
    }
    whole.end_page();
    drained.end_page();
    pieces.insert(pieces.end(), drained.data(), drained.data() + drained.size());
    EXPECT_EQ(pieces, finished(whole));
}

TEST(G3PageCoder, ReversesTheBitsOfEachByte)
{
    Bytes bytes = {0x00, 0x80, 0x01, 0xB2, 0xFF, 0x35};
    telk::reverse_bits(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (Bytes{0x00, 0x01, 0x80, 0x4D, 0xFF, 0xAC}));
}

}  // namespace
