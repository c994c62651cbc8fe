/*
 * Turns a fax file back into pixels, so that tests can compare pages with expected rows. The bytes
 * after the 16-byte header become a list of bits, which is cut into pages at the end-of-page
 * sequences, and each page is decoded by the external program g3topbm from netpbm. MR tag bits are
 * checked and removed while cutting, so the later steps see plain one-dimensional lines, each
 * ending in its EOL. Malformed input throws std::runtime_error rather than giving a partial page.
 * The remaining helpers build bit patterns and compare rows of a decoded page.
 */
#include "fax_decoder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>

namespace {

constexpr int eol_zeros = 11;

struct Eol {
    std::size_t start;  // first of its 11 zeros
    std::size_t end;    // first bit after it (after the tag bit in MR mode)
};

// An EOL is a 1 after at least 11 zeros, a run that valid line data cannot contain. Longer runs
// are fill: with 14 zeros and the 1 at bit 14, start is 3 and end is 15, so the three extra zeros
// stay with the line before.
std::vector<Eol> find_eols(const Bits& bits, bool mr)
{
    std::vector<Eol> eols;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (!bits[i]) {
            ++zeros;
            continue;
        }
        if (zeros >= eol_zeros) {
            Eol eol{i - eol_zeros, i + 1};
            if (mr) {
                // A tag of 1 says that the next line is coded one-dimensionally. Dropping the tags
                // is sound only because a 0 is refused here; a line coded against the one above it
                // could not be decoded as plain data.
                if (eol.end >= bits.size() || !bits[eol.end]) throw std::runtime_error("MR EOL without tag bit 1");
                // This leaves i on the tag bit and end one past it, so the loop goes on at the
                // first bit of the next line.
                i = eol.end++;
            }
            eols.push_back(eol);
        }
        zeros = 0;
    }
    return eols;
}

void append_eol(Bits& bits)
{
    append_bits(bits, "000000000001");
}

}  // namespace

// The range is half open: x1 itself is not included.
std::string FaxPage::row(int y, int x0, int x1) const
{
    std::string text;
    for (int x = x0; x < x1; ++x) text += is_black(x, y) ? '#' : '.';
    return text;
}

bool FaxPage::row_white(int y) const
{
    for (int x = 0; x < width; ++x)
        if (is_black(x, y)) return false;
    return true;
}

// The lowest bit of a byte comes first. The bytes 00 08 thus give eleven zeros, a 1 and four more
// zeros: an EOL and the start of what follows.
Bits stream_bits(const Bytes& file)
{
    Bits bits;
    for (std::size_t i = 16; i < file.size(); ++i)
        for (int b = 0; b < 8; ++b) bits.push_back((file[i] >> b) & 1);
    return bits;
}

// The first EOL opens the stream and belongs to no line. After that, an EOL standing alone ends a
// line, and two or more with no bit between them end a page. The first of such a group still
// closes the last line, so seven in a row are counted as 6. Fill between two EOLs breaks the
// group, because start then no longer equals the previous end.
SplitFax split_pages(const Bits& stream, bool mr)
{
    const std::vector<Eol> eols = find_eols(stream, mr);
    if (eols.empty()) throw std::runtime_error("no leading EOL");
    SplitFax split;
    std::size_t page_start = eols[0].end;
    Bits page;
    std::size_t copied = page_start;
    // Copies one line up to the end of its EOL, leaving out its MR tag bit.
    auto copy_line = [&](const Eol& eol) {
        for (std::size_t i = copied; i < eol.end - (mr ? 1 : 0); ++i) page.push_back(stream[i]);
        copied = eol.end;
    };
    std::size_t k = 1;
    while (k < eols.size()) {
        copy_line(eols[k]);
        std::size_t group = 1;
        while (k + group < eols.size() && eols[k + group].start == eols[k + group - 1].end) ++group;
        if (group >= 2) {
            split.pages.push_back(page);
            split.end_of_page_eols.push_back(static_cast<int>(group - 1));
            page.clear();
            // Skips the rest of the group, so the next page begins with its first line and has no
            // leading EOL.
            copied = eols[k + group - 1].end;
        }
        k += group;
    }
    if (!page.empty()) throw std::runtime_error("lines after the last end-of-page sequence");
    split.trailing_bits = stream.size() - copied;
    return split;
}

namespace {

// g3topbm stops at 14400 lines without a word, and a page can be taller (a large vertical
// scale). So a page is decoded in pieces of at most this many lines, each piece a page
// of its own for g3topbm, and the pieces put together again.
constexpr std::size_t lines_per_piece = 10000;

// Where each line of a page's bits (as split_pages gives them) ends: after its EOL.
std::vector<std::size_t> line_ends(const Bits& page)
{
    // The tag bits are already gone, so MR pages need no special case. Each end is one past the
    // EOL's 1, which makes it the start of the next line too.
    std::vector<std::size_t> ends;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (!page[i]) {
            ++zeros;
            continue;
        }
        if (zeros >= eol_zeros) ends.push_back(i + 1);
        zeros = 0;
    }
    return ends;
}

