// Fuzz target: the BDF reader and the record builder of telkfont. The input is a BDF file.
// Whatever the reader takes must become a record that keeps the format's rules, or be
// refused with a reason: widths and cell height within 127, glyph data within what the
// converters load and exactly as large as the header says.

#include <cstddef>
#include <cstdint>

#include "font_source_check.h"
#include "fontconv/bdf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    telk::BdfReader reader;
    telk::SourceFont font;
    if (!reader.read({data, size}, font)) {
        if (reader.error().empty()) fuzz::source_check_failed("a refused font without a reason");
        return 0;
    }
    fuzz::check_source_font(font);
    return 0;
}
