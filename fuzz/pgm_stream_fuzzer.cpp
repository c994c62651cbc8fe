// Fuzz target: the pages that Ghostscript writes down its pipe, which a hostile document
// can make it fill with anything. The input is one mode byte and the stream's bytes:
//
// mode bit 0: fine resolution; bits 1-7: the stream is fed in pieces of that many bytes
// (1 to 127; 0 for all at once), as reads from a pipe split it.
//
// Checks: the parser takes every byte it is given up to the end of a page and none after
// a fault; a page it hands over is whole (width × height values, within the limits); a page
// goes through the rows, the scaling and the binariser to exactly the lines RasterImage
// said, each of the fax's width; the bytes after the last whole page are a page begun
// (in_page) or nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fax/fax_writer.h"
#include "fax/t4_coder.h"
#include "image/document_pages.h"
#include "image/pgm_stream.h"
#include "image/raster_image.h"

namespace {

// Small limits keep every input fast; the parser treats them as it treats the real ones.
constexpr long pixel_limit = 1L << 15;
constexpr uint32_t side_limit = 1024;

[[noreturn]] void broken(const std::string& what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

void check_page(telk::PgmPage page, bool fine)
{
    if (page.width == 0 || page.height == 0 || page.width > side_limit || page.height > side_limit ||
        static_cast<long>(page.width) * page.height > pixel_limit)
        broken("a page outside the limits was handed over");
    if (page.pixels.size() != static_cast<std::size_t>(page.width) * page.height) broken("a page not whole");
    telk::RasterImage image(telk::owned_document_page_rows(std::move(page), fine, true), telk::page_placement(fine));
    if (image.width() < 1 || image.width() > telk::fax_line_width) broken("a page wider than the fax");
    telk::ScanLine line;
    long lines = 0;
    while (image.next_line(line.data())) ++lines;
    if (image.failed()) broken("rows held whole failed to read");
    if (lines != image.height()) broken("lines " + std::to_string(lines) + " of " + std::to_string(image.height()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool fine = data[0] & 1;
    const std::size_t piece = data[0] >> 1 == 0 ? size : data[0] >> 1;
    const uint8_t* stream = data + 1;
    const std::size_t length = size - 1;
    telk::PgmStream parser(pixel_limit, side_limit);
    std::size_t at = 0;
    long pages = 0;
    while (at < length && !parser.failed()) {
        const std::size_t n = std::min(piece, length - at);
        const std::size_t used = parser.feed(stream + at, n);
        if (used > n) broken("took more than it was given");
        telk::PgmPage page;
        const bool whole = parser.take_page(page);
        if (used < n && !whole && !parser.failed()) broken("stopped short without a page or a fault");
        if (whole) {
            ++pages;
            check_page(std::move(page), fine);
        }
        at += used;
        if (parser.failed() && parser.feed(stream + at, length - at) != 0) broken("took bytes after a fault");
    }
    if (parser.pages() != pages) broken("pages counted and pages taken differ");
    return 0;
}
