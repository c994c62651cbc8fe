/*
 * Aborts the process at the first rule that a font or its record breaks. check_source_font first
 * makes sure that the glyph rows and character indexes stay inside the font, and only then builds
 * two records from it. Each record that is built goes through check_record, which recomputes the
 * sizes from the widths. A refused record passes as long as it gives a reason.
 */
#include "font_source_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fontconv/font_record.h"

namespace fuzz {

void source_check_failed(const char* what)
{
    std::fprintf(stderr, "font source check failed: %s\n", what);
    std::abort();
}

namespace {

void check_record(const telk::FontRecord& record)
{
    const telk::FontHeader& h = record.header;
    if (h.last_char < h.first_char) source_check_failed("last code below the first");
    if (h.cell_height < 1) source_check_failed("cell height below 1");
    if (h.cell_width < 0) source_check_failed("negative cell width");
    if (h.bitmap_size > telk::loadable_glyph_bytes) source_check_failed("more glyph bytes than the converters load");
    // Both end codes count: 32 to 126 makes 95. The check of the code order above keeps this at 1
    // or more.
    const int count = h.last_char - h.first_char + 1;
    if (h.kind == 'P' ? record.widths.size() != static_cast<std::size_t>(count) : !record.widths.empty())
        source_check_failed("width table of the wrong size");
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const int width = h.kind == 'P' ? record.widths[static_cast<std::size_t>(i)] : h.cell_width;
        if (width > telk::max_glyph_side) source_check_failed("a width over 127");
        // Rows are padded to whole bytes: a glyph 9 pixels wide and 14 rows high takes 2 * 14 = 28
        // bytes, one of width 0 none.
        bytes += static_cast<std::size_t>(h.cell_height * ((width + 7) / 8));
    }
    if (bytes != h.bitmap_size || bytes != record.glyphs.size()) source_check_failed("bitmap_size differs from the glyphs");
    // The underline starts two rows below underline_row: 7 with 2 rows covers rows 9 and 10, which
    // fits a cell of 12.
    if (h.underline_rows < 1 || h.underline_row + 2 < 0 || h.underline_row + 2 + h.underline_rows > h.cell_height)
        source_check_failed("underline outside the cell");
    if (telk::encode_font_record(record).size() != telk::font_header_size + record.widths.size() + record.glyphs.size())
        source_check_failed("encoded record of the wrong size");
}

}  // namespace

void check_source_font(const telk::SourceFont& font)
{
    for (const telk::SourceGlyph& glyph : font.glyphs) {
        if (glyph.width < 0 || glyph.height < 0 || glyph.width > telk::max_source_glyph_side ||
            glyph.height > telk::max_source_glyph_side)
            source_check_failed("a glyph beyond the reader's limits");
        // The offset is compared first, so the subtraction cannot wrap around below zero.
        if (glyph.bits > font.bits.size() || font.bits.size() - glyph.bits < static_cast<std::size_t>(glyph.height * glyph.stride()))
            source_check_failed("a glyph's rows reach past the font's bitmaps");
    }
    for (const telk::GlyphCharacter& entry : font.characters)
        if (entry.glyph >= font.glyphs.size()) source_check_failed("a character of a glyph that is not there");
    telk::RecordOptions options;
    for (int pass = 0; pass < 2; ++pass) {
        telk::FontRecord record;
        std::string error;
        if (telk::build_font_record(font, options, record, error)) check_record(record);
        else if (error.empty()) source_check_failed("a refused record without a reason");
        // Set after the first build, so that pass 0 runs with the default options and pass 1 with
        // the narrow range.
        options.first_code = 32;
        options.last_code = 126;
        options.resolution = 'H';
    }
}

}  // namespace fuzz
