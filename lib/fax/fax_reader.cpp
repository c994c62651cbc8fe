#include "fax/fax_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace telk {

namespace {

// ---------------------------------------------------------------------------------------
// The T.4 code tables. Each code is given as transmitted: `pattern` holds its `length`
// bits with the first transmitted bit most significant, the same bits as in the comment.

struct T4Code {
    std::uint8_t length;
    std::uint16_t pattern;
};

// White runs of 0 to 63 pixels.
constexpr T4Code white_terminating[64] = {
    {8, 0b00110101},      //    0: 00110101
    {6, 0b000111},        //    1: 000111
    {4, 0b0111},          //    2: 0111
    {4, 0b1000},          //    3: 1000
    {4, 0b1011},          //    4: 1011
    {4, 0b1100},          //    5: 1100
    {4, 0b1110},          //    6: 1110
    {4, 0b1111},          //    7: 1111
    {5, 0b10011},         //    8: 10011
    {5, 0b10100},         //    9: 10100
    {5, 0b00111},         //   10: 00111
    {5, 0b01000},         //   11: 01000
    {6, 0b001000},        //   12: 001000
    {6, 0b000011},        //   13: 000011
    {6, 0b110100},        //   14: 110100
    {6, 0b110101},        //   15: 110101
    {6, 0b101010},        //   16: 101010
    {6, 0b101011},        //   17: 101011
    {7, 0b0100111},       //   18: 0100111
    {7, 0b0001100},       //   19: 0001100
    {7, 0b0001000},       //   20: 0001000
    {7, 0b0010111},       //   21: 0010111
    {7, 0b0000011},       //   22: 0000011
    {7, 0b0000100},       //   23: 0000100
    {7, 0b0101000},       //   24: 0101000
    {7, 0b0101011},       //   25: 0101011
    {7, 0b0010011},       //   26: 0010011
    {7, 0b0100100},       //   27: 0100100
    {7, 0b0011000},       //   28: 0011000
    {8, 0b00000010},      //   29: 00000010
    {8, 0b00000011},      //   30: 00000011
    {8, 0b00011010},      //   31: 00011010
    {8, 0b00011011},      //   32: 00011011
    {8, 0b00010010},      //   33: 00010010
    {8, 0b00010011},      //   34: 00010011
    {8, 0b00010100},      //   35: 00010100
    {8, 0b00010101},      //   36: 00010101
    {8, 0b00010110},      //   37: 00010110
    {8, 0b00010111},      //   38: 00010111
    {8, 0b00101000},      //   39: 00101000
    {8, 0b00101001},      //   40: 00101001
    {8, 0b00101010},      //   41: 00101010
    {8, 0b00101011},      //   42: 00101011
    {8, 0b00101100},      //   43: 00101100
    {8, 0b00101101},      //   44: 00101101
    {8, 0b00000100},      //   45: 00000100
    {8, 0b00000101},      //   46: 00000101
    {8, 0b00001010},      //   47: 00001010
    {8, 0b00001011},      //   48: 00001011
    {8, 0b01010010},      //   49: 01010010
    {8, 0b01010011},      //   50: 01010011
    {8, 0b01010100},      //   51: 01010100
    {8, 0b01010101},      //   52: 01010101
    {8, 0b00100100},      //   53: 00100100
    {8, 0b00100101},      //   54: 00100101
    {8, 0b01011000},      //   55: 01011000
    {8, 0b01011001},      //   56: 01011001
    {8, 0b01011010},      //   57: 01011010
    {8, 0b01011011},      //   58: 01011011
    {8, 0b01001010},      //   59: 01001010
    {8, 0b01001011},      //   60: 01001011
    {8, 0b00110010},      //   61: 00110010
    {8, 0b00110011},      //   62: 00110011
    {8, 0b00110100},      //   63: 00110100
};

// White make-up codes for 64, 128, ... 1728 pixels.
constexpr T4Code white_makeup[27] = {
    {5, 0b11011},         //   64: 11011
    {5, 0b10010},         //  128: 10010
    {6, 0b010111},        //  192: 010111
    {7, 0b0110111},       //  256: 0110111
    {8, 0b00110110},      //  320: 00110110
    {8, 0b00110111},      //  384: 00110111
    {8, 0b01100100},      //  448: 01100100
    {8, 0b01100101},      //  512: 01100101
    {8, 0b01101000},      //  576: 01101000
    {8, 0b01100111},      //  640: 01100111
    {9, 0b011001100},     //  704: 011001100
    {9, 0b011001101},     //  768: 011001101
    {9, 0b011010010},     //  832: 011010010
    {9, 0b011010011},     //  896: 011010011
    {9, 0b011010100},     //  960: 011010100
    {9, 0b011010101},     // 1024: 011010101
    {9, 0b011010110},     // 1088: 011010110
    {9, 0b011010111},     // 1152: 011010111
    {9, 0b011011000},     // 1216: 011011000
    {9, 0b011011001},     // 1280: 011011001
    {9, 0b011011010},     // 1344: 011011010
    {9, 0b011011011},     // 1408: 011011011
    {9, 0b010011000},     // 1472: 010011000
    {9, 0b010011001},     // 1536: 010011001
    {9, 0b010011010},     // 1600: 010011010
    {6, 0b011000},        // 1664: 011000
    {9, 0b010011011},     // 1728: 010011011
};

// Black runs of 0 to 63 pixels.
constexpr T4Code black_terminating[64] = {
    {10, 0b0000110111},    //    0: 0000110111
    {3, 0b010},           //    1: 010
    {2, 0b11},            //    2: 11
    {2, 0b10},            //    3: 10
    {3, 0b011},           //    4: 011
    {4, 0b0011},          //    5: 0011
    {4, 0b0010},          //    6: 0010
    {5, 0b00011},         //    7: 00011
    {6, 0b000101},        //    8: 000101
    {6, 0b000100},        //    9: 000100
    {7, 0b0000100},       //   10: 0000100
    {7, 0b0000101},       //   11: 0000101
    {7, 0b0000111},       //   12: 0000111
    {8, 0b00000100},      //   13: 00000100
    {8, 0b00000111},      //   14: 00000111
    {9, 0b000011000},     //   15: 000011000
    {10, 0b0000010111},    //   16: 0000010111
    {10, 0b0000011000},    //   17: 0000011000
    {10, 0b0000001000},    //   18: 0000001000
    {11, 0b00001100111},   //   19: 00001100111
    {11, 0b00001101000},   //   20: 00001101000
    {11, 0b00001101100},   //   21: 00001101100
    {11, 0b00000110111},   //   22: 00000110111
    {11, 0b00000101000},   //   23: 00000101000
    {11, 0b00000010111},   //   24: 00000010111
    {11, 0b00000011000},   //   25: 00000011000
    {12, 0b000011001010},  //   26: 000011001010
    {12, 0b000011001011},  //   27: 000011001011
    {12, 0b000011001100},  //   28: 000011001100
    {12, 0b000011001101},  //   29: 000011001101
    {12, 0b000001101000},  //   30: 000001101000
    {12, 0b000001101001},  //   31: 000001101001
    {12, 0b000001101010},  //   32: 000001101010
    {12, 0b000001101011},  //   33: 000001101011
    {12, 0b000011010010},  //   34: 000011010010
    {12, 0b000011010011},  //   35: 000011010011
    {12, 0b000011010100},  //   36: 000011010100
    {12, 0b000011010101},  //   37: 000011010101
    {12, 0b000011010110},  //   38: 000011010110
    {12, 0b000011010111},  //   39: 000011010111
    {12, 0b000001101100},  //   40: 000001101100
    {12, 0b000001101101},  //   41: 000001101101
    {12, 0b000011011010},  //   42: 000011011010
    {12, 0b000011011011},  //   43: 000011011011
    {12, 0b000001010100},  //   44: 000001010100
    {12, 0b000001010101},  //   45: 000001010101
    {12, 0b000001010110},  //   46: 000001010110
    {12, 0b000001010111},  //   47: 000001010111
    {12, 0b000001100100},  //   48: 000001100100
    {12, 0b000001100101},  //   49: 000001100101
    {12, 0b000001010010},  //   50: 000001010010
    {12, 0b000001010011},  //   51: 000001010011
    {12, 0b000000100100},  //   52: 000000100100
    {12, 0b000000110111},  //   53: 000000110111
    {12, 0b000000111000},  //   54: 000000111000
    {12, 0b000000100111},  //   55: 000000100111
    {12, 0b000000101000},  //   56: 000000101000
    {12, 0b000001011000},  //   57: 000001011000
    {12, 0b000001011001},  //   58: 000001011001
    {12, 0b000000101011},  //   59: 000000101011
    {12, 0b000000101100},  //   60: 000000101100
    {12, 0b000001011010},  //   61: 000001011010
    {12, 0b000001100110},  //   62: 000001100110
    {12, 0b000001100111},  //   63: 000001100111
};

// Black make-up codes for 64, 128, ... 1728 pixels.
constexpr T4Code black_makeup[27] = {
    {10, 0b0000001111},    //   64: 0000001111
    {12, 0b000011001000},  //  128: 000011001000
    {12, 0b000011001001},  //  192: 000011001001
    {12, 0b000001011011},  //  256: 000001011011
    {12, 0b000000110011},  //  320: 000000110011
    {12, 0b000000110100},  //  384: 000000110100
    {12, 0b000000110101},  //  448: 000000110101
    {13, 0b0000001101100}, //  512: 0000001101100
    {13, 0b0000001101101}, //  576: 0000001101101
    {13, 0b0000001001010}, //  640: 0000001001010
    {13, 0b0000001001011}, //  704: 0000001001011
    {13, 0b0000001001100}, //  768: 0000001001100
    {13, 0b0000001001101}, //  832: 0000001001101
    {13, 0b0000001110010}, //  896: 0000001110010
    {13, 0b0000001110011}, //  960: 0000001110011
    {13, 0b0000001110100}, // 1024: 0000001110100
    {13, 0b0000001110101}, // 1088: 0000001110101
    {13, 0b0000001110110}, // 1152: 0000001110110
    {13, 0b0000001110111}, // 1216: 0000001110111
    {13, 0b0000001010010}, // 1280: 0000001010010
    {13, 0b0000001010011}, // 1344: 0000001010011
    {13, 0b0000001010100}, // 1408: 0000001010100
    {13, 0b0000001010101}, // 1472: 0000001010101
    {13, 0b0000001011010}, // 1536: 0000001011010
    {13, 0b0000001011011}, // 1600: 0000001011011
    {13, 0b0000001100100}, // 1664: 0000001100100
    {13, 0b0000001100101}, // 1728: 0000001100101
};

// Make-up codes for 1792, 1856, ... 2560 pixels, the same for both colours.
constexpr T4Code extended_makeup[13] = {
    {11, 0b00000001000},   // 1792: 00000001000
    {11, 0b00000001100},   // 1856: 00000001100
    {11, 0b00000001101},   // 1920: 00000001101
    {12, 0b000000010010},  // 1984: 000000010010
    {12, 0b000000010011},  // 2048: 000000010011
    {12, 0b000000010100},  // 2112: 000000010100
    {12, 0b000000010101},  // 2176: 000000010101
    {12, 0b000000010110},  // 2240: 000000010110
    {12, 0b000000010111},  // 2304: 000000010111
    {12, 0b000000011100},  // 2368: 000000011100
    {12, 0b000000011101},  // 2432: 000000011101
    {12, 0b000000011110},  // 2496: 000000011110
    {12, 0b000000011111},  // 2560: 000000011111
};

// The EOL: eleven 0 bits and a 1 (000000000001). Fill bits before it are more 0 bits, so
// any run of at least 11 zeros can only be the start of an EOL.
constexpr int eol_zeros = 11;

// ---------------------------------------------------------------------------------------
// Lookup tables: indexed by the next bits of the stream with the first of them in bit 0
// (the order in which they sit in the file), so that the reader looks a code up without
// turning bits around. Every index whose low `length` bits are a code's bits names that
// code; an index whose low 11 bits are all 0 starts an EOL.

enum class CodeKind : std::uint8_t { invalid, terminating, makeup, eol };

struct Lookup {
    std::uint16_t run = 0;
    std::uint8_t length = 0;
    CodeKind kind = CodeKind::invalid;
};

constexpr int white_index_bits = 12;  // the longest white code (extended make-up) has 12
constexpr int black_index_bits = 13;  // the longest black codes have 13

template <int Bits>
struct LookupTable {
    Lookup at[1u << Bits];
};

// The code's bits with the first transmitted in bit 0.
constexpr std::uint32_t stream_order(T4Code code)
{
    std::uint32_t value = 0;
    for (int i = 0; i < code.length; ++i)
        if ((code.pattern >> (code.length - 1 - i)) & 1u) value |= 1u << i;
    return value;
}

template <int Bits>
consteval LookupTable<Bits> build_lookup(const T4Code (&terminating)[64], const T4Code (&makeup)[27])
{
    LookupTable<Bits> table{};
    auto add = [&table](T4Code code, int run, CodeKind kind) {
        if (code.length < 2 || code.length > Bits) throw "code longer than the lookup index";
        for (std::uint32_t i = stream_order(code); i < (1u << Bits); i += 1u << code.length) {
            // Two codes on one index: one is a prefix of the other, the table is wrong.
            if (table.at[i].kind != CodeKind::invalid) throw "codes of one colour overlap";
            table.at[i] = Lookup{static_cast<std::uint16_t>(run), code.length, kind};
        }
    };
    for (int i = 0; i < 64; ++i) add(terminating[i], i, CodeKind::terminating);
    for (int i = 0; i < 27; ++i) add(makeup[i], 64 * (i + 1), CodeKind::makeup);
    for (int i = 0; i < 13; ++i) add(extended_makeup[i], 1792 + 64 * i, CodeKind::makeup);
    for (std::uint32_t i = 0; i < (1u << Bits); i += 1u << eol_zeros) {
        if (table.at[i].kind != CodeKind::invalid) throw "a code begins with 11 zeros";
        table.at[i] = Lookup{0, eol_zeros, CodeKind::eol};
    }
    return table;
}

constexpr LookupTable<white_index_bits> white_lookup = build_lookup<white_index_bits>(white_terminating, white_makeup);
constexpr LookupTable<black_index_bits> black_lookup = build_lookup<black_index_bits>(black_terminating, black_makeup);

static_assert(white_lookup.at[stream_order({8, 0b00110101})].run == 0);
static_assert(white_lookup.at[stream_order({9, 0b010011011})].run == 1728);
static_assert(black_lookup.at[stream_order({2, 0b11})].run == 2);
static_assert(black_lookup.at[stream_order({12, 0b000000000001})].kind == CodeKind::eol);

// ---------------------------------------------------------------------------------------
// The stream's bits, read a 64-bit word at a time into an accumulator whose bit 0 is the
// next bit of the stream.

class BitStream {
public:
    explicit BitStream(FaxByteSource& source) : source_(source), buffer_(buffer_bytes) {}

