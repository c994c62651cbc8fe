#include "fax/t4_coder.h"

#include <bit>
#include <cstring>

#include "fax/t4_codes.h"

namespace telk {

namespace {

constexpr int16_t border_pixels = 64;
constexpr int line_pixels = scan_line_bytes * 8;
constexpr int line_words = scan_line_bytes / 8;

const RunCode* codes_of(int16_t white)
{
    return white ? white_codes : black_codes;
}

void append_code(CodeAppender& out, const RunCode& entry)
{
    out.put(entry.code, entry.bit_count);
}

// The codes of a run of `length` pixels (up to 2623): a make-up code and a terminating
// code above 63, appended as one.
void append_length(CodeAppender& out, int length, const RunCode* table)
{
    if (length <= 63) {
        append_code(out, table[length]);
        return;
    }
    const RunCode& makeup = table[length / 64 + 63];
    const RunCode& terminating = table[length % 64];
    out.put(makeup.code | static_cast<uint32_t>(terminating.code) << makeup.bit_count,
            makeup.bit_count + terminating.bit_count);
}

// Fill bits up to the EOL, so that its last bit (or in MR mode the tag bit after it) ends
// a byte, then the EOL and in MR mode the tag bit 1.
void append_eol(CodeAppender& out, int16_t mr)
{
    const int last_bit = mr ? 2 : 3;  // where the fill bits end in their byte
    out.put(0, (last_bit + 1 - out.bits_in_byte()) & 7);
    append_code(out, white_codes[eol_index]);
    if (mr) out.put(1, 1);
}

// T4Coder::put_run on an appender.
int16_t append_run(CodeAppender& out, int16_t length, int16_t position, int16_t& colour, int16_t last, int16_t mr)
{
    int16_t end = static_cast<int16_t>(position + length);
    if (last && end != fax_line_width) {
        length = static_cast<int16_t>(fax_line_width - position);
        end = fax_line_width;
    }
    append_length(out, length, codes_of(colour));
    if (last) append_eol(out, mr);
    colour = colour ? 0 : 1;
    return end;
}

uint64_t load_big_endian(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// The first pixel from `from` on whose bit is not the run's, or line_pixels if none.
// `flip` is all ones for a white run (whose other pixels are the 0 bits), else 0.
int next_change(const uint64_t* words, int from, uint64_t flip)
{
    int word = from >> 6;
    const uint64_t other = (words[word] ^ flip) << (from & 63);
    if (other != 0) return from + std::countl_zero(other);
    while (++word < line_words) {
        const uint64_t bits = words[word] ^ flip;
        if (bits != 0) return word * 64 + std::countl_zero(bits);
    }
    return line_pixels;
}

}  // namespace

void T4Coder::put_code(int16_t index, int16_t white)
{
    CodeAppender out(fax_);
    append_code(out, codes_of(white)[index]);
    out.finish();
}

void T4Coder::put_eol()
{
    CodeAppender out(fax_);
    append_eol(out, fax_.mr_coding());
    out.finish();
}

void T4Coder::blank_lines(int16_t count)
{
    fax_.scan_lines = static_cast<int16_t>(fax_.scan_lines + count);
    const int16_t mr = fax_.mr_coding();
    CodeAppender out(fax_);
    for (int16_t i = 0; i < count; ++i) {
        append_length(out, fax_line_width, white_codes);  // make-up 1728, terminating 0
        append_eol(out, mr);
    }
    out.finish();
}

void T4Coder::end_page(int16_t at_file_end, int16_t page_length, int16_t short_page)
{
    if (!short_page) blank_lines(static_cast<int16_t>(page_length - fax_.scan_lines));
    ++fax_.header.page_count;
    // The end-of-page EOLs have no fill bits: after seven of them (12 or 13 bits each) the
    // next page's first line begins within a byte.
    const int16_t mr = fax_.mr_coding();
    CodeAppender out(fax_);
    for (int i = at_file_end ? 6 : 7; i > 0; --i) {
        append_code(out, white_codes[eol_index]);
        if (mr) out.put(1, 1);
    }
    out.finish();
    fax_.scan_lines = 0;
    fax_.text_lines = 0;
}

int16_t T4Coder::put_run(int16_t length, int16_t position, int16_t& colour, int16_t last)
{
    CodeAppender out(fax_);
    const int16_t end = append_run(out, length, position, colour, last, fax_.mr_coding());
    out.finish();
    return end;
}

void T4Coder::encode_scan_line(const ScanLine& line)
{
    ++fax_.scan_lines;
    uint64_t words[line_words];
    for (int i = 0; i < line_words; ++i) words[i] = load_big_endian(line.data() + 8 * i);

    CodeAppender out(fax_);
    out.begin_line();
    // Runs alternate from white; the first one starts with the border. Each is measured
    // a word at a time, to the first pixel of the other colour.
    int16_t colour = 1;
    int16_t position = 0;
    int run = border_pixels;
    int pixel = 0;
    uint64_t flip = ~uint64_t{0};
    for (;;) {
        const int change = next_change(words, pixel, flip);
        run += change - pixel;
        if (change == line_pixels) break;
        append_length(out, run, codes_of(colour));
        position = static_cast<int16_t>(position + run);
        colour = colour ? 0 : 1;
        flip = ~flip;
        run = 0;
        pixel = change;
    }
    // The last run reaches pixel 1728; a black one is followed by a white run of what is
    // left, possibly 0.
    const int16_t mr = fax_.mr_coding();
    if (colour) {
        append_run(out, static_cast<int16_t>(run), position, colour, 1, mr);
    } else {
        position = append_run(out, static_cast<int16_t>(run), position, colour, 0, mr);
        append_run(out, 1, position, colour, 1, mr);
    }
    out.end_line();
}

bool T4Coder::repeat_scan_line()
{
    CodeAppender out(fax_);
    if (!out.repeat_line()) return false;
    ++fax_.scan_lines;
    return true;
}

}  // namespace telk
