/*
 * Turns runs of pixels into T.4 codes and packs the bits, lowest bit first, into a buffer that
 * moves to `written` in full blocks. encode_scan_line or the rasteriser measures the runs, put_run
 * picks the table entries for each, and put_code sends their bits through put_bit, which alone
 * moves the buffer position. That position carries over from line to line, because put_eol pads
 * according to it. end_page comes after the last line of a page, since it fills the page up from
 * scan_lines and then resets that count.
 */
#include "reference_coder.h"

#include <cstring>

#include "reference_t4_codes.h"

using namespace telk;

void ReferenceCoder::put_bit(int16_t bit)
{
    if (bit_index < 7) {
        ++bit_index;
    } else {
        ++byte_count;
        bit_index = 0;
        // A full buffer waits until a bit needs one more byte. The block then goes out, and the
        // buffer must be cleared because bits are ORed in.
        if (byte_count > fax_buffer_size) {
            written.insert(written.end(), buffer, buffer + fax_buffer_size);
            std::memset(buffer, 0, sizeof buffer);
            byte_count = 1;
        }
    }
    if (bit != 0) buffer[byte_count - 1] |= static_cast<uint8_t>(1u << bit_index);
}

void ReferenceCoder::put_page_eol()
{
    for (int i = 0; i < 11; ++i) put_bit(0);
    put_bit(1);
    if (mr_) put_bit(1);
}

// The code that entry `index` of the coder's tables stands for, from the T.4 rows: 0 to
// 63 terminating, 64 to 90 make-up, 91 to 103 extended make-up, 104 the EOL, 105 nothing.
static const char* code_bits(int16_t index, int16_t white)
{
    using namespace reference_t4;
    if (index < 64) return (white ? white_terminating : black_terminating)[index].bits;
    if (index < 91) return (white ? white_make_up : black_make_up)[index - 64].bits;
    if (index < 104) return extended_make_up[index - 91].bits;
    if (index == 104) return eol;
    return "";
}

void ReferenceCoder::put_code(int16_t index, int16_t white)
{
    for (const char* bit = code_bits(index, white); *bit != '\0'; ++bit) put_bit(*bit == '1' ? 1 : 0);
}

void ReferenceCoder::put_eol()
{
    // The fill makes the EOL end on a byte boundary. Its 12 bits take bits 4 to 7 and one more
    // byte in MH mode; the tag bit makes 13 in MR mode, so the fill stops one bit earlier.
    const int16_t target = mr_ ? 2 : 3;
    while (bit_index != target) put_bit(0);
    put_code(104, 1);
    if (mr_) put_bit(1);
}

void ReferenceCoder::blank_lines(int16_t count)
{
    scan_lines = static_cast<int16_t>(scan_lines + count);
    for (int16_t i = 0; i < count; ++i) {
        put_code(90, 1);
        put_code(0, 1);
        put_eol();
    }
}

void ReferenceCoder::end_page(int16_t at_file_end, int16_t page_length, int16_t short_page)
{
    if (!short_page) blank_lines(static_cast<int16_t>(page_length - scan_lines));
    ++page_count;
    for (int i = at_file_end ? 6 : 7; i > 0; --i) put_page_eol();
    scan_lines = 0;
    text_lines = 0;
}

int16_t ReferenceCoder::put_run(int16_t length, int16_t position, int16_t& colour, int16_t last)
{
    int16_t end = static_cast<int16_t>(position + length);
    // The last run is stretched or cut to reach the line width exactly, so callers need not know
    // what is left.
    if (last && end != fax_line_width) {
        length = static_cast<int16_t>(fax_line_width - position);
        end = fax_line_width;
    }
    if (length > 63) {
        // A run of 200 gives entry 200 / 64 + 63 = 66, for 192 pixels, then the terminating code
        // for 8. A rest of 0 is coded too.
        put_code(static_cast<int16_t>(length / 64 + 63), colour);
        put_code(static_cast<int16_t>(length % 64), colour);
    } else {
        put_code(length, colour);
    }
    if (last) put_eol();
    colour = colour ? 0 : 1;
    return end;
}

void ReferenceCoder::encode_scan_line(const ScanLine& line)
{
    ++scan_lines;
    int last_byte = scan_line_bytes - 1;
    while (last_byte > 0 && line[last_byte] == 0xFF) --last_byte;

    int16_t position = 0;
    int16_t colour = 1;
    int16_t run_white = 1;
    // The white border of 64 pixels is already counted in the first run.
    int16_t run = 64;
    for (int i = 0; i <= last_byte; ++i) {
        const uint8_t byte = line[i];
        for (int bit = 7; bit >= 0; --bit) {
            const int16_t white = (byte >> bit) & 1;
            if (white == run_white) {
                ++run;
            } else {
                position = put_run(run, position, colour, 0);
                run_white = white;
                run = 1;
            }
        }
    }
    if (run_white) {
        put_run(run, position, colour, 1);
    } else {
        position = put_run(run, position, colour, 0);
        // Black ink came last, so a white run closes the line. put_run replaces the 1 by the rest,
        // 0 at the right edge.
        put_run(1, position, colour, 1);
    }
}

std::vector<uint8_t> ReferenceCoder::stream() const
{
    std::vector<uint8_t> bytes = written;
    bytes.insert(bytes.end(), buffer, buffer + byte_count);
    return bytes;
}
