#pragma once
// What an input file holds, told from its first bytes: the one place where inputs are
// told apart, so that every kind of input is recognised the same way for the command
// line, for ".INCLUDE:" and for ".OVERLAY:".

#include <cstddef>
#include <cstdint>

namespace telk {

// `unreadable`: a file whose first bytes name a binary format that cannot be converted
// (an office document, GIF, BMP, WebP, an archive...): refused rather than drawn as text.
enum class InputKind { text, pcx, png, tiff, jpeg, pdf, postscript, unreadable };

// Bytes of the file's start that input_kind looks at: a PDF's "%PDF-" may come after a
// little junk, which readers accept within the first kilobyte.
inline constexpr std::size_t input_kind_bytes = 1024;

// The kind of a file that begins with the `size` bytes at `head` (fewer than
// input_kind_bytes when the file is that short). A PNG image begins with its 8-byte
// signature, a TIFF image with "II*\0" or "MM\0*" (BigTIFF: "II+\0" or "MM\0+"), a JPEG
// image with FF D8 FF, a PDF has "%PDF-" within its first 1,024 bytes, PostScript and EPS
// begin with "%!" (or the DOS EPS header C5 D0 D3 C6), a PCX image with the manufacturer
// byte 10, a version (0, 2, 3, 4 or 5) and the encoding 1; a few other binary formats are
// unreadable (see unreadable_format); anything else is text, so a letter that begins
// with an empty line (byte 10) is text too.
InputKind input_kind(const uint8_t* head, std::size_t size);

// For an unreadable file: what it is ("a ZIP archive or an office document", "a GIF
// image", ...) and, when there is one, what to do about it; null otherwise.
struct UnreadableFormat {
    const char* what;
    const char* advice;  // empty when there is none
};
const UnreadableFormat* unreadable_format(const uint8_t* head, std::size_t size);

}  // namespace telk
