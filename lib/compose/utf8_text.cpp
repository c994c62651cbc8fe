#include "compose/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "common/cp437.h"
#include "common/utf8.h"

namespace telk {

std::size_t decode_utf8_line(const char* line, char* codes, long& unmapped)
{
    // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test below.
    const auto* bytes = reinterpret_cast<const uint8_t*>(line);
    const std::size_t size = std::strlen(line);
    std::size_t in = 0, out = 0;
    while (in < size) {
        if (bytes[in] < 0x80) {
            codes[out++] = static_cast<char>(bytes[in++]);
            continue;
        }
        const Utf8Char c = decode_utf8(bytes + in, size - in);
        if (c.length == 0) {
            // Takes one byte only, so decoding resumes at the next: 80 C3 BC gives 80, then 81.
            codes[out++] = static_cast<char>(bytes[in++]);
            continue;
        }
        in += static_cast<std::size_t>(c.length);
        // A stand-in is never longer than the sequence it replaces, so `codes` never
        // holds more bytes than `line`.
        if (const auto stand_in = cp437_stand_in(c.value)) {
            std::memcpy(codes + out, stand_in->data(), stand_in->size());
            out += stand_in->size();
        } else if (const auto code = cp437_from_unicode(c.value)) {
            codes[out++] = static_cast<char>(*code);
        } else {
            codes[out++] = '?';
            ++unmapped;
        }
    }
    // `out` is at most `size` here, so the zero needs no more than the one extra byte.
    codes[out] = '\0';
    return out;
}

}  // namespace telk
