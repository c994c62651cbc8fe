#pragma once
// One page as a PNG file (libpng): 1-bit greyscale, 1728 pixels wide. A normal-resolution
// page has each scan line written twice, so that it keeps its proportions (its lines are
// twice as far apart as its pixels).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/output_file.h"

namespace telk {

class PngPageWriter {
public:
    // Opens `path` as an OutputFile (never the file `input`) for a page of `scan_lines`
    // lines, each shown twice when `double_rows`. Throws OutputError when it cannot.
    PngPageWriter(const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t scan_lines,
                  bool double_rows, UnfinishedFiles* unfinished = nullptr);
    ~PngPageWriter();
    PngPageWriter(const PngPageWriter&) = delete;
    PngPageWriter& operator=(const PngPageWriter&) = delete;

    // Appends `count` scan lines of fax_row_bytes bytes each (1 black).
    void write_rows(const std::uint8_t* rows, std::uint32_t count);
    // Finishes the file; throws OutputError when it could not be written. A writer
    // destroyed without close() leaves nothing of its own behind.
    void close();

    // libpng's error message lands here before it gives up.
    void set_message(const char* message) { message_ = message; }

private:
    [[noreturn]] void fail(const char* what);
    // Frees libpng's state.
    void release();

    std::uint32_t lines_;
    bool double_rows_;
    std::uint32_t height_;  // PNG rows; checked before the file is opened
    OutputFile file_;
    void* png_ = nullptr;   // png_structp
    void* info_ = nullptr;  // png_infop
    std::uint32_t written_ = 0;
    std::vector<std::uint8_t> row_;
    std::string message_;
};

}  // namespace telk