    // Reads up to `count` bytes before any bit has been taken; returns how many.
    std::size_t take_bytes(std::uint8_t* into, std::size_t count)
    {
        std::size_t got = 0;
        while (got < count) {
            if (head_ == tail_ && !load()) break;
            const std::size_t n = std::min(count - got, tail_ - head_);
            std::memcpy(into + got, buffer_.data() + head_, n);
            head_ += n;
            got += n;
        }
        stream_start_ += got;
        return got;
    }

    // Makes at least `count` bits (at most 56) available unless the data ends first;
    // returns how many are.
    int fill(int count)
    {
        while (available_ < count && refill()) {
        }
        return available_;
    }
    // The available bits, the next in bit 0; bits above available() are 0 or the bits
    // that follow them.
    std::uint64_t peek() const { return bits_; }
    int available() const { return available_; }
    void skip(int count)
    {
        bits_ = count >= 64 ? 0 : bits_ >> count;
        available_ -= count;
        position_ += static_cast<std::uint64_t>(count);
    }
    // The accumulator, for a loop that keeps it in locals and gives it back before any
    // other call.
    struct Window {
        std::uint64_t bits;
        int available;
        std::uint64_t position;
    };
    Window window() const { return Window{bits_, available_, position_}; }
    void set_window(Window window)
    {
        bits_ = window.bits;
        available_ = window.available;
        position_ = window.position;
    }
    // Bits taken since the header.
    std::uint64_t position() const { return position_; }
    std::uint64_t file_byte(std::uint64_t position) const { return stream_start_ + position / 8; }
    std::uint64_t bytes_read() const { return bytes_read_; }
    bool failed() const { return failed_; }
    std::string error() const { return source_.error(); }

private:
    // The fuzz build reads less at a time (TELK_FAX_READ_SIZE), so that inputs of a few
    // kilobytes cross the edges of the buffer, which are handled alike whatever its size.
#ifdef TELK_FAX_READ_SIZE
    static constexpr std::size_t buffer_bytes = TELK_FAX_READ_SIZE;
#else
    static constexpr std::size_t buffer_bytes = 1 << 16;
#endif
    static_assert(buffer_bytes >= 64, "a refill takes eight bytes at once");

