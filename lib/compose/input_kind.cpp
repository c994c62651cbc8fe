/*
 * Matches the head of a file against the whole PNG and TIFF signatures first, then tests three
 * single bytes for PCX; whatever matches none of them is text.
 */
#include "compose/input_kind.h"

#include <cstring>

namespace telk {

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t tiff_little_endian[4] = {'I', 'I', '*', 0};
constexpr uint8_t tiff_big_endian[4] = {'M', 'M', 0, '*'};

bool begins_with(const uint8_t* head, std::size_t size, const uint8_t* signature, std::size_t length)
{
    // The size test comes first, so memcmp never reads past a short head.
    return size >= length && std::memcmp(head, signature, length) == 0;
}

}  // namespace

InputKind input_kind(const uint8_t* head, std::size_t size)
{
    if (begins_with(head, size, png_signature, sizeof png_signature)) return InputKind::png;
    if (begins_with(head, size, tiff_little_endian, sizeof tiff_little_endian) ||
        begins_with(head, size, tiff_big_endian, sizeof tiff_big_endian))
        return InputKind::tiff;
    // The PCX test reads head[0] to head[2], so a shorter head ends here: {10, 5} is text.
    if (size < 3) return InputKind::text;
    const uint8_t version = head[1];
    const bool pcx_version = version == 0 || (version >= 2 && version <= 5);
    if (head[0] == 10 && pcx_version && head[2] == 1) return InputKind::pcx;
    return InputKind::text;
}

}  // namespace telk
