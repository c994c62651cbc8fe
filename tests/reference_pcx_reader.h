#pragma once
// One open PCX image as the reader decoded it before it read ahead into a buffer: every
// byte of the file taken with fgetc. Kept as the model that the buffered reader must
// match line for line.

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/variant.h"
#include "fax/t4_coder.h"

class ReferencePcxReader {
public:
    // The image at `path`, placed at byte `offset` of the scan line, with the header's
    // bytes per line and width.
    ReferencePcxReader(const std::string& path, int16_t offset, int16_t bytes_per_line, int16_t width,
                       bool high_resolution, telk::Variant variant);
    ~ReferencePcxReader();
    ReferencePcxReader(const ReferencePcxReader&) = delete;
    ReferencePcxReader& operator=(const ReferencePcxReader&) = delete;

    // Decodes the next line (two in normal resolution, the first dropped) and ANDs it into
    // `line`; false, closing the file, when the file ended.
    bool read_line(telk::ScanLine& line);
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_;
    int16_t offset_;
    int16_t bytes_per_line_;
    int16_t width_;
    bool high_resolution_;
    telk::Variant variant_;
    int16_t run_count_ = 0;
    uint8_t run_byte_ = 0;
};
