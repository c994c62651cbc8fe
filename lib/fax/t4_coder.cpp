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

// The bits of one scan line, gathered on the stack before they go to the writer: a
// 64-bit accumulator and the words it fills, which the compiler keeps apart from the
// writer's buffer.
class LineBits {
public:
    // `offset`: the bits already in the byte where the line begins.
    explicit LineBits(int offset) : offset_(offset) {}

    void put(uint32_t bits, int count)
    {
        const uint64_t code = bits;
        pending_ |= code << pending_bits_;
        pending_bits_ += count;
        if (pending_bits_ >= 64) {
            words_[word_count_++] = pending_;
            pending_bits_ -= 64;
            // The code's bits that did not fit (none when it ended the word exactly).
            pending_ = code >> (count - pending_bits_);
        }
    }
    // Appends an entry of run_table.
    void put_entry(uint32_t entry) { put(entry & 0x1FFFFFF, static_cast<int>(entry >> 27)); }
    int bits_in_byte() const { return (offset_ + pending_bits_) & 7; }
    // Hands the bits to `out`, which must stand where the line began.
    void append_to(CodeAppender& out) const
    {
        out.put_words(words_, word_count_);
        const int low = pending_bits_ < 32 ? pending_bits_ : 32;
        out.put(static_cast<uint32_t>(pending_ & ((uint64_t{1} << low) - 1)), low);
        out.put(static_cast<uint32_t>(pending_ >> 32), pending_bits_ - low);
    }

private:
    // A line has at most one run per pixel and the border's, then a white run after a
    // black one, each of at most two codes of 13 and 12 bits; then fill bits, EOL and tag.
    static constexpr int most_bits = (line_pixels + 2) * 25 + 7 + 13;

    int offset_;
    uint64_t pending_ = 0;
    int pending_bits_ = 0;
    int word_count_ = 0;
    uint64_t words_[most_bits / 64 + 1];
};

template <class Out>
void append_code(Out& out, const RunCode& entry)
{
    out.put(entry.code, entry.bit_count);
}

// The codes of a run of `length` pixels (up to 2623): a make-up code and a terminating
// code above 63, appended as one.
template <class Out>
void append_length(Out& out, int length, const RunCode* table)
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
template <class Out>
void append_eol(Out& out, int16_t mr)
{
    const int last_bit = mr ? 2 : 3;  // where the fill bits end in their byte
    out.put(0, (last_bit + 1 - out.bits_in_byte()) & 7);
    append_code(out, white_codes[eol_index]);
    if (mr) out.put(1, 1);
}

// T4Coder::put_run on an appender.
template <class Out>
int16_t append_run(Out& out, int16_t length, int16_t position, int16_t& colour, int16_t last, int16_t mr)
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

// The codes of every run a scan line can hold, make-up and terminating code joined, for
// each colour: the code in bits 0-24 (first transmitted bit in bit 0), its length in bits
// 27-31. Made from white_codes and black_codes when compiled.
constexpr int longest_run = border_pixels + line_pixels;

struct RunTable {
    uint32_t entries[2][longest_run + 1];  // [0] black, [1] white
};

constexpr RunTable make_run_table()
{
    RunTable table{};
    for (int colour = 0; colour < 2; ++colour) {
        const RunCode* codes = colour ? white_codes : black_codes;
        for (int length = 0; length <= longest_run; ++length) {
            uint32_t code = codes[length % 64].code;
            int count = codes[length % 64].bit_count;
            if (length > 63) {
                const RunCode& makeup = codes[length / 64 + 63];
                code = makeup.code | code << makeup.bit_count;
                count += makeup.bit_count;
            }
            table.entries[colour][length] = code | static_cast<uint32_t>(count) << 27;
        }
    }
    return table;
}

constexpr RunTable run_table = make_run_table();

// The pixels of a scan line (given as big-endian words) where the colour changes, in
// order: pixels that differ from the pixel before them, the border's white before pixel 0.
class ColourChanges {
public:
    explicit ColourChanges(const uint64_t* words)
    {
        uint64_t before = 1;
        for (int i = 0; i < line_words; ++i) {
            changes_[i] = words[i] ^ (words[i] >> 1 | before << 63);
            before = words[i] & 1;
        }
        left_ = changes_[0];
    }

    // The next change, or line_pixels after the last (and no more calls then).
    int next()
    {
        while (left_ == 0) {
            if (++word_ == line_words) return line_pixels;
            left_ = changes_[word_];
        }
        const int k = std::countl_zero(left_);
        left_ ^= (uint64_t{1} << 63) >> k;
        return 64 * word_ + k;
    }

private:
    uint64_t changes_[line_words];  // bit 63 - k of word i: pixel 64 i + k
    uint64_t left_;                 // the changes of changes_[word_] not yet taken
    int word_ = 0;
};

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
    encode_scan_line(line, {});
}

void T4Coder::encode_scan_line(const ScanLine& line, std::span<const int16_t> breaks)
{
    ++fax_.scan_lines;
    uint64_t words[line_words];
    for (int i = 0; i < line_words; ++i) words[i] = load_big_endian(line.data() + 8 * i);

    CodeAppender out(fax_);
    out.begin_line();
    LineBits bits(out.bits_in_byte());
    const uint32_t* white_run_codes = run_table.entries[1];
    const uint32_t* black_run_codes = run_table.entries[0];
    int start = -border_pixels;  // where the run being measured starts
    // Breaks the white run from `start` to `end` at the breaks inside it.
    std::size_t next_break = 0;
    auto break_white_run = [&](int end) {
        for (; next_break < breaks.size() && breaks[next_break] < end; ++next_break) {
            if (breaks[next_break] <= start) continue;
            bits.put_entry(white_run_codes[breaks[next_break] - start]);
            bits.put_entry(black_run_codes[0]);
            start = breaks[next_break];
        }
    };
    // Runs alternate from white, a white and a black one per round; the first one starts
    // with the border.
    ColourChanges changes(words);
    int16_t last_colour;
    for (;;) {
        int change = changes.next();
        if (!breaks.empty()) break_white_run(change);
        if (change == line_pixels) {
            last_colour = 1;
            break;
        }
        bits.put_entry(white_run_codes[change - start]);
        start = change;
        change = changes.next();
        if (change == line_pixels) {
            last_colour = 0;
            break;
        }
        bits.put_entry(black_run_codes[change - start]);
        start = change;
    }
    int16_t position = static_cast<int16_t>(start + border_pixels);
    const int16_t run = static_cast<int16_t>(line_pixels - start);
    // The last run reaches pixel 1728; a black one is followed by a white run of what is
    // left, possibly 0.
    const int16_t mr = fax_.mr_coding();
    if (last_colour) {
        append_run(bits, run, position, last_colour, 1, mr);
    } else {
        position = append_run(bits, run, position, last_colour, 0, mr);
        append_run(bits, 1, position, last_colour, 1, mr);
    }
    bits.append_to(out);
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
