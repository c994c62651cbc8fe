#include "compose/text_rasteriser.h"

#include <bit>
#include <cstring>

namespace telk {

namespace {

constexpr int border_pixels = 64;
// Where drawing stops. The rasteriser takes any line, also one that runs past the page
// edge (the text input hands over only lines that end by pixel 1600, but a wide margin, a
// large scale or a caller of its own can ask for more): a glyph that starts here or later
// is not placed, and a span or a scaled glyph is drawn no further, so that nothing is
// written past the scan line and the ink words. It is where the coder's codable pixels end:
// the coder codes pixels from 1664 on white, so stopping here changes no output, and a
// glyph that starts before it is placed whole (its last pixels, past it, are left to the
// coder).
constexpr int text_end = fax_line_width - border_pixels;
constexpr uint8_t escape = 27;

// The 4 bytes of a glyph row from `bytes` as ink (the 0 bits), pixel 0 in bit 63.
uint64_t ink_of_4(const uint8_t* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return ~(static_cast<uint64_t>(word) << 32);
}

// The first `count` (1 to 4) bytes of a glyph row as ink (the 0 bits), pixel 0 in bit 63;
// the bits after them are set.
uint64_t ink_of(const uint8_t* bytes, int count)
{
    uint64_t ink = static_cast<uint64_t>(bytes[0]) << 56;
    if (count > 1) ink |= static_cast<uint64_t>(bytes[1]) << 48;
    if (count > 2) ink |= static_cast<uint64_t>(bytes[2]) << 40;
    if (count > 3) ink |= static_cast<uint64_t>(bytes[3]) << 32;
    return ~ink;
}

// The scan line `row` whose ink (ink_words words, pixel 0 in bit 63 of the first) is `ink`.
void store_paper(const uint64_t* ink, ScanLine& row)
{
    for (int i = 0; i < scan_line_bytes / 8; ++i) {
        const uint64_t white = ~ink[i];
        for (int b = 0; b < 8; ++b) row[8 * i + b] = static_cast<uint8_t>(white >> (56 - 8 * b));
    }
}

}  // namespace

// Where text starts, in scan_line pixels; a negative margin counts as none.
int TextRasteriser::margin_pixels() const
{
    return settings_.left_margin > 0 ? 16 * settings_.left_margin : 0;
}

// Output pixels per glyph pixel. The text input never hands over a scale below 1; should
// one arrive all the same, it is drawn as 1 rather than as negative widths.
int TextRasteriser::horizontal_scale() const
{
    return settings_.scale_x > 0 ? settings_.scale_x : 1;
}

// The glyph that character c is drawn with: its own, else the space's, else none.
int TextRasteriser::glyph_of(uint8_t c) const
{
    if (font_.glyph_bits[c] != nullptr) return c;
    constexpr int space = ' ';
    return font_.glyph_bits[space] != nullptr ? space : -1;
}

// The pixels drawn of each row of glyph c: its width as a signed byte (widths above 127
// read negative and are not drawn), and never more than its row's bytes hold.
int TextRasteriser::drawn_width(int c) const
{
    const int width = static_cast<int8_t>(font_.glyph_width[c]);
    const int row_pixels = 8 * font_.glyph_stride[c];
    return width < row_pixels ? width : row_pixels;
}

bool TextRasteriser::row_in_glyph(int8_t row) const
{
    return row >= 0 && row < font_.cell_height;
}

// Places the glyphs of the line, as every row pass draws them. An escape sequence (ESC and
// the byte after it, both counted against n) switches underlining: on for ESC 'U', off for
// any other byte; an ESC that is the line's last character pairs with the 0 byte after it
// and so switches it off. Escapes count even once the line is full. A character draws
// nothing when it has no glyph and there is no space glyph, when its width is negative,
// or when the line is already full.
void TextRasteriser::lay_out(const uint8_t* line, int16_t n)
{
    placed_.clear();
    line_ink_rows_ = 0;
    all_simple_ = true;
    all_whole_bytes_ = true;
    int8_t underline = -1;
    const int scale = horizontal_scale();
    int cursor = margin_pixels();
    for (int16_t i = 0; i < n; ++i) {
        if (line[i] == escape) {
            ++i;
            underline = i < n && line[i] == 'U' ? 1 : 0;
            continue;
        }
        if (cursor >= text_end) continue;
        const int c = glyph_of(line[i]);
        if (c < 0) continue;
        const int w = drawn_width(c);
        if (w < 0) continue;
        const uint8_t* bits = font_.glyph_bits[c];
        const uint8_t stride = font_.glyph_stride[c];
        const std::ptrdiff_t last_row = font_.cell_height > 0 ? font_.cell_height - 1 : 0;
        const bool in_memory = font_.glyph_memory + glyph_memory_size - (bits + stride * last_row) >= 4;
        // Filled in place: a glyph built aside and copied in whole would wait for its
        // fields to reach memory one by one.
        PlacedGlyph& glyph = placed_.emplace_back();
        glyph.bits = bits;
        glyph.cursor = cursor;
        glyph.width = static_cast<int16_t>(w);
        glyph.stride = stride;
        glyph.underline = underline;
        glyph.simple = scale == 1 && w <= 32 && in_memory;
        glyph.mask = 0;
        if (glyph.simple) glyph.mask = ~(~uint64_t{0} >> w);
        all_simple_ = all_simple_ && glyph.simple;
        all_whole_bytes_ = all_whole_bytes_ && glyph.simple && (cursor & 7) == 0 && (w & 7) == 0;
        cursor += w * scale;
    }
    underline_after_ = underline;
}

// Inks the pixels set in `bits` (the first in bit 63) from `pixel` (below text_end) on;
// they may reach into the spare word after the scan line's.
void TextRasteriser::ink_bits(int pixel, uint64_t bits)
{
    const int word = pixel >> 6;
    const int shift = pixel & 63;
    ink_[word] |= bits >> shift;
    ink_[word + 1] |= bits << 1 << (63 - shift);
}

// Inks pixels [from, to), as far as the text may reach.
void TextRasteriser::ink_span(int from, int to)
{
    if (to > text_end) to = text_end;
    if (from >= to) return;
    const int first = from >> 6;
    const int last = (to - 1) >> 6;
    const uint64_t head = ~uint64_t{0} >> (from & 63);            // pixels from `from` on
    const uint64_t tail = ~(~uint64_t{0} >> 1 >> ((to - 1) & 63));  // pixels before `to`
    if (first == last) {
        ink_[first] |= head & tail;
        return;
    }
    ink_[first] |= head;
    for (int i = first + 1; i < last; ++i) ink_[i] = ~uint64_t{0};
    ink_[last] |= tail;
}

// Builds every glyph row of the line at once when every glyph is simple, glyph by glyph,
// its place and mask taken once for all its rows: glyphs on whole bytes by copying their
// bytes (paper is 1 in the font as in the scan line), others as ink shifted into place.
// Rows in the underline band are still built on their own, since what they hold depends
// on underlining as each pass starts.
void TextRasteriser::ink_line()
{
    line_ink_rows_ = 0;
    const int height = font_.cell_height;
    if (!all_simple_ || height <= 0) return;
    line_rows_.resize(static_cast<std::size_t>(height));
    if (all_whole_bytes_) {
        for (ScanLine& row : line_rows_) row.fill(0xFF);
        for (const PlacedGlyph& glyph : placed_) {
            // At most 4 bytes from a byte before text_end: inside the scan line.
            const int first = glyph.cursor / 8;
            const int count = glyph.width / 8;
            const uint8_t* bytes = glyph.bits;
            const int stride = glyph.stride;
            if (count == 2) {
                // The usual glyph, 16 pixels wide.
                for (ScanLine& row : line_rows_) {
                    std::memcpy(row.data() + first, bytes, 2);
                    bytes += stride;
                }
                continue;
            }
            for (ScanLine& row : line_rows_) {
                for (int k = 0; k < count; ++k) row[static_cast<std::size_t>(first + k)] = bytes[k];
                bytes += stride;
            }
        }
    } else {
        line_ink_.assign(static_cast<std::size_t>(height) * ink_words, 0);
        for (const PlacedGlyph& glyph : placed_) {
            const int shift = glyph.cursor & 63;
            const uint8_t* bytes = glyph.bits;
            uint64_t* ink = line_ink_.data() + (glyph.cursor >> 6);
            for (int row = 0; row < height; ++row, bytes += glyph.stride, ink += ink_words) {
                const uint64_t bits = ink_of_4(bytes) & glyph.mask;
                ink[0] |= bits >> shift;
                ink[1] |= bits << 1 << (63 - shift);
            }
        }
        for (int row = 0; row < height; ++row)
            store_paper(line_ink_.data() + static_cast<std::size_t>(row) * ink_words, line_rows_[static_cast<std::size_t>(row)]);
    }
    line_ink_rows_ = height;
}

// Glyph row `row` of the placed glyphs, white around the text: the row ink_line built, or
// else one built now into row_. A glyph row is taken up to 32 pixels at a time from its
// bytes: at scale 1 shifted into place whole, at larger scales as its runs of ink, each
// widened by the scale.
const ScanLine& TextRasteriser::build_row(int8_t row, int16_t in_band)
{
    breaks_.clear();
    if (row_in_glyph(row) && !in_band && row < line_ink_rows_) return line_rows_[static_cast<std::size_t>(row)];
    for (uint64_t& word : ink_) word = 0;
    if (row_in_glyph(row)) {
        const int scale = horizontal_scale();
        for (const PlacedGlyph& glyph : placed_) {
            const uint8_t* bytes = glyph.bits + glyph.stride * row;
            if (in_band && (glyph.underline < 0 ? underline_on : glyph.underline)) {
                // An underlined cell is black whatever its glyph holds; one of width 0
                // still breaks the white run it falls in.
                if (glyph.width == 0) breaks_.push_back(static_cast<int16_t>(glyph.cursor));
                ink_span(glyph.cursor, glyph.cursor + glyph.width * scale);
                continue;
            }
            if (glyph.simple) {
                ink_bits(glyph.cursor, ink_of_4(bytes) & glyph.mask);
                continue;
            }
            for (int x = 0; x < glyph.width; x += 32, bytes += 4) {
                const int pixel = glyph.cursor + scale * x;
                if (pixel >= text_end) break;
                const int count = glyph.width - x < 32 ? glyph.width - x : 32;
                uint64_t glyph_ink = ink_of(bytes, (count + 7) / 8) & ~(~uint64_t{0} >> count);  // the glyph's own pixels
                if (scale == 1) {
                    ink_bits(pixel, glyph_ink);
                    continue;
                }
                while (glyph_ink != 0) {
                    const int from = std::countl_zero(glyph_ink);
                    const int to = from + std::countl_one(glyph_ink << from);
                    ink_span(pixel + scale * from, pixel + scale * to);
                    glyph_ink &= ~uint64_t{0} >> to;
                }
            }
        }
    }
    store_paper(ink_, row_);
    return row_;
}

// One row pass over the placed glyphs: builds the scan line, merges the image's next line
// under it when `overlay` (image pixels left of the text start are not drawn; the margin
// is whole bytes), codes it and leaves underline_on as the line's escapes set it.
void TextRasteriser::code_pass(int8_t row, int16_t in_band, bool overlay)
{
    if (overlay) images_.fill_scan_line();
    const ScanLine& built = build_row(row, in_band);
    if (underline_after_ >= 0) underline_on = underline_after_;
    if (!overlay) {
        coder_.encode_scan_line(built, breaks_);
        return;
    }
    if (&built != &row_) row_ = built;
    for (int i = margin_pixels() / 8; i < scan_line_bytes; ++i)
        row_[i] = static_cast<uint8_t>(row_[i] & images_.scan_line[i]);
    coder_.encode_scan_line(row_, breaks_);
}

void TextRasteriser::rasterise_row(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    lay_out(line, n);
    code_pass(row, in_band, false);
}

void TextRasteriser::rasterise_row_overlay(const uint8_t* line, int16_t n, int8_t row, int16_t in_band)
{
    lay_out(line, n);
    code_pass(row, in_band, true);
}

void TextRasteriser::draw_text_line(const uint8_t* line, int16_t n)
{
    // Rows drawn (every step-th) and how often each is coded, from the output resolution,
    // the resolution the font was designed for and the vertical scale.
    int step = 1;
    int reps = settings_.scale_y > 0 ? settings_.scale_y : 1;
    if (!settings_.high_resolution && font_.resolution == 'H') step = 2;
    if (settings_.high_resolution && font_.resolution == 'L') reps = 2 * reps;
    // Halving the repetitions keeps every row, which looks better than dropping rows.
    if (step == 2 && reps > 1 && reps % 2 == 0) {
        step = 1;
        reps /= 2;
    }
    const int band_first = font_.underline_row + 2;
    const int band_last = font_.underline_row + font_.underline_rows + 1;
    const int height = font_.cell_height;
    const bool overlay = images_.open_pcx_count > 0;
    lay_out(line, n);
    ink_line();
    auto code_row = [&](int row) {
        const int16_t in_band = row >= band_first && row <= band_last && row < height ? 1 : 0;
        // A pass repeats the one before it exactly when underlining starts out the same:
        // its scan line is then a copy of the last one's bytes. Passes over an image never
        // repeat, since each takes the image's next line.
        int16_t coded_from = -1;  // underline_on as the pass coded last started
        for (int k = 0; k < reps; ++k) {
            if (!overlay && underline_on == coded_from && coder_.repeat_scan_line()) continue;
            coded_from = underline_on;
            code_pass(static_cast<int8_t>(row), in_band, overlay);
        }
    };

    if (overlay) {
        for (int row = 0; row < height; row += step) code_row(row);
    } else if (step == 1) {
        for (int row = 0; row < height; ++row) code_row(row);
    } else {
        // Dropping every other row in the plain pass keeps the odd ones: 1, 3, 5 ... For
        // a glyph of odd height the last of them lies past the glyph and is coded white.
        for (int row = 0; row < height; row += 2) code_row(row + 1);
    }
}

}  // namespace telk
