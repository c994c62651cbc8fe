#pragma once
// Decodes our fax files with an independent decoder, netpbm's g3topbm, page by page.
//
// g3topbm stops at the first end-of-page sequence, drops a page's first line unless an
// EOL comes before it, and knows nothing of MR tag bits. So the file is split here, bit
// for bit, at each end-of-page sequence; each page gets an EOL in front, loses its tag
// bits (our MR lines are all one-dimensional) and gets a plain end-of-page sequence, and
// only then is decoded.

#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

using Bits = std::vector<bool>;

struct FaxPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> black;  // width * height, 1 where the pixel is black

    bool is_black(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x] != 0; }
    // Pixels x0 .. x1 - 1 of row y as '#' (black) and '.' (white).
    std::string row(int y, int x0, int x1) const;
    // True when row y has no black pixel.
    bool row_white(int y) const;
};

struct SplitFax {
    std::vector<Bits> pages;          // each page's lines, every one ending in its EOL
    std::vector<int> end_of_page_eols; // the EOLs of each page's end-of-page sequence
    std::size_t trailing_bits = 0;    // bits after the last end-of-page sequence
};

// The coded bits of a fax file after its 16-byte header, first transmitted bit first.
Bits stream_bits(const Bytes& file);
// Splits a stream (which starts with the leading EOL) into pages; MR streams lose the tag
// bit after every EOL.
SplitFax split_pages(const Bits& stream, bool mr);
// Decodes one page's bits (as split_pages gives them) with g3topbm; throws on failure.
FaxPage decode_page(const Bits& page);

struct DecodedFax {
    Bytes header;
    SplitFax split;
    std::vector<FaxPage> pages;
};

// Splits and decodes a whole fax file; MR mode is read from the header's flags.
DecodedFax decode_fax(const Bytes& file);
DecodedFax decode_fax_file(const std::string& path);

// Pictures as rows of '#' (black) and '.' (white).
using Rows = std::vector<std::string>;
// Checks scan lines first_y.. of the page against `rows`, each from fax pixel x0 on, and
// white everywhere else on those lines.
void expect_rows(const FaxPage& page, int first_y, int x0, const Rows& rows);
// Each pixel of the rows repeated `scale` times across.
Rows widened(const Rows& rows, int scale);

// Packs bits into bytes, first bit in bit 0; the last byte's free bits are 0.
Bytes pack_bits(const Bits& bits);
// Appends the bits of a '0'/'1' string.
void append_bits(Bits& bits, const std::string& pattern);