    // Adds at least a byte's bits unless the data has ended; false when it has.
    bool refill()
    {
        if (tail_ - head_ < 8) load();
        if (tail_ - head_ >= 8) {
            // Eight bytes at once: those past the whole bytes taken are ORed in again,
            // unchanged, by the next refill.
            std::uint64_t word = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&word, buffer_.data() + head_, 8);
            } else {
                for (int i = 7; i >= 0; --i) word = word << 8 | buffer_[head_ + static_cast<std::size_t>(i)];
            }
            bits_ |= word << available_;
            const int whole = (63 - available_) >> 3;
            head_ += static_cast<std::size_t>(whole);
            available_ += 8 * whole;
            return true;
        }
        const int before = available_;
        while (available_ <= 56 && head_ < tail_) {
            bits_ |= static_cast<std::uint64_t>(buffer_[head_++]) << available_;
            available_ += 8;
        }
        return available_ > before;
    }

    // Moves the unread bytes to the front and reads more after them. False at the end.
    bool load()
    {
        if (ended_) return false;
        std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
        std::size_t got = 0;
        if (!source_.read(buffer_.data() + tail_, buffer_.size() - tail_, got)) {
            failed_ = true;
            got = 0;
        }
        if (got == 0) {
            ended_ = true;
            return false;
        }
        tail_ += got;
        bytes_read_ += got;
        return true;
    }

    FaxByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    std::uint64_t bytes_read_ = 0;
    std::uint64_t stream_start_ = 0;  // file offset of the first bit
    std::uint64_t bits_ = 0;
    int available_ = 0;
    std::uint64_t position_ = 0;
};

