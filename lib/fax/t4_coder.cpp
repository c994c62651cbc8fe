#include "fax/t4_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fax/t4_codes.h"

namespace telk {

namespace {

constexpr int16_t border_pixels = 64;
constexpr int line_pixels = scan_line_bytes * 8;
constexpr int line_words = scan_line_bytes / 8;
// The pixels of a line that fit after the border; those from here on are coded white.
constexpr int codable_pixels = fax_line_width - border_pixels;
constexpr int codable_words = codable_pixels / 64;

const RunCode* codes_of(int16_t white)
{
    return white ? white_codes : black_codes;
}

// The bits of one scan line, gathered in bytes on the stack before they go to the writer.
// Codes are or-ed into a 64-bit accumulator; flush() stores all eight of its bytes and
// keeps only the bits past the last whole byte, so that appending needs no test of whether
// the accumulator is full: two codes of at most 25 bits fit after the 7 bits kept.
class LineBits {
public:
    // Bytes for a whole line: at most one run per pixel and the border's, then a white run
    // after a black one, each of at most two codes of 13 and 12 bits; then fill bits, EOL
    // and tag; and the eight bytes a flush stores.
    static constexpr int most_bytes = ((line_pixels + 2) * 25 + 7 + 13) / 8 + 1 + 8;

    // Fills `bytes` (most_bytes of them); `offset`: the bits already in the byte where the
    // line begins.
    LineBits(uint8_t* bytes, int offset) : bytes_(bytes), next_(bytes), offset_(offset) {}

    // Appends a code of at most 25 bits without flushing; at most two between flushes.
    void add(uint32_t bits, int count)
    {
        pending_ |= uint64_t{bits} << pending_bits_;
        pending_bits_ += count;
    }
    // Appends an entry of run_table without flushing.
    void add_entry(uint32_t entry) { add(entry & 0x1FFFFFF, static_cast<int>(entry >> 27)); }
    // Moves the whole bytes of the accumulator to the line's bytes.
    void flush()
    {
        std::memcpy(next_, &pending_, sizeof pending_);
        next_ += pending_bits_ >> 3;
        pending_ >>= pending_bits_ & ~7;
        pending_bits_ &= 7;
    }
    // Appends `count` (at most 25) bits, flushed.
    void put(uint32_t bits, int count)
    {
        add(bits, count);
        flush();
    }
    int bits_in_byte() const { return (offset_ + pending_bits_) & 7; }
    // Hands the bits to `out`, which must stand where the line began.
    void append_to(CodeAppender& out) const
    {
        out.put_bytes(bytes_, static_cast<int>(next_ - bytes_));
        out.put(static_cast<uint32_t>(pending_), pending_bits_);
    }

private:
    uint8_t* bytes_;
    uint8_t* next_;
    int offset_;
    uint64_t pending_ = 0;  // bits not yet in the bytes, the first transmitted in bit 0
    int pending_bits_ = 0;  // how many: at most 7 after a flush
};

template <class Out>
void append_code(Out& out, const RunCode& entry)
{
    out.put(entry.code, entry.bit_count);
}

struct JoinedCode {
    uint32_t code;  // first transmitted bit in bit 0
    int bit_count;  // at most 25
};

// The codes of a run of `length` pixels (up to 2623) from `table` as one: above 63 a
// make-up code, then the terminating code.
constexpr JoinedCode joined_code(const RunCode* table, int length)
{
    const RunCode& terminating = table[length % 64];
    if (length <= 63) return {terminating.code, terminating.bit_count};
    const RunCode& makeup = table[length / 64 + 63];
    return {makeup.code | static_cast<uint32_t>(terminating.code) << makeup.bit_count,
            makeup.bit_count + terminating.bit_count};
}

template <class Out>
void append_length(Out& out, int length, const RunCode* table)
{
    const JoinedCode joined = joined_code(table, length);
    out.put(joined.code, joined.bit_count);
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
            const JoinedCode joined = joined_code(codes, length);
            table.entries[colour][length] = joined.code | static_cast<uint32_t>(joined.bit_count) << 27;
        }
    }
    return table;
}

constexpr RunTable run_table = make_run_table();

