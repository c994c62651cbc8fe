#include "pcx_model.h"

#include <algorithm>

namespace {

int unsigned16(const uint8_t* at)
{
    return at[0] | at[1] << 8;
}

// Decodes run-length data into `stream`; false when it ends with a count byte that has
// no data byte.
bool decode(const uint8_t* data, std::size_t size, std::vector<uint8_t>& stream)
{
    for (std::size_t i = 0; i < size;) {
        const uint8_t c = data[i++];
        if ((c & 0xC0) != 0xC0) {
            stream.push_back(c);
            continue;
        }
        if (i == size) return false;
        stream.insert(stream.end(), c & 0x3F, data[i++]);
    }
    return true;
}

}  // namespace

PcxModel PcxModel::of(const uint8_t* file, std::size_t size, int16_t placement)
{
    PcxModel model;
    uint8_t header[128] = {};
    std::copy(file, file + std::min<std::size_t>(size, 128), header);
    const int x_max = unsigned16(header + 8);
    const int bytes_per_line = static_cast<int16_t>(unsigned16(header + 66));
    if (header[0] != 10 || header[3] != 1 || header[65] != 1 || x_max > 1727 || bytes_per_line <= 0) return model;
    model.accepted = true;
    model.bytes_per_line = bytes_per_line;
    model.width = x_max + 1;
    int offset = placement < 0 ? 0 : placement;
    while (offset != 0 && offset + bytes_per_line > 200) --offset;
    model.offset = offset;
    if (size <= 128) return model;

    // A version-5 file that ends in byte 12 and 768 bytes of palette, after data of exactly
    // Ymax - Ymin + 1 whole lines: the palette is no image data.
    constexpr std::size_t palette = 769;
    if (header[1] == 5 && size >= 128 + palette && file[size - palette] == 12) {
        const long lines = static_cast<long>(unsigned16(header + 10)) - unsigned16(header + 6) + 1;
        std::vector<uint8_t> before;
        if (lines > 0 && decode(file + 128, size - palette - 128, before) &&
            before.size() == static_cast<std::size_t>(lines) * static_cast<std::size_t>(bytes_per_line)) {
            model.stream = std::move(before);
            return model;
        }
    }
    decode(file + 128, size - 128, model.stream);
    return model;
}

void PcxModel::merge_line(std::size_t call, bool fine, telk::Variant variant, uint8_t* line, int limit) const
{
    const std::size_t line_bytes = static_cast<std::size_t>(bytes_per_line);
    // In normal resolution the first line of each pair is dropped.
    const std::size_t merged = call * line_bytes * (fine ? 1 : 2) + (fine ? 0 : line_bytes);
    if (merged >= stream.size()) return;
    const std::size_t available = std::min(line_bytes, stream.size() - merged);
    int pixels_left = variant == telk::Variant::dos ? 8 * bytes_per_line : width;
    for (std::size_t j = 0; j < available && pixels_left > 0; ++j, pixels_left -= 8) {
        const int at = offset + static_cast<int>(j);
        if (at >= limit) break;
        uint8_t byte = stream[merged + j];
        if (pixels_left < 8) byte |= static_cast<uint8_t>(0xFF >> pixels_left);
        line[at] &= byte;
    }
}
