#pragma once
// ITU-T T.4 one-dimensional coding: Modified Huffman run codes for each scan line, EOLs
// with fill bits, blank lines, page padding and the end-of-page sequence. In MR mode every
// line is still coded one-dimensionally, and each EOL carries the tag bit 1.

#include <cstdint>

struct RunCode {
    int16_t bit_count;
    uint16_t code;  // first transmitted bit in bit 0
};

inline constexpr int run_code_count = 106;
inline constexpr int16_t eol_index = 104;    // eleven 0 bits and a 1
inline constexpr int16_t empty_index = 105;  // writes nothing

// Indexed alike: 0-63 terminating codes, 64-90 make-up codes for 64-1728, 91-103 the
// extended make-up codes for 1792-2560 shared by both colours, 104 EOL, 105 empty.
extern const RunCode white_codes[run_code_count];
extern const RunCode black_codes[run_code_count];

// Writes entry `index` of white_codes (white non-zero) or black_codes.
void put_code(int16_t index, int16_t white);
// Fill bits, the EOL and in MR mode the tag bit; the next line starts on a byte boundary.
void put_eol();
// Adds `count` to the page's scan lines and writes that many all-white lines.
void blank_lines(int16_t count);
// Pads the page to its length (unless short pages), counts it, writes the end-of-page
// sequence (6 EOLs between input files and at the end, 7 inside a text file) and resets
// the page's line counters.
void end_page(int16_t at_file_end);
// Codes a run of `length` pixels in `colour` (1 white, 0 black) starting at fax pixel
// `position`, then flips `colour`. A `last` run is stretched or cut to end at pixel 1728
// and followed by the EOL. Returns the fax pixel where the run ends.
int16_t put_run(int16_t length, int16_t position, int16_t& colour, int16_t last);
// Codes the global scan_line as one line of the current page, after the 64-pixel border.
void encode_scan_line();
