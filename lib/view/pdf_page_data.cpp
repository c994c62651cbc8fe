#include "view/pdf_page_data.h"

#include "view/g3_page_coder.h"

namespace telk {

namespace {

// An EOL code is eleven 0 bits and a 1; no line's codes hold eleven 0 bits in a row.
constexpr int eol_zeros = 11;

bool bit_at(const std::uint8_t* bytes, std::size_t index)
{
    return ((bytes[index / 8] >> (index % 8)) & 1) != 0;
}

}  // namespace

bool append_pdf_page_data(const std::uint8_t* bytes, std::size_t size, int first_bit, bool mr,
                          std::vector<std::uint8_t>& out)
{
    const std::size_t end_bit = size * 8;
    const std::size_t tag_bits = mr ? 1 : 0;
    // The first line's EOL: its final 1 after at least eleven 0 bits.
    std::size_t one = static_cast<std::size_t>(first_bit);
    int zeros = 0;
    for (;; ++one) {
        if (one >= end_bit) return false;
        if (!bit_at(bytes, one)) {
            ++zeros;
        } else if (zeros >= eol_zeros) {
            break;
        } else {
            zeros = 0;
        }
    }
    const std::size_t line_end = one + 1 + tag_bits;  // past the EOL and its tag bit
    if (line_end % 8 != 0 || line_end > end_bit) return false;

    // Built in the file's bit order (first transmitted bit in bit 0), turned round at the
    // end. The leading EOL (with its tag bit 1) ends its byte: 00 80, or 00 C0 in MR.
    const std::size_t start = out.size();
    const std::size_t head_bits = (one - static_cast<std::size_t>(first_bit)) + 1 + tag_bits;
    const std::size_t fill = (8 - head_bits % 8) % 8;
    out.resize(start + 2 + (head_bits + fill) / 8, 0);
    out[start + 1] = mr ? 0xC0 : 0x80;

    // The first line up to its EOL's final 1 (codes, fill and the EOL's zeros), more fill,
    // then that 1 and the tag bit: the 1 or the tag bit lands in the last bit of a byte.
    std::uint8_t* line = out.data() + start + 2;
    std::size_t at = 0;
    for (std::size_t i = static_cast<std::size_t>(first_bit); i < one; ++i, ++at)
        if (bit_at(bytes, i)) line[at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
    at += fill;
    line[at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
    ++at;
    if (mr && bit_at(bytes, one + 1)) line[at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));

    // Every later line ends on a byte boundary as it stands.
    out.insert(out.end(), bytes + line_end / 8, bytes + size);
    reverse_bits(out.data() + start, out.size() - start);
    return true;
}

}  // namespace telk
