// Fuzz target: the FreeType reader and the record builder of telkfont. The input is a font
// file as telkfont hands it to FreeType, from memory: BDF, PCF, TrueType, OpenType, ...
// Outline fonts are rendered at 10 points for normal resolution, and that size picks the
// strike of a bitmap font of several. Whatever the reader takes must become a record that
// keeps the format's rules, or be refused with a reason.

#include <cstddef>
#include <cstdint>

#include "font_source_check.h"
#include "fontconv/freetype_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    telk::FreeTypeReader reader;
    telk::SourceFont font;
    if (!reader.read({data, size}, telk::FontRequest{10, 'L', 0}, font)) {
        if (reader.error().empty()) fuzz::source_check_failed("a refused font without a reason");
        return 0;
    }
    fuzz::check_source_font(font);
    return 0;
}
