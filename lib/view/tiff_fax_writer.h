#pragma once
// A multi-page TIFF Class F file (libtiff): each page one directory holding the page's
// Group 3 one-dimensional data as it was coded, in one strip: EOL-led lines with fill
// bits so that each EOL ends a byte, the first transmitted bit in the least significant
// bit (fill order 2). Tags: a page of a multi-page document, 1728 pixels wide, its
// length, 1 bit, min-is-white, 204 x 98 or 196 pixels per inch, its page number of the
// total, clean fax data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "view/output_file.h"

namespace telk {

class TiffFaxWriter {
public:
    // Opens `path` as an OutputFile (never the file `input`); throws OutputError when it
    // cannot.
    TiffFaxWriter(const std::string& path, const std::optional<FileIdentity>& input, UnfinishedFiles* unfinished = nullptr);
    ~TiffFaxWriter();
    TiffFaxWriter(const TiffFaxWriter&) = delete;
    TiffFaxWriter& operator=(const TiffFaxWriter&) = delete;

    // Starts page `page` (1-based) of `pages`, `lines` scan lines long.
    void begin_page(int page, int pages, std::uint32_t lines, bool fine);
    // Appends coded bytes to the page's strip.
    void append(const std::uint8_t* data, std::size_t size);
    // Ends the page: writes its directory.
    void end_page();
    // Finishes the file; throws OutputError when anything could not be written. A writer
    // destroyed without close() leaves nothing of its own behind.
    void close();

    // libtiff's error messages land here.
    void add_message(const std::string& message);

private:
    [[noreturn]] void fail(const char* what);

    OutputFile file_;
    void* tiff_ = nullptr;  // TIFF*, on a descriptor of its own
    std::string messages_;
};

}  // namespace telk