// Sets pixels [from, to) of a row to black (1), leftmost pixel in the top bit.
void set_black(std::uint8_t* row, int from, int to)
{
    if (to > fax_line_pixels) to = fax_line_pixels;
    if (from >= to) return;
    const int first = from >> 3;
    const int last = (to - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    row[last] |= tail;
}

std::string pages(int count)
{
    return std::to_string(count) + (count == 1 ? " page" : " pages");
}

int le16(const std::uint8_t* at)
{
    return at[0] | at[1] << 8;
}

// More codes than this in one line add no pixels that a 1728-pixel line could need
// (1728 runs, their make-up codes, a leading and a trailing white run of 0).
constexpr int max_codes_per_line = 4 * fax_line_pixels;

// A fault that has no place in the stream (the page count).
constexpr std::uint64_t no_position = ~std::uint64_t{0};

// ---------------------------------------------------------------------------------------

class Decoder {
public:
    Decoder(FaxByteSource& source, FaxSink& sink, const FaxReadOptions& options)
        : bits_(source), sink_(sink), options_(options)
    {
        if (options_.band_lines == 0) options_.band_lines = 1;
        if (options_.rows) band_.resize(static_cast<std::size_t>(options_.band_lines) * fax_row_bytes);
        if (options_.codes) codes_.resize(static_cast<std::size_t>(max_codes_per_line) * 13 / 8 + 16);
    }

    FaxReadResult run();

private:
    // How the bits after a line's last code ended it.
    enum class LineEnd { eol, data_end };
    struct Eol {
        bool complete = false;   // false: the data ends inside it
        std::uint64_t zeros = 0; // fill bits + 11
        int tag = 1;             // MR: the bit after it
    };

    bool read_header();
    void read_pages();
    // One page from the current position; false when no page followed (the data ended
    // or held no EOL after the last page).
    bool read_page();
    LineEnd read_line(std::uint8_t* row);
    // Skips to the end of the next EOL (and its tag bit). False when the data ends first.
    bool resync();
    // Reads an EOL that starts here (at least 11 zeros are next) and its MR tag bit.
    Eol read_eol();
    // True when at least 11 zero bits come next (an EOL, or zeros up to the end).
    bool eol_next();
    // True when no more than the zero bits that fill the last byte are left.
    bool only_padding_left();
    // Counts the EOLs that follow directly; returns their count.
    int read_end_of_page();

    void fault(FaxFaultKind kind, std::uint32_t line, std::uint64_t position, std::string what);
    void trailing_data(std::uint64_t from);
    void header_fault(std::uint64_t byte, std::string what);
    void confirm_page();
    void flush_rows();
    void end_line(bool faulty);
    void append_code(std::uint64_t code, int length);
    std::uint8_t* row_at(std::uint32_t slot) { return band_.empty() ? nullptr : band_.data() + slot * fax_row_bytes; }

    BitStream bits_;
    FaxSink& sink_;
    FaxReadOptions options_;
    FaxReadResult result_;
    bool mr_ = false;

    // The page being read.
    int page_ = 0;
    bool confirmed_ = false;           // page_begin sent; until then faults wait
    std::vector<FaxFault> waiting_faults_;    // at most fax_faults_held_per_page
    std::uint64_t waiting_left_out_ = 0;       // faults met beyond those
    FaxPageSummary summary_;
    bool line_faulty_ = false;
    bool next_line_2d_ = false;        // an EOL with tag bit 0 came before this line
    std::uint64_t tag_position_ = 0;

    std::vector<std::uint8_t> band_;
    std::uint32_t band_first_ = 0;     // page line of the band's first row
    std::uint32_t band_fill_ = 0;      // rows in the band

    std::vector<std::uint8_t> codes_;
    std::size_t code_bits_ = 0;

    // Where the page being read began on the line: the end of the page before it.
    std::uint64_t page_from_ = 0;

    // Where zero bits running to the end of the data began after an end-of-page sequence.
    std::uint64_t trailing_zeros_from_ = no_position;
};

void Decoder::fault(FaxFaultKind kind, std::uint32_t line, std::uint64_t position, std::string what)
{
    FaxFault f;
    f.kind = kind;
    f.page = page_;
    f.line = line;
    if (position != no_position) {
        f.byte = bits_.file_byte(position);
        f.bit = static_cast<int>(position % 8);
    }
    f.what = std::move(what);
    if (kind != FaxFaultKind::page_count && kind != FaxFaultKind::trailing_data && line > 0) line_faulty_ = true;
    if (page_ > 0 && !confirmed_) {
        if (waiting_faults_.size() < static_cast<std::size_t>(fax_faults_held_per_page))
            waiting_faults_.push_back(std::move(f));
        else
            ++waiting_left_out_;
        return;
    }
    ++result_.faults;
    sink_.fault(f);
}

void Decoder::header_fault(std::uint64_t byte, std::string what)
{
    FaxFault f;
    f.kind = FaxFaultKind::header;
    f.byte = byte;
    f.what = std::move(what);
    ++result_.faults;
    sink_.fault(f);
}

void Decoder::confirm_page()
{
    if (confirmed_) return;
    confirmed_ = true;
    sink_.page_begin(page_);
    for (FaxFault& f : waiting_faults_) {
        ++result_.faults;
        sink_.fault(f);
    }
    waiting_faults_.clear();
    if (waiting_left_out_ > 0) {
        result_.faults += waiting_left_out_;
        sink_.faults_left_out(page_, waiting_left_out_);
        waiting_left_out_ = 0;
    }
}

void Decoder::flush_rows()
{
    if (band_fill_ == 0) return;
    sink_.rows(page_, band_first_, band_fill_, band_.data());
    band_first_ += band_fill_;
    band_fill_ = 0;
}

void Decoder::append_code(std::uint64_t code, int length)
{
    // At most 13 bits, ORed into bytes that are 0 beyond code_bits_.
    const std::size_t byte = code_bits_ >> 3;
    const std::uint32_t shifted = static_cast<std::uint32_t>(code & ((1u << length) - 1)) << (code_bits_ & 7);
    codes_[byte] |= static_cast<std::uint8_t>(shifted);
    codes_[byte + 1] |= static_cast<std::uint8_t>(shifted >> 8);
    codes_[byte + 2] |= static_cast<std::uint8_t>(shifted >> 16);
    code_bits_ += static_cast<std::size_t>(length);
}

bool Decoder::eol_next()
{
    const int available = bits_.fill(56);
    if (available == 0) return false;
    const std::uint64_t low = bits_.peek() & ((1u << eol_zeros) - 1);
    // Fewer than 8 zero bits at the end fill the last byte: no EOL.
    return low == 0 && !only_padding_left();
}

bool Decoder::only_padding_left()
{
    const int available = bits_.fill(56);
    return available < 8 && (bits_.peek() & ((std::uint64_t{1} << available) - 1)) == 0;
}

Decoder::Eol Decoder::read_eol()
{
    Eol eol;
    for (;;) {
        const int available = bits_.fill(56);
        if (available == 0) return eol;
        const std::uint64_t word = bits_.peek();
        const int zeros = word == 0 ? 64 : std::countr_zero(word);
        if (zeros >= available) {
            eol.zeros += static_cast<std::uint64_t>(available);
            bits_.skip(available);
            continue;
        }
        eol.zeros += static_cast<std::uint64_t>(zeros);
        bits_.skip(zeros + 1);
        break;
    }
    if (mr_) {
        if (bits_.fill(1) == 0) return eol;
        eol.tag = static_cast<int>(bits_.peek() & 1);
        bits_.skip(1);
    }
    eol.complete = true;
    return eol;
}

bool Decoder::resync()
{
    for (;;) {
        const int available = bits_.fill(56);
        if (available < eol_zeros) {
            // Too few bits for an EOL unless they are all zeros up to the end.
            if (available == 0) return false;
            if ((bits_.peek() & ((std::uint64_t{1} << available) - 1)) != 0) {
                bits_.skip(available);
                return false;
            }
        }
        const std::uint64_t window = bits_.peek() & ((1u << eol_zeros) - 1);
        if (window == 0) {
            const Eol eol = read_eol();
            if (!eol.complete) return false;
            if (mr_ && eol.tag == 0) {
                next_line_2d_ = true;
                tag_position_ = bits_.position() - 1;
            }
            return true;
        }
        // No EOL can start before the last 1 bit of the window.
        bits_.skip(std::bit_width(window));
    }
}

Decoder::LineEnd Decoder::read_line(std::uint8_t* row)
{
    const std::uint32_t line = summary_.lines + 1;
    const bool conventions = options_.writer_conventions;
    if (row != nullptr) std::memset(row, 0, fax_row_bytes);
    if (options_.codes) {
        std::memset(codes_.data(), 0, (code_bits_ + 7) / 8 + 3);
        code_bits_ = 0;
    }
    line_faulty_ = false;

    if (next_line_2d_) {
        next_line_2d_ = false;
        fault(FaxFaultKind::tag_bit, line, tag_position_,
              "the tag bit after the EOL is 0: a two-dimensionally coded line, which this format does not use");
        return resync() ? LineEnd::eol : LineEnd::data_end;
    }

    const bool want_codes = options_.codes;
    int x = 0;
    bool white = true;
    bool makeup_pending = false;
    int codes = 0;
    int run = 0;                       // pixels of the run being coded
    bool first_run = true;
    bool ended_white_terminating = false;
    // The hot loop works on a copy of the accumulator in locals, which stores into the
    // row cannot touch; every way out gives it back to bits_ first.
    BitStream::Window w = bits_.window();
    for (;;) {
        if (w.available < black_index_bits) {
            bits_.set_window(w);
            bits_.fill(black_index_bits);
            w = bits_.window();
            if (w.available == 0) {
                fault(FaxFaultKind::truncated, line, w.position, "the file ends inside the scan line");
                return LineEnd::data_end;
            }
        }
        const std::uint64_t at = w.position;
        const std::uint64_t word = w.bits;
        const Lookup code = white ? white_lookup.at[word & ((1u << white_index_bits) - 1)]
                                  : black_lookup.at[word & ((1u << black_index_bits) - 1)];
        if ((code.kind != CodeKind::terminating && code.kind != CodeKind::makeup) || code.length > w.available) {
            bits_.set_window(w);
            if (code.kind == CodeKind::eol) break;
            if (w.available < (white ? white_index_bits : black_index_bits)) {
                // The bits that are left may be the start of a code that was cut off.
                bits_.skip(w.available);
                fault(FaxFaultKind::truncated, line, at, "the file ends inside a code of the scan line");
                return LineEnd::data_end;
            }
            fault(FaxFaultKind::bad_code, line, at,
                  std::string("bits that are no code of the ") + (white ? "white" : "black") + " table");
            return resync() ? LineEnd::eol : LineEnd::data_end;
        }
        w.bits >>= code.length;
        w.available -= code.length;
        w.position += code.length;
        if (++codes > max_codes_per_line) {
            bits_.set_window(w);
            fault(FaxFaultKind::bad_code, line, at, "more codes than a line of 1728 pixels can hold");
            return resync() ? LineEnd::eol : LineEnd::data_end;
        }
        if (want_codes) append_code(word, code.length);
        if (!white && row != nullptr) set_black(row, x, x + code.run);
        x += code.run;
        run += code.run;
        if (x > fax_line_pixels) {
            bits_.set_window(w);
            fault(FaxFaultKind::line_width, line, at, "the line runs past pixel 1728");
            return resync() ? LineEnd::eol : LineEnd::data_end;
        }
        if (code.kind == CodeKind::makeup) {
            if (conventions && makeup_pending)
                fault(FaxFaultKind::convention, line, at, "a run coded with two make-up codes");
            makeup_pending = true;
            ended_white_terminating = false;
            continue;
        }
        if (conventions && first_run && run < 64)
            fault(FaxFaultKind::convention, line, at, "a first white run shorter than the 64-pixel border");
        first_run = false;
        makeup_pending = false;
        ended_white_terminating = white;
        white = !white;
        run = 0;
    }

    // The codes end at an EOL (or at zeros running to the end of the data).
    const std::uint64_t eol_at = bits_.position();
    const Eol eol = read_eol();
    if (!eol.complete) {
        fault(FaxFaultKind::truncated, line, eol_at, "the file ends inside the EOL of the scan line");
        return LineEnd::data_end;
    }
    if (makeup_pending)
        fault(FaxFaultKind::bad_code, line, eol_at, "a make-up code without its terminating code before the EOL");
    if (x != fax_line_pixels)
        fault(FaxFaultKind::line_width, line, eol_at, "a line of " + std::to_string(x) + " pixels, not 1728");
    if (conventions && !ended_white_terminating && !makeup_pending)
        fault(FaxFaultKind::convention, line, eol_at, "a line that does not end with a white terminating code");
    if (conventions && eol.zeros - eol_zeros > 7)
        fault(FaxFaultKind::convention, line, eol_at,
              "more than 7 fill bits (" + std::to_string(eol.zeros - eol_zeros) + ") before the EOL");
    if (bits_.position() % 8 != 0)
        fault(FaxFaultKind::eol_alignment, line, eol_at,
              std::string("the EOL") + (mr_ ? " and its tag bit" : "") + " do not end on a byte boundary");
    if (mr_ && eol.tag == 0) {
        next_line_2d_ = true;
        tag_position_ = bits_.position() - 1;
    }
    return LineEnd::eol;
}

int Decoder::read_end_of_page()
{
    int eols = 0;
    while (eol_next()) {
        const std::uint64_t at = bits_.position();
        const Eol eol = read_eol();
        if (!eol.complete) {
            // Zeros up to the end after a whole end-of-page sequence are bytes after the
            // page, not a cut sequence.
            if (eols >= 6) {
                trailing_zeros_from_ = at;
                return eols;
            }
            fault(FaxFaultKind::truncated, 0, at, "the file ends inside the end-of-page sequence");
            return -1;
        }
        ++eols;
        if (options_.writer_conventions && eol.zeros != eol_zeros)
            fault(FaxFaultKind::convention, 0, at, "fill bits inside the end-of-page sequence");
        if (mr_ && eol.tag == 0)
            fault(FaxFaultKind::tag_bit, 0, bits_.position() - 1, "an EOL of the end-of-page sequence with the tag bit 0");
    }
    return eols;
}

void Decoder::end_line(bool faulty)
{
    const std::uint32_t line = summary_.lines;
    ++summary_.lines;
    if (faulty) ++summary_.faulty_lines;
    if (options_.codes) sink_.line_codes(page_, line, codes_.data(), code_bits_);
    if (options_.rows && ++band_fill_ == options_.band_lines) flush_rows();
}

bool Decoder::read_page()
{
    ++page_;
    confirmed_ = false;
    summary_ = FaxPageSummary{};
    summary_.page = page_;
    summary_.first_byte = bits_.file_byte(bits_.position());
    summary_.first_bit = static_cast<int>(bits_.position() % 8);
    band_first_ = 0;
    band_fill_ = 0;

    // EOLs before any line: the end-of-page sequence of a page without lines.
    while (eol_next()) {
        const std::uint64_t at = bits_.position();
        const int eols = read_end_of_page();
        if (eols < 0 || only_padding_left()) break;
        fault(FaxFaultKind::end_of_page, 0, at, "an end-of-page sequence without scan lines before it");
        summary_.first_byte = bits_.file_byte(bits_.position());
        summary_.first_bit = static_cast<int>(bits_.position() % 8);
    }

    // The page is taken for one once a line of it has ended with an EOL; the first page
    // also when the data ends inside its first line.
    int eols = 0;
    for (;;) {
        if (only_padding_left()) {
            if (confirmed_)
                fault(FaxFaultKind::end_of_page, 0, bits_.position(), "the file ends without the page's end-of-page sequence");
            break;
        }
        const LineEnd end = read_line(row_at(band_fill_));
        if (end == LineEnd::data_end) {
            if (page_ == 1) confirm_page();
            if (!confirmed_) break;
            end_line(true);
            fault(FaxFaultKind::end_of_page, 0, bits_.position(), "the file ends without the page's end-of-page sequence");
            break;
        }
        confirm_page();
        end_line(line_faulty_);
        summary_.lines_end = bits_.file_byte(bits_.position() + 7);
        if (eol_next()) {
            eols = read_end_of_page();
            break;
        }
    }
    if (!confirmed_) {
        --page_;
        waiting_faults_.clear();
        waiting_left_out_ = 0;
        band_fill_ = 0;
        return false;
    }
    flush_rows();
    if (eols > 0 && eols != 6 && eols != 7)
        fault(FaxFaultKind::end_of_page, 0, bits_.position(),
              "an end-of-page sequence of " + std::to_string(eols) + " EOLs after the last line, not 6 or 7");
    summary_.end_of_page_eols = std::max(eols, 0);
    summary_.coded_bits = bits_.position() - page_from_;
    page_from_ = bits_.position();
    ++result_.pages;
    result_.lines += summary_.lines;
    sink_.page_end(summary_);
    return true;
}

void Decoder::trailing_data(std::uint64_t from)
{
    page_ = 0;
    const std::uint64_t first_free = bits_.file_byte(from + 7);
    const std::uint64_t whole = bits_.bytes_read() > first_free ? bits_.bytes_read() - first_free : 0;
    fault(FaxFaultKind::trailing_data, 0, from,
          whole > 0 ? std::to_string(whole) + " bytes after the end of the last page"
                    : std::string("bits after the end of the last page that are not 0"));
}

void Decoder::read_pages()
{
    for (;;) {
        const std::uint64_t after_last = bits_.position();
        if (result_.pages > 0) {
            if (only_padding_left()) return;
            if (result_.pages == fax_max_pages) {
                page_ = 0;
                fault(FaxFaultKind::too_many_pages, 0, after_last,
                      "more pages than the header's page count can hold (65535); the rest is not read");
                return;
            }
        }
        if (!read_page()) {
            page_ = 0;
            if (bits_.failed()) return;
            if (result_.pages == 0) {
                fault(FaxFaultKind::truncated, 0, after_last, "the file holds no scan line after its header");
                return;
            }
            trailing_data(after_last);
            return;
        }
        if (trailing_zeros_from_ != no_position) {
            trailing_data(trailing_zeros_from_);
            return;
        }
        if (bits_.failed() || only_padding_left()) return;
    }
}

bool Decoder::read_header()
{
    std::uint8_t header[fax_header_bytes];
    const std::size_t got = bits_.take_bytes(header, fax_header_bytes);
    static constexpr std::uint8_t magic[6] = {'Z', 'y', 'X', 'E', 'L', 0};
    if (bits_.failed()) return false;
    if (got == 0) {
        result_.unreadable_reason = "the file is empty, not a fax file";
        return false;
    }
    if (std::memcmp(header, magic, std::min<std::size_t>(got, 6)) != 0) {
        result_.unreadable_reason = "not a fax file of this format: it does not begin with \"ZyXEL\" and a zero byte";
        return false;
    }
    if (got < fax_header_bytes) {
        result_.unreadable_reason = "the file ends inside its 16-byte header (" + std::to_string(got) + " bytes)";
        return false;
    }
    FaxHeader& h = result_.header;
    h.version = le16(header + 6);
    h.reserved = le16(header + 8);
    h.line_width = le16(header + 10);
    h.page_count = le16(header + 12);
    h.flags = le16(header + 14);
    sink_.header(h);
    if (h.version != 2) header_fault(6, "the header's version is " + std::to_string(h.version) + ", not 2");
    if (h.reserved != 0) header_fault(8, "the header's reserved word is " + std::to_string(h.reserved) + ", not 0");
    if (h.line_width != fax_line_pixels)
        header_fault(10, "the header's line width is " + std::to_string(h.line_width) + ", not 1728 (read as 1728)");
    if ((h.flags & ~3) != 0)
        header_fault(14, "the header's flags are " + std::to_string(h.flags) + ": bits other than fine resolution and MR are set");
    mr_ = h.mr();

    // The leading EOL: 00 80, or 00 C0 with its tag bit in MR mode.
    const int available = bits_.fill(16);
    const std::uint64_t expected = mr_ ? 0xC000 : 0x8000;
    if (available == 0) return true;  // read_pages reports the missing page
    if (available < 16 || (bits_.peek() & 0xFFFF) != expected)
        header_fault(16, mr_ ? "the leading EOL is not 00 C0 (an EOL and its tag bit)" : "the leading EOL is not 00 80");
    if (eol_next()) {
        const Eol eol = read_eol();
        if (eol.complete && mr_ && eol.tag == 0) {
            next_line_2d_ = true;
            tag_position_ = bits_.position() - 1;
        }
    }
    return true;
}

FaxReadResult Decoder::run()
{
    if (read_header()) {
        read_pages();
        if (!bits_.failed() && result_.pages != result_.header.page_count) {
            page_ = 0;
            fault(FaxFaultKind::page_count, 0, no_position,
                  "the header counts " + pages(result_.header.page_count) + ", the file holds " + std::to_string(result_.pages));
        }
    }
    result_.file_bytes = bits_.bytes_read();
    if (bits_.failed()) {
        result_.status = FaxReadStatus::unreadable;
        result_.unreadable_reason = bits_.error();
    } else if (!result_.unreadable_reason.empty()) {
        result_.status = FaxReadStatus::unreadable;
    } else {
        result_.status = result_.faults > 0 ? FaxReadStatus::faulty : FaxReadStatus::clean;
    }
    return result_;
}

}  // namespace

