#pragma once
// One page as a raw PBM file (P4): a row per scan line, 1728 pixels, 1 black.

#include <cstdint>
#include <optional>
#include <string>

#include "view/output_file.h"

namespace telk {

class PbmPageWriter {
public:
    // Opens `path` as an OutputFile (never the file `input`) and writes the header of an
    // image of `height` rows. Throws OutputError when it cannot.
    PbmPageWriter(const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t height,
                  UnfinishedFiles* unfinished = nullptr);

    // Appends `count` rows of fax_row_bytes bytes each.
    void write_rows(const std::uint8_t* rows, std::uint32_t count);
    // Finishes the file after checking that every row came; throws OutputError otherwise.
    // A writer destroyed without close() leaves nothing of its own behind.
    void close();

private:
    OutputFile file_;
    std::uint32_t height_;
    std::uint32_t written_ = 0;
};

}  // namespace telk
