// A page's lines as CCITTFaxDecode data: the first line moved to a byte boundary from
// wherever in its byte it begins, its fill adjusted, later lines copied as they stand,
// MR tag bits kept, the bits turned to PDF's order; pages that are not whole refused.
// The data made a piece at a time are those made at once, whatever the piece.

#include "view/pdf_page_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view/g3_page_coder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits in transmission order as '0'/'1'.
struct BitString {
    std::string bits;

    void add(const std::string& pattern) { bits += pattern; }
    // Zero fill bits, then an EOL (and the tag bit 1) whose last bit ends a byte;
    // `extra` more fill bits before it.
    void eol(bool mr, std::size_t extra = 0)
    {
        const std::size_t tail = 12 + (mr ? 1 : 0);
        while ((bits.size() + tail) % 8 != 0) bits += '0';
        bits += std::string(extra, '0');
        bits += "000000000001";
        if (mr) bits += '1';
    }
    // Packed with the first bit in bit 0; free bits of the last byte 0.
    Bytes lsb_first() const
    {
        Bytes bytes((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        return bytes;
    }
    // Packed with the first bit in bit 7, as PDF reads.
    Bytes msb_first() const
    {
        Bytes bytes((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        return bytes;
    }
};

// White 1728 and white 0; white 64, black 8, white 1656; and one ending in zeros (white 3
// is 1000), so that the search for the EOL must not stop at a code's own zeros.
const std::string blank = "010011011" "00110101";
const std::string inked = "11011" "00110101" "000101" "010011010" "01011001";
const std::string zeros_at_end = "11011" "00110101" "0000111" "1000";

TEST(PdfPageData, TheFirstLineIsMovedToAByteBoundaryWhereverItBegins)
{
    for (bool mr : {false, true})
        for (int first_bit = 0; first_bit < 8; ++first_bit)
            for (std::size_t extra_fill : {0u, 8u, 16u}) {
                SCOPED_TRACE("mr " + std::to_string(mr) + ", first bit " + std::to_string(first_bit) + ", extra fill " +
                             std::to_string(extra_fill));
                // The file: the end of the end-of-page sequence before (whose bits are
                // not looked at), then the page's three lines.
                BitString file;
                file.add(std::string(static_cast<std::size_t>(first_bit), '1'));
                file.add(zeros_at_end);
                file.eol(mr, extra_fill);
                const std::size_t first_line_end = file.bits.size();
                file.add(inked);
                file.eol(mr, extra_fill);
                file.add(blank);
                file.eol(mr);
                const Bytes bytes = file.lsb_first();

                // The data: an EOL ending its byte; the first line as it stood up to its
                // EOL's last 1, fill so that the 1 (or the tag bit) ends a byte, the 1 and
                // the tag bit; then the rest as it stood.
                BitString expected;
                expected.eol(mr);
                const std::size_t one = first_line_end - 1 - (mr ? 1 : 0);
                expected.add(file.bits.substr(static_cast<std::size_t>(first_bit), one - static_cast<std::size_t>(first_bit)));
                while ((expected.bits.size() + 1 + (mr ? 1 : 0)) % 8 != 0) expected.add("0");
                expected.add(mr ? "11" : "1");
                expected.add(file.bits.substr(first_line_end));

                Bytes out = {0xAA};  // appended to what is there
                ASSERT_TRUE(telk::append_pdf_page_data(bytes.data(), bytes.size(), first_bit, mr, out));
                Bytes want = {0xAA};
                const Bytes data = expected.msb_first();
                want.insert(want.end(), data.begin(), data.end());
                EXPECT_EQ(out, want);
            }
}

TEST(PdfPageData, MhDataAreTheG3PageOfTheSameLinesInPdfBitOrder)
{
    // The G3 page coder puts lines together from their codes alone: a first page with the
    // least fill must come out the same, bit order aside.
    BitString file;
    for (const std::string* line : {&inked, &blank, &zeros_at_end, &inked}) {
        file.add(*line);
        file.eol(false);
    }
    const Bytes bytes = file.lsb_first();
    Bytes out;
    ASSERT_TRUE(telk::append_pdf_page_data(bytes.data(), bytes.size(), 0, false, out));

    telk::G3PageCoder coder;
    coder.begin_page();
    for (const std::string* line : {&inked, &blank, &zeros_at_end, &inked}) {
        const Bytes codes = BitString{*line}.lsb_first();
        coder.add_line(codes.data(), line->size());
    }
    Bytes g3(coder.data(), coder.data() + coder.size());
    telk::reverse_bits(g3.data(), g3.size());
    EXPECT_EQ(out, g3);
}

// Each page of a file read through one object, a few bytes at a time: pieces that end
// inside the first line, inside the long fill before its EOL or inside a later line give
// the data made at once; no byte outside the page is read, and no piece given is longer
// than a piece.
TEST(PdfPageData, DataMadeInPiecesOfAnySizeAreThoseMadeAtOnce)
{
    for (bool mr : {false, true}) {
        // Two pages after a header of 3 bytes: the first begins at bit 5 and has 40 extra
        // fill bits before its first EOL; the second follows on a byte boundary.
        BitString first;
        first.add("11111");
        first.add(zeros_at_end);
        first.eol(mr, 40);
        first.add(inked);
        first.eol(mr);
        first.add(blank);
        first.eol(mr);
        BitString second;
        second.add(inked);
        second.eol(mr);
        const Bytes header = {0x11, 0x22, 0x33};
        Bytes file = header;
        const Bytes first_bytes = first.lsb_first();
        const Bytes second_bytes = second.lsb_first();
        file.insert(file.end(), first_bytes.begin(), first_bytes.end());
        file.insert(file.end(), second_bytes.begin(), second_bytes.end());
        const struct {
            std::uint64_t begin;
            int first_bit;
            std::uint64_t end;
        } pages[] = {
            {header.size(), 5, header.size() + first_bytes.size()},
            {header.size() + first_bytes.size(), 0, file.size()},
        };
        Bytes whole[2];
        ASSERT_TRUE(telk::append_pdf_page_data(first_bytes.data(), first_bytes.size(), 5, mr, whole[0]));
        ASSERT_TRUE(telk::append_pdf_page_data(second_bytes.data(), second_bytes.size(), 0, mr, whole[1]));

        for (std::size_t piece : {1u, 2u, 3u, 7u, 64u * 1024u}) {
            SCOPED_TRACE("mr " + std::to_string(mr) + ", pieces of " + std::to_string(piece));
            std::size_t page = 0;
            telk::PdfPageData data(
                [&](std::uint64_t offset, std::uint8_t* into, std::size_t size) {
                    ASSERT_GE(offset, pages[page].begin);
                    ASSERT_LE(offset + size, pages[page].end);
                    ASSERT_LE(size, piece);
                    std::copy(file.begin() + static_cast<std::ptrdiff_t>(offset),
                              file.begin() + static_cast<std::ptrdiff_t>(offset + size), into);
                },
                mr, piece);
            // The first page again after the second: nothing of a page is kept for the next.
            for (std::size_t p : {0u, 1u, 0u}) {
                page = p;
                ASSERT_TRUE(data.find_first_line(pages[p].begin, pages[p].first_bit, pages[p].end));
                EXPECT_EQ(data.size(), whole[p].size());
                Bytes out;
                data.write([&](const std::uint8_t* bytes, std::size_t size) {
                    EXPECT_LE(size, piece);
                    out.insert(out.end(), bytes, bytes + size);
                });
                EXPECT_EQ(out, whole[p]) << "page " << p + 1;
            }
        }
    }
}

TEST(PdfPageData, BytesThatAreNotAWholePageAreRefused)
{
    const struct {
        const char* what;
        std::string bits;
        int first_bit;
    } cases[] = {
        {"no EOL", "01001101100110101000000000", 0},
        {"ten zeros and a 1 are no EOL", blank + "00000000001", 0},
        {"an EOL that does not end its byte", blank + "0000000000001", 0},
        {"no bits after the first bit", "1111111", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = BitString{c.bits}.lsb_first();
        Bytes out = {1, 2, 3};
        EXPECT_FALSE(telk::append_pdf_page_data(bytes.data(), bytes.size(), c.first_bit, false, out));
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

}  // namespace
