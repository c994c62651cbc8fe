#include "fax_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int line_width = 1728;
constexpr int border = 64;
constexpr int longest_code = 13;
constexpr int eol_zeros = 11;

// The T.4 codes, written as transmitted (first bit leftmost).
const char* const white_terminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const white_makeup[27] = {  // 64, 128, ... 1728
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const black_terminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
const char* const black_makeup[27] = {  // 64, 128, ... 1728
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
const char* const extended_makeup[13] = {  // 1792, 1856, ... 2560, both colours
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// One decoded code: the run it adds, and whether it is a make-up code.
struct Entry {
    int16_t run = -1;  // -1: no code of this length and value
    bool makeup = false;
};

// entries[colour][length][value], value = the code's bits with the first transmitted
// bit most significant. colour 1 is white, 0 black.
struct Tables {
    Entry entries[2][longest_code + 1][1 << longest_code];
};

void add_code(Tables& tables, int colour, const char* bits, int run, bool makeup)
{
    const int length = static_cast<int>(std::strlen(bits));
    int value = 0;
    for (int i = 0; i < length; ++i) {
        value = value << 1 | (bits[i] == '1');
        // A code may not begin with another code: the tables must be prefix-free.
        if (i + 1 < length && tables.entries[colour][i + 1][value].run >= 0)
            invariant_broken(std::string("code table is not prefix-free at ") + bits);
    }
    Entry& entry = tables.entries[colour][length][value];
    if (entry.run >= 0) invariant_broken(std::string("code listed twice: ") + bits);
    entry.run = static_cast<int16_t>(run);
    entry.makeup = makeup;
}

const Tables& tables()
{
    static const Tables* built = [] {
        auto* t = new Tables;
        for (int i = 0; i < 64; ++i) {
            add_code(*t, 1, white_terminating[i], i, false);
            add_code(*t, 0, black_terminating[i], i, false);
        }
        for (int i = 0; i < 27; ++i) {
            add_code(*t, 1, white_makeup[i], 64 * (i + 1), true);
            add_code(*t, 0, black_makeup[i], 64 * (i + 1), true);
        }
        for (int i = 0; i < 13; ++i) {
            add_code(*t, 1, extended_makeup[i], 1792 + 64 * i, true);
            add_code(*t, 0, extended_makeup[i], 1792 + 64 * i, true);
        }
        return t;
    }();
    return *built;
}

class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
    std::size_t size() const { return bits_; }
    int at(std::size_t i) const { return (data_[i / 8] >> (i % 8)) & 1; }
    // Zero bits from `pos` on, up to the next 1 bit or the end.
    std::size_t zeros_from(std::size_t pos) const
    {
        std::size_t n = 0;
        while (pos + n < bits_ && at(pos + n) == 0) ++n;
        return n;
    }

private:
    const uint8_t* data_;
    std::size_t bits_;
};

std::string at_bit(const char* what, std::size_t pos)
{
    return std::string(what) + " at stream bit " + std::to_string(pos);
}

// Decodes one line from `pos` up to and including its EOL (and tag bit). "" when good.
// Black runs are cleared in `row` (216 bytes, all white before) when it is given.
std::string read_line(const BitReader& in, std::size_t& pos, bool mr, uint8_t* row, bool& ink)
{
    ink = false;
    const Tables& t = tables();
    int colour = 1;
    int total = 0;
    int run = 0;            // the run being built, for the border check
    bool pending = false;   // a make-up code waits for its terminating code
    int codes = 0;
    bool last_white_terminating = false;
    for (;;) {
        const std::size_t zeros = in.zeros_from(pos);
        if (zeros >= eol_zeros) {
            const std::size_t start = pos;
            if (pos + zeros >= in.size()) return at_bit("stream ends inside a line", pos);
            if (codes == 0) return at_bit("line without codes", pos);
            if (pending) return at_bit("make-up code without its terminating code before the EOL", pos);
            if (total != line_width)
                return at_bit(("line of " + std::to_string(total) + " pixels").c_str(), pos);
            if (!last_white_terminating) return at_bit("line does not end with a white run", pos);
            if (zeros - eol_zeros > 7) return at_bit("more than 7 fill bits", pos);
            pos += zeros + 1;  // the fill, the EOL's zeros and its 1
            if (mr) {
                if (pos >= in.size() || in.at(pos) != 1) return at_bit("EOL without its tag bit 1", start);
                ++pos;
            }
            if (pos % 8 != 0) return at_bit("line does not end on a byte boundary", start);
            return "";
        }
        const Entry* found = nullptr;
        int value = 0;
        int length = 0;
        while (length < longest_code) {
            if (pos + length >= in.size()) return at_bit("stream ends inside a code", pos);
            value = value << 1 | in.at(pos + length);
            ++length;
            const Entry& entry = t.entries[colour][length][value];
            if (entry.run >= 0) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) return at_bit(colour ? "no white code" : "no black code", pos);
        pos += static_cast<std::size_t>(length);
        ++codes;
        if (colour == 0 && found->run > 0) ink = true;
        if (row != nullptr && colour == 0)
            for (int x = total; x < total + found->run && x < line_width; ++x) row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        total += found->run;
        run += found->run;
        if (total > line_width) return at_bit("line longer than 1728 pixels", pos);
        if (found->makeup) {
            // The coder writes at most one make-up code per run (runs stay below 2624).
            if (pending) return at_bit("two make-up codes in one run", pos);
            pending = true;
            last_white_terminating = false;
            continue;
        }
        if (codes == 1 || (codes == 2 && pending)) {
            if (run < border) return at_bit("first white run shorter than the border", pos);
        }
        pending = false;
        last_white_terminating = colour == 1;
        colour = !colour;
        run = 0;
    }
}

// Counts the EOLs of an end-of-page sequence at `pos` (none when a line follows).
std::string read_end_of_page(const BitReader& in, std::size_t& pos, bool mr, int& eols)
{
    eols = 0;
    for (;;) {
        const std::size_t zeros = in.zeros_from(pos);
        if (zeros < eol_zeros) return "";
        if (pos + zeros >= in.size()) return at_bit("stream ends inside an EOL", pos);
        if (zeros != eol_zeros) return at_bit("fill bits inside the end-of-page sequence", pos);
        pos += zeros + 1;
        if (mr) {
            if (pos >= in.size() || in.at(pos) != 1) return at_bit("end-of-page EOL without its tag bit 1", pos);
            ++pos;
        }
        ++eols;
    }
}

int le16(const uint8_t* at)
{
    return static_cast<int16_t>(at[0] | at[1] << 8);
}

}  // namespace

void invariant_broken(const std::string& what)
{
    std::fprintf(stderr, "\n*** fax invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string check_fax(const uint8_t* data, std::size_t size, FaxLayout& layout)
{
    const bool keep_rows = layout.keep_rows;
    layout = FaxLayout{};
    layout.keep_rows = keep_rows;
    if (size < 18) return "file shorter than its header and leading EOL";
    if (std::memcmp(data, "ZyXEL\0", 6) != 0) return "header does not begin with ZyXEL and a zero byte";
    if (le16(data + 6) != 2) return "header version is not 2";
    if (le16(data + 8) != 0) return "header reserved word is not 0";
    if (le16(data + 10) != line_width) return "header line width is not 1728";
    layout.page_count = le16(data + 12);
    layout.flags = le16(data + 14);
    if (layout.flags < 0 || layout.flags > 3) return "header flags other than resolution and MR";
    const bool mr = (layout.flags & 2) != 0;
    if (data[16] != 0x00 || data[17] != (mr ? 0xC0 : 0x80)) return "leading EOL is not 00 80 (MH) or 00 C0 (MR)";

    const BitReader in(data + 18, size - 18);
    std::size_t pos = 0;
    if (in.size() == 0) return "no page after the leading EOL";
    for (;;) {
        int lines = 0;
        int eols = 0;
        int white_top = 0;
        bool top = true;
        do {
            uint8_t* row = nullptr;
            if (keep_rows) row = layout.rows.emplace_back(fax_row_bytes, 0xFF).data();
            bool ink = false;
            if (std::string fault = read_line(in, pos, mr, row, ink); !fault.empty())
                return "page " + std::to_string(layout.lines_per_page.size() + 1) + ", line " +
                       std::to_string(lines + 1) + ": " + fault;
            ++lines;
            top = top && !ink;
            if (top) ++white_top;
            if (std::string fault = read_end_of_page(in, pos, mr, eols); !fault.empty())
                return "page " + std::to_string(layout.lines_per_page.size() + 1) + ": " + fault;
        } while (eols == 0);
        if (eols != 6 && eols != 7) return "end-of-page sequence of " + std::to_string(eols) + " EOLs";
        layout.lines_per_page.push_back(lines);
        layout.end_of_page_eols.push_back(eols);
        layout.white_top_lines.push_back(white_top);
        // The rest of a byte after the last page is zero, and nothing follows it.
        const std::size_t rest = in.size() - pos;
        if (rest < 8 && in.zeros_from(pos) == rest) break;
    }
    if (static_cast<int>(layout.lines_per_page.size()) != layout.page_count)
        return "header counts " + std::to_string(layout.page_count) + " pages, the file holds " +
               std::to_string(layout.lines_per_page.size());
    return "";
}

FaxLayout require_well_formed_fax(const char* path, int expected_flags, bool keep_rows)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) invariant_broken(std::string("fax file missing: ") + path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);

    FaxLayout layout;
    layout.keep_rows = keep_rows;
    const std::string fault = check_fax(bytes.data(), bytes.size(), layout);
    if (!fault.empty()) invariant_broken(fault);
    if (layout.flags != expected_flags)
        invariant_broken("header flags " + std::to_string(layout.flags) + ", expected " + std::to_string(expected_flags));
    if (layout.end_of_page_eols.back() != 6) invariant_broken("the last page does not end with 6 EOLs");
    for (std::size_t p = 0; p < layout.white_top_lines.size(); ++p)
        if (layout.white_top_lines[p] < 8) invariant_broken("page " + std::to_string(p + 1) + " does not begin with 8 white lines");
    return layout;
}
