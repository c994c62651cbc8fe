#include "view/g3_page_coder.h"

#include <cstring>

namespace telk {

namespace {

// Each byte with its bits in the opposite order; bit i of reversed[b] is bit 7 - i of b.
constexpr auto reversed_bytes = [] {
    struct Table {
        std::uint8_t at[256];
    } table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if ((b >> i) & 1) r |= 0x80 >> i;
        table.at[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

static_assert(reversed_bytes.at[0x80] == 0x01 && reversed_bytes.at[0x35] == 0xAC);

}  // namespace

void G3PageCoder::reserve_bits(std::size_t bits)
{
    const std::size_t need = (bit_count_ + bits + 7) / 8 + 1;
    if (bytes_.size() < need) bytes_.resize(need, 0);
}

void G3PageCoder::put_eol(bool align)
{
    // Eleven 0 bits and a 1; with `align` as many 0 fill bits before them as bring the 1
    // into the last bit of a byte.
    std::size_t one = bit_count_ + 11;
    if (align) one = (one | 7);
    reserve_bits(one + 1 - bit_count_);
    bytes_[one / 8] |= static_cast<std::uint8_t>(1u << (one % 8));
    bit_count_ = one + 1;
}

void G3PageCoder::begin_page()
{
    // Room for the leading EOL from the start; growing an emptied vector here trips a
    // false bounds warning of the optimiser.
    bytes_.assign(3, 0);
    bit_count_ = 0;
    put_eol(true);
}

void G3PageCoder::add_line(const std::uint8_t* bits, std::size_t bit_count)
{
    // Every line starts on a byte boundary, after the aligned EOL before it.
    reserve_bits(bit_count + 8);
    const std::size_t whole = bit_count / 8;
    std::memcpy(bytes_.data() + bit_count_ / 8, bits, whole);
    if (bit_count % 8 != 0)
        bytes_[bit_count_ / 8 + whole] = static_cast<std::uint8_t>(bits[whole] & ((1u << (bit_count % 8)) - 1));
    bit_count_ += bit_count;
    put_eol(true);
}

void G3PageCoder::end_page()
{
    for (int i = 0; i < 5; ++i) put_eol(false);
    bit_count_ = (bit_count_ + 7) / 8 * 8;  // the last byte's free bits stay 0
}

void G3PageCoder::drop_finished()
{
    const std::size_t finished = bit_count_ / 8;
    if (finished == 0) return;
    const std::size_t kept = bytes_.size() - finished;
    std::memmove(bytes_.data(), bytes_.data() + finished, kept);
    std::memset(bytes_.data() + kept, 0, finished);
    bit_count_ -= finished * 8;
}

void reverse_bits(std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) bytes[i] = reversed_bytes.at[bytes[i]];
}

}  // namespace telk
