#pragma once
// A strict reader of our fax files, for the fuzz targets: it accepts a file only when it
// is exactly what the converter is meant to write, and says what is wrong otherwise. It is
// the library's fax reader (lib/fax/fax_reader.h) with the converter's conventions checked
// as well.
//
// Accepted: the 16-byte "ZyXEL" header (version 2, line width 1728, the expected flags),
// the leading EOL, then pages. A page is one or more lines; a line is Modified Huffman
// runs, alternately white and black and starting white, each an optional make-up code
// and a terminating code, adding up to exactly 1728 pixels, the first run white and at
// least 64 pixels long (the left border), the last code a white terminating code; then
// 0 to 7 fill bits and the EOL (and in MR mode the tag bit 1), so that the next line
// starts on a byte boundary. A page ends with 6 or 7 EOLs without fill (each with its tag
// bit in MR mode); the next page follows at once. After the last page only the zero bits
// that fill its last byte may follow, and the header's page count is the pages found.
//
// The coder's own tables are checked against a table of the recommendation's codes in the
// unit tests (tests/reference_t4_codes.h), and the end-to-end tests decode with g3topbm.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int fax_row_bytes = 216;

struct FaxLayout {
    int flags = 0;                    // header flags: bit 0 fine resolution, bit 1 MR
    int page_count = 0;               // as the header gives it
    std::vector<int> lines_per_page;  // coded lines of each page found
    std::vector<int> end_of_page_eols;  // 6 or 7 for each page
    std::vector<int> white_top_lines;   // lines without ink at the top of each page
    // Every line of every page in order, when asked for: 216 bytes of 1728 pixels, the
    // leftmost in the most significant bit, 1 white and 0 black; one block for all of
    // them, since every input keeps a page of them.
    bool keep_rows = false;
    std::vector<uint8_t> row_bytes;

    std::size_t row_count() const { return row_bytes.size() / fax_row_bytes; }

    // The file's bytes, as read by require_well_formed_fax (WiredRun::finish_fax takes them
    // into finished_fax()).
    std::string file;
    const uint8_t* row(std::size_t y) const { return row_bytes.data() + y * fax_row_bytes; }
};

// Checks a whole fax file held in memory. Returns "" when it is well formed (and fills
// `layout`; its rows too when layout.keep_rows is set), else a description of the first
// fault found and where.
std::string check_fax(const uint8_t* data, std::size_t size, FaxLayout& layout);

// Reads the file at `path` and checks it; its header flags must be `expected_flags`, the
// last page must end with 6 EOLs, as every run ends, and every page must begin with 8
// white lines, as the converter starts every page. Prints the fault and aborts the
// process when the file is not well formed, so that a fuzzer records the input.
FaxLayout require_well_formed_fax(const char* path, int expected_flags, bool keep_rows = false);

// Aborts with a message on standard error: an invariant of the converter is broken.
[[noreturn]] void invariant_broken(const std::string& what);
