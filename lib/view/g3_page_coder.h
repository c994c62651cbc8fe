#pragma once
// Puts a page's lines back together as plain Group 3 data, EOL-led: an EOL, then each
// line's codes followed by fill bits and an EOL that ends on a byte boundary, without MR
// tag bits; optionally the end-of-page sequence. Bytes carry the first transmitted bit in
// the least significant bit, as the fax file does.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telk {

class G3PageCoder {
public:
    // Starts a page: drops what is left and writes the leading EOL (00 80).
    void begin_page();
    // Appends one line: `bit_count` code bits (first transmitted in bit 0 of bits[0]),
    // fill bits, and the EOL whose last bit ends a byte.
    void add_line(const std::uint8_t* bits, std::size_t bit_count);
    // Appends five more EOLs, so that six follow the last line: the end of the page.
    void end_page();
    // The bytes finished so far (after end_page, all of them).
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bit_count_ / 8; }
    // Drops the finished bytes, keeping a byte begun.
    void drop_finished();

private:
    void put_eol(bool align);
    void reserve_bits(std::size_t bits);

    std::vector<std::uint8_t> bytes_;
    std::size_t bit_count_ = 0;
};

// Reverses the bit order of each byte: for readers that take the first bit from the most
// significant one.
void reverse_bits(std::uint8_t* bytes, std::size_t count);

}  // namespace telk
