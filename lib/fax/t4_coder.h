#pragma once
// ITU-T T.4 one-dimensional coding: Modified Huffman run codes for each scan line, EOLs
// with fill bits, blank lines, page padding and the end-of-page sequence. In MR mode every
// line is still coded one-dimensionally, and each EOL carries the tag bit 1.

#include <array>
#include <cstdint>
#include <span>

#include "fax/fax_writer.h"

namespace telk {

// One line of 1728 pixels: pixel x is bit 7 - (x mod 8) of byte x / 8, 1 white, 0 black.
inline constexpr int scan_line_bytes = 216;
using ScanLine = std::array<uint8_t, scan_line_bytes>;

// The coder writes through the fax writer it is given and keeps no state of its own: the
// bit position, the page counters and where the line coded last lies are the writer's.
// Codes go in whole, through a CodeAppender; the pixels where runs change are found a byte
// of the line at a time, from a table of each byte's changes.
class T4Coder {
public:
    explicit T4Coder(FaxWriter& fax) : fax_(fax) {}

    // Writes entry `index` of white_codes (white non-zero) or black_codes.
    void put_code(int16_t index, int16_t white);
    // Fill bits, the EOL and in MR mode the tag bit; the next line starts on a byte boundary.
    void put_eol();
    // Adds `count` to the page's scan lines and writes that many all-white lines.
    void blank_lines(int16_t count);
    // Pads the page to `page_length` scan lines (unless `short_page`), counts it (a page
    // past what the header can count throws FaxFileFailed, see FaxWriter::count_page), writes
    // the end-of-page sequence (6 EOLs between input files and at the end, 7 inside a
    // text file) and resets the page's line counters.
    void end_page(int16_t at_file_end, int16_t page_length, int16_t short_page);
    // Codes a run of `length` pixels in `colour` (1 white, 0 black) starting at fax pixel
    // `position`, then flips `colour`. A `last` run is stretched or cut to end at pixel
    // 1728 and followed by the EOL. Returns the fax pixel where the run ends.
    int16_t put_run(int16_t length, int16_t position, int16_t& colour, int16_t last);
    // Codes `line` as one line of the current page, after the 64-pixel border, and
    // counts it. Pixels 1664 on have no room after the border and are coded white.
    void encode_scan_line(const ScanLine& line);
    // The same, with a black run of length 0 coded at each pixel of `breaks` (ascending,
    // below 1664) that lies inside a white run: the white run is coded up to it, then the
    // black run of 0, then the white run goes on. (An underlined character of width 0
    // leaves such a mark.)
    void encode_scan_line(const ScanLine& line, std::span<const int16_t> breaks);
    // Codes all 1728 pixels of `line` as one line of the current page, without the
    // border, and counts it: a document page's line, which fills the fax's width.
    void encode_page_line(const ScanLine& line);
    // Codes the line that encode_scan_line (or this) coded last once more, by copying its
    // bytes, and counts it: the same bytes as coding it again, which a line that began
    // on a byte boundary (after an EOL, not after an end-of-page sequence) always has.
    // Only when nothing was written since, that line began on a byte boundary and its
    // bytes are still in the writer's buffer; returns false, writing nothing, otherwise.
    bool repeat_scan_line();

private:
    void encode_changes(const int16_t* change, int count, int start, int end);

    FaxWriter& fax_;
};

}  // namespace telk