// Adds what split_pages took away: an EOL in front and six behind, which follow the EOL of the
// last line. pack_bits puts the first bit lowest in each byte, hence -reversebits. With
// -stop_error a damaged line makes the program fail instead of being passed over.
FaxPage decode_piece(const Bits& page_bits)
{
    Bits bits;
    append_eol(bits);
    bits.insert(bits.end(), page_bits.begin(), page_bits.end());
    for (int i = 0; i < 6; ++i) append_eol(bits);
    const Bytes packed = pack_bits(bits);

    TempDir dir;
    write_file(dir / "page.g3", packed);
    const std::string command = "g3topbm -reversebits -width=1728 -stop_error " + (dir / "page.g3") + " > " +
                                (dir / "page.pbm") + " 2> " + (dir / "errors.txt");
    const int status = std::system(command.c_str());
    if (status != 0) {
        Bytes errors = read_file(dir / "errors.txt");
        throw std::runtime_error("g3topbm failed (is netpbm installed?): " + std::string(errors.begin(), errors.end()));
    }

    const Bytes pbm = read_file(dir / "page.pbm");
    FaxPage page;
    int consumed = 0;
    // %n stores how many characters were read but does not add to sscanf's result, so success is
    // 2. One whitespace byte separates the height from the pixels, hence the + 1 below.
    if (std::sscanf(reinterpret_cast<const char*>(pbm.data()), "P4 %d %d%n", &page.width, &page.height, &consumed) != 2)
        throw std::runtime_error("g3topbm wrote no PBM");
    // PBM rows are padded to whole bytes: 1728 pixels take 216.
    const std::size_t row_bytes = static_cast<std::size_t>(page.width + 7) / 8;
    const std::size_t data = static_cast<std::size_t>(consumed) + 1;
    if (pbm.size() < data + row_bytes * static_cast<std::size_t>(page.height)) throw std::runtime_error("short PBM");
    page.black.resize(static_cast<std::size_t>(page.width) * page.height);
    // PBM keeps the leftmost pixel in the highest bit, the reverse of the fax stream, and a 1 is
    // black.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            page.black[static_cast<std::size_t>(y) * page.width + x] =
                (pbm[data + y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    return page;
}

}  // namespace

// Cutting between lines is possible because each line is coded without reference to the one above.
// A page of 25000 lines is decoded as 10000, 10000 and 5000, with cuts after ends[9999] and
// ends[19999].
FaxPage decode_page(const Bits& page_bits)
{
    const std::vector<std::size_t> ends = line_ends(page_bits);
    FaxPage whole;
    whole.width = 1728;
    std::size_t begin = 0;
    for (std::size_t first = 0; first < ends.size(); first += lines_per_piece) {
        const std::size_t end = ends[std::min(first + lines_per_piece, ends.size()) - 1];
        const FaxPage piece = decode_piece(Bits(page_bits.begin() + static_cast<std::ptrdiff_t>(begin),
                                                page_bits.begin() + static_cast<std::ptrdiff_t>(end)));
        if (piece.width != 1728) throw std::runtime_error("a page is not 1728 pixels wide");
        whole.height += piece.height;
        whole.black.insert(whole.black.end(), piece.black.begin(), piece.black.end());
        begin = end;
    }
    // Each EOL must have given one row, so a line that g3topbm dropped or added fails here instead
    // of shifting the rows below it.
    if (whole.height != static_cast<int>(ends.size())) throw std::runtime_error("lines lost in decoding");
    return whole;
}

DecodedFax decode_fax(const Bytes& file)
{
    if (file.size() < 16) throw std::runtime_error("fax file shorter than its header");
    DecodedFax fax;
    fax.header.assign(file.begin(), file.begin() + 16);
    // Bit 1 of header byte 14 marks MR coding, where a tag bit follows each EOL.
    const bool mr = (file[14] & 2) != 0;
    fax.split = split_pages(stream_bits(file), mr);
    for (const Bits& page : fax.split.pages) fax.pages.push_back(decode_page(page));
    return fax;
}

DecodedFax decode_fax_file(const std::string& path)
{
    return decode_fax(read_file(path));
}

// The reverse of the bit order in stream_bits. The last byte is filled with zeros: 12 bits take 2
// bytes, with the top four bits of the second left 0.
Bytes pack_bits(const Bits& bits)
{
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return bytes;
}

// Any character other than '1' adds a 0, so a blank in a pattern would count as a bit.
void append_bits(Bits& bits, const std::string& pattern)
{
    for (char c : pattern) bits.push_back(c == '1');
}

// Besides matching the rows at x0, this demands white on both sides of them. With x0 = 100 and a
// row 16 wide, ink before pixel 100 or from 116 on fails. On a line without ink find gives npos,
// which is larger than any x0, so the left check passes.
void expect_rows(const FaxPage& page, int first_y, int x0, const Rows& rows)
{
    ASSERT_EQ(page.width, 1728);
    ASSERT_GE(page.height, first_y + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = first_y + static_cast<int>(i);
        const std::string actual = page.row(y, 0, 1728);
        EXPECT_EQ(actual.substr(static_cast<std::size_t>(x0), rows[i].size()), rows[i]) << "scan line " << y;
        const std::size_t x1 = static_cast<std::size_t>(x0) + rows[i].size();
        const std::size_t before = actual.find('#');
        const std::size_t after = actual.find('#', x1);
        EXPECT_TRUE(before >= static_cast<std::size_t>(x0)) << "scan line " << y << ": ink at pixel " << before;
        EXPECT_EQ(after, std::string::npos) << "scan line " << y << ": ink at pixel " << after;
    }
}

// Widens across only: "#." at scale 3 becomes "###...", and the number of rows stays the same.
Rows widened(const Rows& rows, int scale)
{
    Rows result;
    for (const std::string& row : rows) {
        std::string wide;
        for (char pixel : row) wide += std::string(static_cast<std::size_t>(scale), pixel);
        result.push_back(wide);
    }
    return result;
}
