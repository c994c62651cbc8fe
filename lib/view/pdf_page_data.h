#pragma once
// A page's coded lines as the data of a PDF CCITTFaxDecode image (EndOfLine and
// EncodedByteAlign true, EndOfBlock false): an EOL before the first line, then every line
// as the fax file holds it, each ending with its EOL (and, in MR files, the tag bit) at
// the end of a byte; the first transmitted bit in the most significant bit of each byte,
// the order PDF reads.
//
// In the fax file every line but a page's first already ends on a byte boundary, so it
// is copied as it stands. The first line follows the previous page's end-of-page
// sequence directly and may begin inside a byte; it is moved to a byte boundary and the
// fill bits before its EOL are adjusted to suit. No code is decoded or coded again.
//
// The data are made a piece at a time from the fax file, so that a page of any length
// (a page may hold hundreds of megabytes of lines and fill) needs a piece of memory, not
// the page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace telk {

class PdfPageData {
public:
    // Reads `size` bytes of the fax file from `offset` into `into`; throws when it cannot.
    using Read = std::function<void(std::uint64_t offset, std::uint8_t* into, std::size_t size)>;
    // Takes the next `size` bytes of the data.
    using Write = std::function<void(const std::uint8_t* data, std::size_t size)>;

    static constexpr std::size_t default_piece = 64 * 1024;

    // The pages of a fax file read through `read`, `piece` bytes at a time; `mr` when
    // every EOL is followed by a tag bit. One object serves every page of a file, so that
    // its pieces of memory are had once.
    explicit PdfPageData(Read read, bool mr, std::size_t piece = default_piece);

    // Takes the page whose lines lie from bit `first_bit` (0 = first transmitted) of the
    // byte at `first_byte` up to `end`, just past its last line's EOL, and reads as far as
    // its first line's EOL, which fixes the size of its data. False when the bytes hold no
    // EOL after the first line or it does not end on a byte boundary: not the page of a
    // file without faults.
    bool find_first_line(std::uint64_t first_byte, int first_bit, std::uint64_t end);
    // The number of bytes write() gives; after find_first_line() has returned true.
    std::uint64_t size() const { return size_; }
    // Gives the page's data to `write` in pieces, reading the file again.
    void write(const Write& write);

private:
    // The page's bytes, read a piece at a time as they are asked for: a byte outside the
    // piece in hand brings the piece that begins with it. 0 past the page's end.
    std::uint8_t at(std::uint64_t index);
    bool bit(std::uint64_t index) { return ((at(index / 8) >> (index % 8)) & 1) != 0; }

    Read read_;
    bool mr_;
    std::size_t piece_;
    std::uint64_t first_byte_ = 0;
    int first_bit_ = 0;
    std::uint64_t bytes_ = 0;  // from first_byte_ to the page's end
    std::uint64_t one_ = 0;    // the bit (from first_byte_'s first) of the first EOL's final 1
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> in_;  // the piece in hand
    std::uint64_t in_from_ = 0;     // where it begins in the page
    std::size_t in_size_ = 0;
    std::vector<std::uint8_t> out_;  // the data on their way out
};

// Appends the image data of one page to `out`. `bytes` are the fax file's bytes from the
// byte where the page's first line begins (at bit `first_bit` of it, 0 = first
// transmitted) up to the end of its last line's EOL; `mr` when every EOL is followed by
// a tag bit. False, with `out` as it was, when the bytes hold no EOL after the first
// line or the lines do not end on a byte boundary: not the page of a file without faults.
bool append_pdf_page_data(const std::uint8_t* bytes, std::size_t size, int first_bit, bool mr,
                          std::vector<std::uint8_t>& out);

}  // namespace telk