const char* fax_fault_name(FaxFaultKind kind)
{
    switch (kind) {
    case FaxFaultKind::header: return "header";
    case FaxFaultKind::bad_code: return "bad code";
    case FaxFaultKind::line_width: return "line width";
    case FaxFaultKind::eol_alignment: return "EOL alignment";
    case FaxFaultKind::tag_bit: return "tag bit";
    case FaxFaultKind::truncated: return "truncated";
    case FaxFaultKind::end_of_page: return "end of page";
    case FaxFaultKind::page_count: return "page count";
    case FaxFaultKind::trailing_data: return "trailing data";
    case FaxFaultKind::too_many_pages: return "too many pages";
    case FaxFaultKind::convention: return "convention";
    }
    return "fault";
}

std::string describe(const FaxFault& fault)
{
    std::string where;
    auto add = [&where](const std::string& part) { where += (where.empty() ? "" : ", ") + part; };
    if (fault.page > 0) add("page " + std::to_string(fault.page));
    if (fault.line > 0) add("scan line " + std::to_string(fault.line));
    if (fault.byte > 0) add("byte " + std::to_string(fault.byte) + (fault.bit != 0 ? " bit " + std::to_string(fault.bit) : ""));
    return where.empty() ? fault.what : where + ": " + fault.what;
}

bool FaxMemorySource::read(std::uint8_t* into, std::size_t max, std::size_t& got)
{
    got = std::min(max, size_ - pos_);
    if (got > 0) std::memcpy(into, data_ + pos_, got);
    pos_ += got;
    return true;
}

bool FaxFileSource::read(std::uint8_t* into, std::size_t max, std::size_t& got)
{
    got = std::fread(into, 1, max, file_);
    if (got == 0 && std::ferror(file_)) {
        error_ = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    return true;
}

FaxReadResult read_fax(FaxByteSource& source, FaxSink& sink, const FaxReadOptions& options)
{
    Decoder decoder(source, sink, options);
    return decoder.run();
}

}  // namespace telk
