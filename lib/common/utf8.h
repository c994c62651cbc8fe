#pragma once
// UTF-8, strictly: what a sequence of bytes decodes to, one character at a time, and how
// many more bytes a sequence cut at the end of a buffer still needs.

#include <cstddef>
#include <cstdint>

namespace telk {

inline constexpr int utf8_max_bytes = 4;  // of one character

struct Utf8Char {
    char32_t value;  // the character; meaningless when length is 0
    int length;      // bytes it took, 1 to 4; 0 when the bytes are no valid UTF-8
};

// Decodes the character at the start of `bytes` (`size` > 0 bytes available). Overlong
// forms, surrogates, values above U+10FFFF, stray continuation bytes and sequences cut
// short by `size` give length 0: the caller decides what the first byte stands for and
// goes on with the next.
Utf8Char decode_utf8(const uint8_t* bytes, std::size_t size);

// When the last bytes of `bytes` are the valid beginning of a multi-byte sequence that the
// end of the buffer cut, how many bytes it still lacks (1 to 3); otherwise 0.
int utf8_bytes_missing(const uint8_t* bytes, std::size_t size);

// Tells, byte by byte across any number of buffers, whether a stream is UTF-8 with at
// least one multi-byte character.
class Utf8Survey {
public:
    void add(const uint8_t* bytes, std::size_t size);
    // After the last bytes: true when every byte belonged to a valid sequence and at least
    // one character took more than one byte.
    bool looks_like_utf8() const { return multibyte_ && !invalid_ && pending_ == 0; }

private:
    uint8_t lead_ = 0;    // the lead byte of the sequence being read
    int pending_ = 0;     // continuation bytes it still needs
    int seen_ = 0;        // continuation bytes it has had
    bool multibyte_ = false;
    bool invalid_ = false;
};

}  // namespace telk
