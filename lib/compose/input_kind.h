#pragma once
// What an input file holds, told from its first bytes: the one place where inputs are
// told apart, so that every kind of input is recognised the same way for the command
// line, for ".INCLUDE:" and for ".OVERLAY:".

#include <cstddef>
#include <cstdint>

namespace telk {

enum class InputKind { text, pcx, png, tiff };

// Bytes of the file's start that input_kind looks at (the PNG signature is the longest).
inline constexpr std::size_t input_kind_bytes = 8;

// The kind of a file that begins with the `size` bytes at `head` (fewer than
// input_kind_bytes when the file is that short). A PNG image begins with its 8-byte
// signature, a TIFF image with "II*\0" (little-endian) or "MM\0*" (big-endian), a PCX image
// with the manufacturer byte 10, a version (0, 2, 3, 4 or 5) and the encoding 1; anything
// else is text, so a letter that begins with an empty line (byte 10) is text too.
InputKind input_kind(const uint8_t* head, std::size_t size);

}  // namespace telk
