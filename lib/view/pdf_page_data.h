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

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telk {

// Appends the image data of one page to `out`. `bytes` are the fax file's bytes from the
// byte where the page's first line begins (at bit `first_bit` of it, 0 = first
// transmitted) up to the end of its last line's EOL; `mr` when every EOL is followed by
// a tag bit. False, with `out` as it was, when the bytes hold no EOL after the first
// line or the lines do not end on a byte boundary: not the page of a file without faults.
bool append_pdf_page_data(const std::uint8_t* bytes, std::size_t size, int first_bit, bool mr,
                          std::vector<std::uint8_t>& out);

}  // namespace telk
