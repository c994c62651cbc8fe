#include "common/utf8.h"

namespace telk {

namespace {

// Bytes of the sequence that `lead` begins; 0 for a byte that begins none (a continuation
// byte, C0 and C1, which could only begin overlong forms, and F5 to FF).
int sequence_length(uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `byte` may follow `lead` as the sequence's second byte. The narrower ranges
// after E0, ED, F0 and F4 shut out overlong forms, surrogates and values above U+10FFFF.
bool valid_second(uint8_t lead, uint8_t byte)
{
    uint8_t low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
    else if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
    return byte >= low && byte <= high;
}

bool is_continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Whether bytes[1..count) may follow bytes[0] in a sequence of its length.
bool valid_tail(const uint8_t* bytes, std::size_t count)
{
    if (count > 1 && !valid_second(bytes[0], bytes[1])) return false;
    for (std::size_t i = 2; i < count; ++i)
        if (!is_continuation(bytes[i])) return false;
    return true;
}

}  // namespace

Utf8Char decode_utf8(const uint8_t* bytes, std::size_t size)
{
    const uint8_t lead = bytes[0];
    const int length = sequence_length(lead);
    if (length == 1) return {lead, 1};
    if (length == 0 || size < static_cast<std::size_t>(length) || !valid_tail(bytes, static_cast<std::size_t>(length)))
        return {0, 0};
    char32_t value = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) value = value << 6 | (bytes[i] & 0x3F);
    return {value, length};
}

int utf8_bytes_missing(const uint8_t* bytes, std::size_t size)
{
    // The lead byte of a cut sequence stands among the last three bytes.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const uint8_t* lead = bytes + size - back;
        if (is_continuation(*lead)) continue;
        const int length = sequence_length(*lead);
        if (length <= static_cast<int>(back) || !valid_tail(lead, back)) return 0;
        return length - static_cast<int>(back);
    }
    return 0;
}

void Utf8Survey::add(const uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        if (pending_ > 0) {
            const bool fits = seen_ == 0 ? valid_second(lead_, byte) : is_continuation(byte);
            if (fits) {
                ++seen_;
                if (--pending_ == 0) multibyte_ = true;
                continue;
            }
            // The sequence broke off; the byte that broke it begins afresh.
            invalid_ = true;
            pending_ = 0;
        }
        const int length = sequence_length(byte);
        if (length == 0) invalid_ = true;
        else if (length > 1) {
            lead_ = byte;
            pending_ = length - 1;
            seen_ = 0;
        }
    }
}

}  // namespace telk
