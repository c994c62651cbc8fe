#include "fax/t4_coder.h"

#include "fax/t4_codes.h"

namespace telk {

namespace {

constexpr int16_t border_pixels = 64;

}  // namespace

void T4Coder::put_page_eol()
{
    for (int i = 0; i < 11; ++i) fax_.put_bit(0);
    fax_.put_bit(1);
    if (fax_.mr_coding()) fax_.put_bit(1);
}

void T4Coder::put_code(int16_t index, int16_t white)
{
    const RunCode& entry = white ? white_codes[index] : black_codes[index];
    for (int16_t i = 0; i < entry.bit_count; ++i) fax_.put_bit(static_cast<int16_t>((entry.code >> i) & 1));
}

void T4Coder::put_eol()
{
    // The EOL's last bit (or, in MR mode, the tag bit after it) must end its byte.
    const int16_t mr = fax_.mr_coding();
    const int16_t target = mr ? 2 : 3;
    while (fax_.bit_index != target) fax_.put_bit(0);
    put_code(eol_index, 1);
    if (mr) fax_.put_bit(1);
}

void T4Coder::blank_lines(int16_t count)
{
    fax_.scan_lines = static_cast<int16_t>(fax_.scan_lines + count);
    for (int16_t i = 0; i < count; ++i) {
        put_code(90, 1);  // white make-up 1728
        put_code(0, 1);   // white terminating 0
        put_eol();
    }
}

void T4Coder::end_page(int16_t at_file_end, int16_t page_length, int16_t short_page)
{
    if (!short_page) blank_lines(static_cast<int16_t>(page_length - fax_.scan_lines));
    ++fax_.header.page_count;
    for (int i = at_file_end ? 6 : 7; i > 0; --i) put_page_eol();
    fax_.scan_lines = 0;
    fax_.text_lines = 0;
}

int16_t T4Coder::put_run(int16_t length, int16_t position, int16_t& colour, int16_t last)
{
    int16_t end = static_cast<int16_t>(position + length);
    if (last && end != fax_line_width) {
        length = static_cast<int16_t>(fax_line_width - position);
        end = fax_line_width;
    }
    if (length > 63) {
        put_code(static_cast<int16_t>(length / 64 + 63), colour);
        put_code(static_cast<int16_t>(length % 64), colour);
    } else {
        put_code(length, colour);
    }
    if (last) put_eol();
    colour = colour ? 0 : 1;
    return end;
}

void T4Coder::encode_scan_line(const ScanLine& line)
{
    ++fax_.scan_lines;
    int last_byte = scan_line_bytes - 1;
    while (last_byte > 0 && line[last_byte] == 0xFF) --last_byte;

    int16_t position = 0;
    int16_t colour = 1;
    int16_t run_white = 1;
    int16_t run = border_pixels;
    for (int i = 0; i <= last_byte; ++i) {
        const uint8_t byte = line[i];
        // A byte wholly of the run's colour extends the run without a look at its pixels.
        if (byte == (run_white ? 0xFF : 0x00)) {
            run = static_cast<int16_t>(run + 8);
            continue;
        }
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
        put_run(1, position, colour, 1);
    }
}

}  // namespace telk
