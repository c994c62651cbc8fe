// Fuzz target: gzip input, the PSF reader and the record builder of telkfont. The input is
// a PSF1 or PSF2 file, gzip-compressed or not. Whatever the reader takes must become a
// record that keeps the format's rules, or be refused with a reason. Packed input unpacks
// to at most 1 MB here (real fonts take a few hundred KB): a few bytes that unpack to the
// tool's 64 MB would slow the target to a few inputs a second and find nothing more.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "font_source_check.h"
#include "fontconv/gzip_input.h"
#include "fontconv/psf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    std::vector<uint8_t> unpacked;
    if (telk::is_gzip(bytes)) {
        std::string error;
        if (!telk::gunzip(bytes, unpacked, error, std::size_t{1} << 20)) {
            if (error.empty()) fuzz::source_check_failed("damaged gzip data without a reason");
            return 0;
        }
        bytes = unpacked;
    }
    telk::PsfReader reader;
    telk::SourceFont font;
    if (!reader.read(bytes, font)) {
        if (reader.error().empty()) fuzz::source_check_failed("a refused font without a reason");
        return 0;
    }
    fuzz::check_source_font(font);
    return 0;
}
