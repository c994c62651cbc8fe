#pragma once
// One page as a raw PBM file (P4): a row per scan line, 1728 pixels, 1 black.

#include <cstdint>
#include <cstdio>
#include <string>

namespace telk {

class PbmPageWriter {
public:
    // Creates `path` and writes the header of an image of `height` rows. Throws
    // OutputError when the file cannot be created.
    PbmPageWriter(const std::string& path, std::uint32_t height);
    ~PbmPageWriter();
    PbmPageWriter(const PbmPageWriter&) = delete;
    PbmPageWriter& operator=(const PbmPageWriter&) = delete;

    // Appends `count` rows of fax_row_bytes bytes each.
    void write_rows(const std::uint8_t* rows, std::uint32_t count);
    // Closes the file after checking that every row came and everything was written;
    // throws OutputError otherwise. A writer destroyed without close() removes its file.
    void close();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint32_t height_;
    std::uint32_t written_ = 0;
};

}  // namespace telk
