#pragma once
// A PCX image as the rules say it reaches the page, written here again from the rules
// alone (not from the library's reader), for the fuzz targets that read PCX files: the
// header checks, the run-length data decoded into one stream of bytes, the trailing
// palette of version-5 files left out, and the stream cut into the lines that each call
// of the reader merges.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/variant.h"

struct PcxModel {
    bool accepted = false;  // the header passes every check
    int offset = 0;         // the byte of scan_line that takes each line's first byte
    int bytes_per_line = 0;
    int width = 0;
    std::vector<uint8_t> stream;  // every decoded byte of the image data

    // The model of `file` (the whole file) opened with pcx_offset `placement`.
    static PcxModel of(const uint8_t* file, std::size_t size, int16_t placement);

    // Calls of the reader until the image ends: the last call meets the end of the data.
    std::size_t calls(bool fine) const
    {
        const std::size_t per_call = static_cast<std::size_t>(bytes_per_line) * (fine ? 1 : 2);
        return stream.size() / per_call + 1;
    }

    // ANDs what call `call` (from 0) merges into `line` (216 bytes, 1 white): bytes from
    // `offset` on, those before byte `limit` only.
    void merge_line(std::size_t call, bool fine, telk::Variant variant, uint8_t* line, int limit) const;
};
