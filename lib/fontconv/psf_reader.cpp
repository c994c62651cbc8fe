/*
 * Turns a PSF1 or PSF2 console font into a SourceFont. read() checks the header's numbers against
 * the file before read_glyphs() copies the bitmaps; then a table reader ties characters to glyphs,
 * or the font is marked as going by position when it has no table. set_baseline() comes last,
 * since it looks for the letter H among those characters. Both table readers pass what they find
 * to keep_character(), whose set and counter last for one reading.
 */
#include "fontconv/psf_reader.h"

#include <cstdarg>
#include <cstdio>

namespace telk {

namespace {

constexpr uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr int psf1_has_512 = 0x01;
constexpr int psf1_has_table = 0x02;
constexpr int psf1_has_sequences = 0x04;
constexpr uint32_t psf2_has_table = 0x01;
constexpr std::size_t psf2_header_size = 32;

// Needs four readable bytes. The top one is made unsigned before its shift, as an int of 0x80 or
// more shifted by 24 would run into the sign bit.
uint32_t little32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

// Looks at the magic number only: a file that passes may still be refused by read().
bool PsfReader::is_psf(std::span<const uint8_t> bytes)
{
    return (bytes.size() >= 2 && bytes[0] == psf1_magic[0] && bytes[1] == psf1_magic[1]) ||
           (bytes.size() >= 4 && bytes[0] == psf2_magic[0] && bytes[1] == psf2_magic[1] && bytes[2] == psf2_magic[2] &&
            bytes[3] == psf2_magic[3]);
}

// The result is false in every case, so that a caller can report and return in one statement.
bool PsfReader::fail(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    error_ = reader_message(format, arguments);
    va_end(arguments);
    return false;
}

bool PsfReader::read(std::span<const uint8_t> bytes, SourceFont& font)
{
    characters_kept_.clear();
    counted_glyph_ = SIZE_MAX;
    *this = PsfReader{};
    // Set after the reset above, which would clear it, and before the helpers, which take the file
    // from here.
    bytes_ = bytes;
    font = SourceFont{};
    font.family = "PSF";

    if (bytes.size() >= 4 && bytes[0] == psf1_magic[0] && bytes[1] == psf1_magic[1]) {
        const int mode = bytes[2];
        const int height = bytes[3];
        if (height == 0) return fail("PSF1 header: glyphs of 0 rows");
        const long count = mode & psf1_has_512 ? 512 : 256;
        // A row of 8 pixels is one byte, so 256 glyphs of 16 rows take 4096 bytes.
        const std::size_t glyph_bytes = static_cast<std::size_t>(count * height);
        if (bytes.size() - 4 < glyph_bytes)
            return fail("PSF1: %ld glyphs of 8x%d take %zu bytes, the file holds %zu after its header", count, height,
                        glyph_bytes, bytes.size() - 4);
        if (!read_glyphs(font, 4, count, 8, height)) return false;
        // Either flag means that a table follows the glyphs.
        if (mode & (psf1_has_table | psf1_has_sequences)) {
            if (!read_psf1_table(font, 4 + glyph_bytes)) return false;
        } else {
            font.by_position = true;
        }
    } else if (bytes.size() >= psf2_header_size && bytes[0] == psf2_magic[0] && bytes[1] == psf2_magic[1] &&
               bytes[2] == psf2_magic[2] && bytes[3] == psf2_magic[3]) {
        const uint32_t header_size = little32(&bytes[8]);
        const uint32_t flags = little32(&bytes[12]);
        const uint32_t count = little32(&bytes[16]);
        const uint32_t glyph_size = little32(&bytes[20]);
        const uint32_t height = little32(&bytes[24]);
        const uint32_t width = little32(&bytes[28]);
        // The glyphs begin where the header says it ends, which may be past byte 32. Keeping that
        // inside the file also keeps the subtraction further down from wrapping.
        if (header_size < psf2_header_size || header_size > bytes.size())
            return fail("PSF2 header: its size %u lies outside the file of %zu bytes", header_size, bytes.size());
        // The sides are bounded before they are rounded up and multiplied below.
        if (width == 0 || height == 0 || width > max_source_glyph_side || height > max_source_glyph_side)
            return fail("PSF2 header: glyphs of %ux%u pixels; 1 to %d each way are read", width, height,
                        max_source_glyph_side);
        // Rows fill whole bytes: 12x24 pixels take 2 bytes a row and so 48 a glyph.
        if (glyph_size != height * ((width + 7) / 8))
            return fail("PSF2 header: glyphs of %u bytes, but %ux%u pixels take %u", glyph_size, width, height,
                        height * ((width + 7) / 8));
        if (count == 0 || count > max_source_glyphs)
            return fail("PSF2 header: %u glyphs; 1 to %d are read", count, max_source_glyphs);
        const std::size_t glyph_bytes = static_cast<std::size_t>(count) * glyph_size;
        if (bytes.size() - header_size < glyph_bytes)
            return fail("PSF2: %u glyphs of %u bytes take %zu bytes, the file holds %zu after its header", count,
                        glyph_size, glyph_bytes, bytes.size() - header_size);
        if (!read_glyphs(font, header_size, count, static_cast<int>(width), static_cast<int>(height))) return false;
        if (flags & psf2_has_table) {
            if (!read_psf2_table(font, header_size + glyph_bytes)) return false;
        } else {
            font.by_position = true;
        }
    } else if (is_psf(bytes)) {
        return fail("%s: the file ends inside its header", bytes[0] == psf1_magic[0] ? "PSF1" : "PSF2");
    } else {
        return fail("not a PSF font: it begins with neither the PSF1 nor the PSF2 magic number");
    }
    set_baseline(font);
    return true;
}

// The caller has already checked that `count` glyphs from `offset` on lie inside the file.
bool PsfReader::read_glyphs(SourceFont& font, std::size_t offset, long count, int width, int height)
{
    // 12 pixels take 2 bytes. The mask below is then 0xFF00 >> 4, cut to 0xF0, which keeps the
    // left 4 bits of the last byte.
    const int stride = (width + 7) / 8;
    const std::size_t size = static_cast<std::size_t>(height * stride);
    font.bits.assign(bytes_.data() + offset, bytes_.data() + offset + static_cast<std::size_t>(count) * size);
    // Pixels right of the glyphs are no part of them.
    if (width % 8 != 0)
        for (std::size_t row = 0; row < font.bits.size() / static_cast<std::size_t>(stride); ++row)
            font.bits[row * static_cast<std::size_t>(stride) + static_cast<std::size_t>(stride) - 1] &=
                static_cast<uint8_t>(0xFF00 >> (width % 8));
    font.glyphs.resize(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n) {
        SourceGlyph& glyph = font.glyphs[static_cast<std::size_t>(n)];
        glyph.position = n;
        glyph.advance = glyph.width = width;
        glyph.height = height;
        glyph.bits = static_cast<std::size_t>(n) * size;
    }
    font.pixel_size = height;
    return true;
}

// Records that glyph `index` draws `c`, unless a glyph before it does: the first is the
// one taken. A table may list far more than its glyphs can need (a hostile one, millions
// of entries): no more than character_limit_per_glyph for each glyph are kept.
void PsfReader::keep_character(SourceFont& font, std::size_t index, char32_t c)
{
    // The count starts again when the index changes, which works because the tables are walked
    // glyph by glyph.
    if (index != counted_glyph_) {
        counted_glyph_ = index;
        kept_for_glyph_ = 0;
    }
    // Tested before the insertion, so that a character dropped here stays free for a later glyph.
    if (kept_for_glyph_ == character_limit_per_glyph) return;
    if (!characters_kept_.insert(c).second) return;
    font.characters.push_back({index, c});
    ++kept_for_glyph_;
}

// PSF1's table: for each glyph, 16-bit little-endian characters up to 0xFFFF; 0xFFFE
// begins a sequence of combining characters, which a single code cannot show.
bool PsfReader::read_psf1_table(SourceFont& font, std::size_t offset)
{
    std::size_t place = offset;
    for (std::size_t index = 0; index < font.glyphs.size(); ++index) {
        const SourceGlyph& glyph = font.glyphs[index];
        bool in_sequence = false;
        for (;;) {
            // `place` never passes the end, since it moves only over bytes known to be there, so
            // the difference cannot wrap.
            if (bytes_.size() - place < 2)
                return fail("PSF1: the Unicode table ends at glyph %ld of %zu", glyph.position, font.glyphs.size());
            const uint32_t value = bytes_[place] | bytes_[place + 1] << 8;
            place += 2;
            if (value == 0xFFFF) break;
            // A sequence lasts until the glyph's 0xFFFF, so everything after the first 0xFFFE is
            // skipped.
            if (value == 0xFFFE) in_sequence = true;
            else if (!in_sequence) keep_character(font, index, value);
        }
    }
    return true;
}

// PSF2's table: for each glyph, characters in UTF-8 up to the byte 0xFF; 0xFE begins a
// sequence, which a single code cannot show.
bool PsfReader::read_psf2_table(SourceFont& font, std::size_t offset)
{
    std::size_t place = offset;
    for (std::size_t index = 0; index < font.glyphs.size(); ++index) {
        const SourceGlyph& glyph = font.glyphs[index];
        bool in_sequence = false;
        for (;;) {
            if (place >= bytes_.size())
                return fail("PSF2: the Unicode table ends at glyph %ld of %zu", glyph.position, font.glyphs.size());
            const uint8_t lead = bytes_[place];
            if (lead == 0xFF) {
                ++place;
                break;
            }
            if (lead == 0xFE) {
                in_sequence = true;
                ++place;
                continue;
            }
            // Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 up get length 0 and are refused.
            int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                     : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
            if (length == 0 || bytes_.size() - place < static_cast<std::size_t>(length))
                return fail("PSF2: the Unicode table of glyph %ld holds a byte 0x%02X that begins no UTF-8 character",
                            glyph.position, lead);
            // The mask strips the length bits from the lead byte. For C3 A9 it is 0x1F, leaving 3,
            // and 3 << 6 | 0x29 is U+00E9.
            char32_t c = length == 1 ? lead : lead & (0x7F >> length);
            for (int i = 1; i < length; ++i) {
                const uint8_t next = bytes_[place + static_cast<std::size_t>(i)];
                if ((next & 0xC0) != 0x80)
                    return fail("PSF2: the Unicode table of glyph %ld holds a broken UTF-8 character", glyph.position);
                c = c << 6 | (next & 0x3F);
            }
            place += static_cast<std::size_t>(length);
            if (!in_sequence) keep_character(font, index, c);
        }
    }
    return true;
}

// PSF names no baseline, so it is put under the lowest inked row of the H. Without an H, or with a
// blank one, a quarter of the height goes below: 16 rows give an ascent of 12 and a descent of 4.
void PsfReader::set_baseline(SourceFont& font) const
{
    const int height = font.glyphs.empty() ? 0 : font.glyphs.front().height;
    int ascent = height - height / 4;
    const SourceGlyph* letter_h = nullptr;
    if (font.by_position) {
        if (font.glyphs.size() > 'H') letter_h = &font.glyphs['H'];
    } else {
        for (const GlyphCharacter& entry : font.characters)
            if (entry.character == U'H') {
                letter_h = &font.glyphs[entry.glyph];
                break;
            }
    }
    // Without an H the loop starts at -1 and never runs, so the null pointer is not followed.
    for (int y = letter_h ? height - 1 : -1; y >= 0; --y) {
        bool any = false;
        for (int x = 0; x < letter_h->width && !any; ++x) any = font.ink(*letter_h, x, y);
        if (any) {
            ascent = y + 1;
            break;
        }
    }
    font.ascent = ascent;
    font.descent = height - ascent;
    // Each glyph fills the whole cell, so its bottom lies the full descent below the baseline.
    for (SourceGlyph& glyph : font.glyphs) glyph.y_offset = -font.descent;
}

}  // namespace telk
