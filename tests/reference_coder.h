#pragma once
// The fax writer and T.4 coder as they were before they appended whole codes: every bit
// put one at a time into an 8192-byte buffer, every run measured pixel by pixel. Kept
// as the model that the fast writer and coder must match byte for byte, including when
// each full block is written out.

#include <cstdint>
#include <vector>

#include "fax/t4_coder.h"

class ReferenceCoder {
public:
    // A fax file whose header and leading EOL are written; `mr` 1 for MR coding.
    explicit ReferenceCoder(int16_t mr) : mr_(mr) {}

    void put_bit(int16_t bit);
    void put_code(int16_t index, int16_t white);
    void put_eol();
    void blank_lines(int16_t count);
    void end_page(int16_t at_file_end, int16_t page_length, int16_t short_page);
    int16_t put_run(int16_t length, int16_t position, int16_t& colour, int16_t last);
    void encode_scan_line(const telk::ScanLine& line);

    // The coded stream as the file holds it after close: the blocks written, then what
    // is buffered.
    std::vector<uint8_t> stream() const;

    std::vector<uint8_t> written;  // the blocks written so far (after the 18 header bytes)
    uint8_t buffer[telk::fax_buffer_size]{};
    int16_t byte_count = 0;
    int16_t bit_index = 9;
    int16_t scan_lines = 0;
    int16_t text_lines = 0;
    int16_t page_count = 0;

private:
    void put_page_eol();

    int16_t mr_;
};