// Pixels 64 i to 64 i + 63 of `line`, pixel 64 i + k in bit 63 - k.
uint64_t pixel_word(const ScanLine& line, int i)
{
    uint64_t word;
    std::memcpy(&word, line.data() + 8 * i, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// Eight pixel positions, added to and stored as one.
using Positions8 = int16_t __attribute__((vector_size(16)));

// For each byte of change marks (the first pixel in bit 7): the offsets of its marks in
// the byte, in order, and how many there are. Rows of fewer than eight repeat 7, which
// the next byte's positions overwrite.
struct ByteChanges {
    alignas(16) int16_t offsets[256][8];
    uint8_t counts[256];
};

constexpr ByteChanges make_byte_changes()
{
    ByteChanges table{};
    for (int byte = 0; byte < 256; ++byte) {
        int count = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (byte & 0x80 >> bit) table.offsets[byte][count++] = static_cast<int16_t>(bit);
        for (int k = count; k < 8; ++k) table.offsets[byte][k] = 7;
        table.counts[byte] = static_cast<uint8_t>(count);
    }
    return table;
}

constexpr ByteChanges byte_changes = make_byte_changes();

// The pixels of a scan line where the colour changes, ascending: the pixels that differ
// from the pixel before them, the border's white before pixel 0 and white taken for the
// pixels from codable_pixels on, so that the changes come in pairs and the last run is
// white. A black run of length 0 inside a white run appears as the same pixel twice.
class ColourChanges {
public:
    // `words` of the line's 64-pixel words are read; the rest are taken as white.
    explicit ColourChanges(const ScanLine& line, int words = codable_words)
    {
        uint64_t before = uint64_t{1} << 63;  // the pixel before the word's first, in bit 63
        for (int i = 0; i < line_words; ++i) {
            const uint64_t word = i < words ? pixel_word(line, i) : ~uint64_t{0};
            const uint64_t changes = word ^ (word >> 1 | before);
            before = word << 63;
            if (changes == 0) continue;
            // Each byte's eight positions are stored whether it has them or not, so that
            // the loop takes no branch per change; those past the count are overwritten.
            Positions8 base = {};
            base += static_cast<int16_t>(64 * i);
            for (int j = 0; j < 8; ++j, base += 8) {
                const unsigned byte = static_cast<unsigned>(changes >> (56 - 8 * j)) & 0xFF;
                Positions8 offsets;
                std::memcpy(&offsets, byte_changes.offsets[byte], sizeof offsets);
                offsets += base;
                std::memcpy(positions_ + count_, &offsets, sizeof offsets);
                count_ += byte_changes.counts[byte];
            }
        }
        // A line read to its last pixel may end black: its closing change is the line's end,
        // where a white run of length 0 follows.
        if (count_ % 2 != 0) positions_[count_++] = line_pixels;
    }

    int count() const { return count_; }
    const int16_t* positions() const { return positions_; }

    // Adds at each break (ascending) strictly inside a white run the black run of length
    // 0 there: the pixel twice. Breaks inside black runs, at the first pixel of a white
    // run, or repeated, add nothing.
    void add_breaks(std::span<const int16_t> breaks)
    {
        int changes[line_pixels + 1];
        std::copy(positions_, positions_ + count_, changes);
        const int change_count = count_;
        count_ = 0;
        std::size_t next_break = 0;
        int start = -border_pixels;  // where the white run starts
        // The white runs end at the even changes, the last one where the codable pixels end.
        for (int i = 0; i <= change_count; i += 2) {
            const int end = i < change_count ? changes[i] : codable_pixels;
            for (; next_break < breaks.size() && breaks[next_break] < end; ++next_break) {
                if (breaks[next_break] <= start) continue;
                start = breaks[next_break];
                positions_[count_++] = static_cast<int16_t>(start);
                positions_[count_++] = static_cast<int16_t>(start);
            }
            if (i == change_count) break;
            positions_[count_++] = static_cast<int16_t>(end);
            if (i + 1 == change_count) break;
            start = changes[i + 1];
            positions_[count_++] = static_cast<int16_t>(start);
        }
    }

private:
    // Every pixel can change, each break adds two, and eight are written from the last.
    int16_t positions_[3 * line_pixels + 8];
    int count_ = 0;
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
    fax_.count_page();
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
    ColourChanges changes(line);
    if (!breaks.empty()) changes.add_breaks(breaks);
    encode_changes(changes.positions(), changes.count(), -border_pixels, codable_pixels);
}

void T4Coder::encode_page_line(const ScanLine& line)
{
    const ColourChanges changes(line, line_words);
    encode_changes(changes.positions(), changes.count(), 0, line_pixels);
}

// Codes the runs between `change` (count of them, in pairs, ascending) as one line: the
// first white run starts at `start` (before pixel 0 when the line has a border), the last
// one ends at `end`, the EOL follows, and the line is counted.
void T4Coder::encode_changes(const int16_t* change, int count, int start, int end)
{
    ++fax_.scan_lines;
    CodeAppender out(fax_);
    out.begin_line();
    uint8_t bytes[LineBits::most_bytes];
    LineBits bits(bytes, out.bits_in_byte());
    const uint32_t* white_run_codes = run_table.entries[1];
    const uint32_t* black_run_codes = run_table.entries[0];
    // Runs alternate from white, a white and a black one per round.
    for (int i = 0; i < count; i += 2) {
        bits.add_entry(white_run_codes[change[i] - start]);
        bits.add_entry(black_run_codes[change[i + 1] - change[i]]);
        bits.flush();
        start = change[i + 1];
    }
    // The last run is white and reaches pixel 1728 of the coded line.
    bits.add_entry(white_run_codes[end - start]);
    bits.flush();
    append_eol(bits, fax_.mr_coding());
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
