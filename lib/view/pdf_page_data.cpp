#include "view/pdf_page_data.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "view/g3_page_coder.h"

namespace telk {

namespace {

// An EOL code is eleven 0 bits and a 1; no line's codes hold eleven 0 bits in a row.
constexpr int eol_zeros = 11;

}  // namespace

PdfPageData::PdfPageData(Read read, bool mr, std::size_t piece)
    : read_(std::move(read)), mr_(mr), piece_(std::max<std::size_t>(piece, 1))
{
}

std::uint8_t PdfPageData::at(std::uint64_t index)
{
    if (index >= bytes_) return 0;
    if (index < in_from_ || index - in_from_ >= in_size_) {
        in_from_ = index;
        in_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(piece_, bytes_ - index));
        if (in_.size() < in_size_) in_.resize(in_size_);
        read_(first_byte_ + index, in_.data(), in_size_);
    }
    return in_[static_cast<std::size_t>(index - in_from_)];
}

bool PdfPageData::find_first_line(std::uint64_t first_byte, int first_bit, std::uint64_t end)
{
    first_byte_ = first_byte;
    first_bit_ = first_bit;
    bytes_ = end > first_byte ? end - first_byte : 0;
    in_size_ = 0;
    size_ = 0;

    const std::uint64_t end_bit = bytes_ * 8;
    const std::uint64_t tag_bits = mr_ ? 1 : 0;
    // The first line's EOL: its final 1 after at least eleven 0 bits. Fill may run long, so
    // the zeros are counted without bound and whole bytes of them are passed at once.
    std::uint64_t one = static_cast<std::uint64_t>(first_bit);
    std::uint64_t zeros = 0;
    for (;;) {
        if (one >= end_bit) return false;
        if (one % 8 == 0 && at(one / 8) == 0) {
            zeros += 8;
            one += 8;
            continue;
        }
        if (!bit(one)) {
            ++zeros;
        } else if (zeros >= eol_zeros) {
            break;
        } else {
            zeros = 0;
        }
        ++one;
    }
    const std::uint64_t line_end = one + 1 + tag_bits;  // past the EOL and its tag bit
    if (line_end % 8 != 0 || line_end > end_bit) return false;
    one_ = one;
    // The leading EOL's two bytes, the first line with its fill made up to whole bytes,
    // then the rest as it stands.
    const std::uint64_t head_bits = (one - static_cast<std::uint64_t>(first_bit)) + 1 + tag_bits;
    size_ = 2 + (head_bits + 7) / 8 + (bytes_ - line_end / 8);
    return true;
}

void PdfPageData::write(const Write& write)
{
    const unsigned tag_bits = mr_ ? 1 : 0;
    const bool tag = mr_ && bit(one_ + 1);

    // Built in the file's bit order (first transmitted bit in bit 0), each piece turned
    // round as it goes.
    out_.clear();
    out_.reserve(piece_);
    auto flush = [&] {
        reverse_bits(out_.data(), out_.size());
        write(out_.data(), out_.size());
        out_.clear();
    };
    auto put = [&](std::uint8_t byte) {
        out_.push_back(byte);
        if (out_.size() == piece_) flush();
    };

    // The leading EOL (with its tag bit 1) ends its byte: 00 80, or 00 C0 in MR.
    put(0);
    put(mr_ ? 0xC0 : 0x80);

    // The first line up to its EOL's final 1 (codes, fill and the EOL's zeros), shifted to
    // begin a byte; more fill, then that 1 and the tag bit end the last byte.
    const unsigned shift = static_cast<unsigned>(first_bit_);
    const std::uint64_t kept = one_ - shift;
    const std::uint64_t head_bytes = (kept + 1 + tag_bits + 7) / 8;
    for (std::uint64_t k = 0; k < head_bytes; ++k) {
        unsigned value = at(k) >> shift;
        if (shift != 0) value |= static_cast<unsigned>(at(k + 1)) << (8 - shift);
        if (kept < (k + 1) * 8) value &= (1u << (kept > k * 8 ? kept - k * 8 : 0)) - 1;
        if (k + 1 == head_bytes) {
            value |= 1u << (7 - tag_bits);
            if (tag) value |= 0x80;
        }
        put(static_cast<std::uint8_t>(value));
    }

    // Every later line ends on a byte boundary as it stands.
    for (std::uint64_t from = (one_ + 1 + tag_bits) / 8; from < bytes_;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece_ - out_.size(), bytes_ - from));
        const std::size_t used = out_.size();
        out_.resize(used + size);
        read_(first_byte_ + from, out_.data() + used, size);
        from += size;
        if (out_.size() == piece_) flush();
    }
    if (!out_.empty()) flush();
}

bool append_pdf_page_data(const std::uint8_t* bytes, std::size_t size, int first_bit, bool mr,
                          std::vector<std::uint8_t>& out)
{
    PdfPageData page([bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        std::memcpy(into, bytes + offset, count);
    }, mr);
    if (!page.find_first_line(0, first_bit, size)) return false;
    out.reserve(out.size() + static_cast<std::size_t>(page.size()));
    page.write([&out](const std::uint8_t* data, std::size_t count) { out.insert(out.end(), data, data + count); });
    return true;
}

}  // namespace telk
