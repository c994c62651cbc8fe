#include "fontconv/font_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "common/cp437.h"

namespace telk {

namespace {

constexpr int code_count = 256;

// Which glyph of `font` each code draws (-1: none), for the codes first..last.
void place_glyphs(const SourceFont& font, int first, int last, int slots[code_count])
{
    std::fill(slots, slots + code_count, -1);
    const int glyph_count = static_cast<int>(font.glyphs.size());
    if (font.by_position) {
        for (int i = 0; i < glyph_count; ++i) {
            const long position = font.glyphs[static_cast<std::size_t>(i)].position;
            if (position >= 0 && position < code_count && slots[position] < 0) slots[position] = i;
        }
    } else {
        // The glyph of each character, the first where several draw it.
        std::unordered_map<char32_t, int> glyph_of;
        for (const GlyphCharacter& entry : font.characters) glyph_of.emplace(entry.character, static_cast<int>(entry.glyph));
        // Code 0 stands for no character; every other code takes the glyph of its own.
        for (int code = 1; code < code_count; ++code)
            if (const auto found = glyph_of.find(cp437_to_unicode[static_cast<std::size_t>(code)]); found != glyph_of.end())
                slots[code] = found->second;
        // Then look-alikes for codes still empty (the sharp s for a Greek beta, ...).
        for (const GlyphCharacter& entry : font.characters)
            if (const auto code = cp437_from_unicode(entry.character); code && slots[*code] < 0)
                slots[*code] = static_cast<int>(entry.glyph);
    }
    for (int code = 0; code < code_count; ++code)
        if (code < first || code > last) slots[code] = -1;
}

// The record's name made from the font's family, weight and size ("Helvetica Bold 24",
// "Liberation Serif 11" for 11 points): in full, and as it fits the 15 characters a
// record holds, the size kept whole. A family's first word is most often its maker's
// (Liberation, DejaVu), shared by its other families: that word shortens first, to its
// initial ("L. Serif 11", "D. Sans Mono 10"), Bold then to a B after the size; only
// where that is not enough is the family cut.
struct MadeName {
    std::string full;
    std::string kept;
};

MadeName record_name(const SourceFont& font)
{
    const bool bold = font.weight == "Bold" || font.weight == "bold" || font.weight == "BOLD";
    const std::string family = font.family.empty() ? "Font" : font.family;
    // Appended rather than " " + to_string(...), which g++ 12 at -O2 warns of (-Wrestrict)
    // in its own string code.
    std::string size;
    if (font.point_size > 0) {
        char points[32];
        std::snprintf(points, sizeof points, "%g", font.point_size);
        size.append(" ").append(points);
    } else if (font.pixel_size > 0) {
        size.append(" ").append(std::to_string(font.pixel_size));
    }
    MadeName name;
    name.full = family + (bold ? " Bold" : "") + size;
    name.kept = name.full;
    if (name.kept.size() <= 15) return name;
    if (const std::size_t space = family.find(' '); space != std::string::npos && space > 1) {
        const std::string initial = family.substr(0, 1) + "." + family.substr(space);
        for (const std::string& shorter : {initial + (bold ? " Bold" : "") + size, initial + size + (bold ? "B" : "")})
            if (shorter.size() <= 15) {
                name.kept = shorter;
                return name;
            }
    }
    std::string cut = family.substr(0, 15 - std::min<std::size_t>(15, size.size() + (bold ? 1 : 0)));
    // A cut that ends between words does not leave their space before the size.
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    name.kept = (cut + size + (bold ? "B" : "")).substr(0, 15);
    return name;
}

// Gives both rows of each pair of a glyph (`height` rows of `stride` bytes, 1 = paper,
// `height` even) the ink of either, column by column, with one exception: where two
// strokes of a column lie one or two rows apart (the dot of an i over its stem), ink
// spread into their pairs would join them, so the stroke whose end pair is only half
// its own gives that pair up, if it keeps another. No stroke ever vanishes.
void pair_rows(uint8_t* glyph, int height, int stride)
{
    struct Run {
        int first_pair, last_pair;
        bool first_half, last_half;  // the end pair holds only one row of the stroke
    };
    const std::vector<uint8_t> rows(glyph, glyph + static_cast<std::size_t>(height * stride));
    std::fill(glyph, glyph + rows.size(), 0xFF);
    std::vector<Run> runs;
    for (int x = 0; x < stride * 8; ++x) {
        const auto byte = static_cast<std::size_t>(x / 8);
        const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        auto ink = [&](int row) { return (rows[static_cast<std::size_t>(row * stride) + byte] & bit) == 0; };
        runs.clear();
        for (int row = 0; row < height;) {
            if (!ink(row)) {
                ++row;
                continue;
            }
            const int first = row;
            while (row < height && ink(row)) ++row;
            const int last = row - 1;
            runs.push_back({first / 2, last / 2, first % 2 == 1, last % 2 == 0});
        }
        for (std::size_t i = 1; i < runs.size(); ++i) {
            Run& above = runs[i - 1];
            Run& below = runs[i];
            if (below.first_pair > above.last_pair + 1) continue;
            const bool above_can = above.last_pair > above.first_pair;
            const bool below_can = below.last_pair > below.first_pair;
            if (above_can && (above.last_half || !below_can || !below.first_half)) --above.last_pair;
            else if (below_can) ++below.first_pair;
        }
        for (const Run& run : runs)
            for (int pair = run.first_pair; pair <= run.last_pair; ++pair) {
                glyph[static_cast<std::size_t>(2 * pair * stride) + byte] &= static_cast<uint8_t>(~bit);
                glyph[static_cast<std::size_t>((2 * pair + 1) * stride) + byte] &= static_cast<uint8_t>(~bit);
            }
    }
}

}  // namespace

std::string describe_codes(const std::vector<int>& codes)
{
    std::string text;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        char run[24];
        if (j == i) std::snprintf(run, sizeof run, "0x%02X", codes[i]);
        else std::snprintf(run, sizeof run, "0x%02X-0x%02X", codes[i], codes[j]);
        if (!text.empty()) text += ", ";
        text += run;
        i = j + 1;
    }
    return text;
}

bool build_font_record(const SourceFont& font, const RecordOptions& options, FontRecord& record, std::string& error)
{
    record = FontRecord{};
    const int first_asked = std::max(options.first_code, font.by_position ? 0 : 1);
    const int last_asked = std::min(options.last_code, code_count - 1);
    int slots[code_count];
    place_glyphs(font, first_asked, last_asked, slots);
    auto glyph_at = [&](int code) -> const SourceGlyph& { return font.glyphs[static_cast<std::size_t>(slots[code])]; };

    int first = -1, last = -1;
    for (int code = first_asked; code <= last_asked; ++code) {
        if (slots[code] < 0) {
            record.missing.push_back(code);
            continue;
        }
        if (first < 0) first = code;
        last = code;
    }
    if (first < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "none of its glyphs falls on a code from %d to %d of code page 437", first_asked,
                      last_asked);
        error = text;
        return false;
    }

    // Advances: a fixed record when all agree. A code without a glyph inside the range
    // takes the space's (or else the commonest) advance.
    std::map<int, int> advances;
    for (int code = first; code <= last; ++code) {
        if (slots[code] < 0) continue;
        const SourceGlyph& glyph = glyph_at(code);
        if (glyph.advance < 0 || glyph.advance > max_glyph_side) {
            char text[128];
            std::snprintf(text, sizeof text, "the glyph for code 0x%02X advances %d pixels; the format takes 0 to %d", code,
                          glyph.advance, max_glyph_side);
            error = text;
            return false;
        }
        ++advances[glyph.advance];
    }
    int blank_width = std::max_element(advances.begin(), advances.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    constexpr int space = 32;
    if (slots[space] >= 0) blank_width = glyph_at(space).advance;
    std::vector<int> widths;
    for (int code = first; code <= last; ++code) widths.push_back(slots[code] >= 0 ? glyph_at(code).advance : blank_width);
    const bool fixed = std::all_of(widths.begin(), widths.end(), [&](int w) { return w == widths.front(); });

    // The cell: the font's ascent and descent, grown to hold every glyph's ink.
    int top = std::max(font.ascent, 0), bottom = std::max(font.descent, 0);
    for (int code = first; code <= last; ++code) {
        if (slots[code] < 0 || glyph_at(code).height == 0) continue;
        top = std::max(top, glyph_at(code).y_offset + glyph_at(code).height);
        bottom = std::max(bottom, -glyph_at(code).y_offset);
    }
    // Paired rows need a cell of whole pairs: a blank row under an odd one.
    if (options.paired_rows && (top + bottom) % 2 != 0) ++bottom;
    const int height = top + bottom;
    if (height < 1 || height > max_glyph_side) {
        char text[128];
        std::snprintf(text, sizeof text, "its glyphs take a cell of %d rows (%d above the baseline, %d below); the format takes 1 to %d",
                      height, top, bottom, max_glyph_side);
        error = text;
        return false;
    }

    // Glyph bytes of the record for the codes a..b, to point to a --range that fits.
    auto bytes_for = [&](int a, int b) {
        long total = 0;
        int low = -1, high = -1;
        for (int code = std::max(a, first); code <= std::min(b, last); ++code)
            if (slots[code] >= 0) {
                if (low < 0) low = code;
                high = code;
            }
        for (int code = low; low >= 0 && code <= high; ++code)
            total += static_cast<long>(height) * ((widths[static_cast<std::size_t>(code - first)] + 7) / 8);
        return total;
    };
    const long total = bytes_for(first, last);
    if (total > loadable_glyph_bytes) {
        char text[320];
        int length = std::snprintf(text, sizeof text,
                                   "its glyphs for codes 0x%02X-0x%02X take %ld bytes; the converters load at most %d",
                                   first, last, total, loadable_glyph_bytes);
        const int ranges[][2] = {{32, 255}, {32, 126}};
        for (const auto& range : ranges) {
            const long fits = bytes_for(range[0], range[1]);
            if (fits > 0 && fits <= loadable_glyph_bytes && (range[0] > first || range[1] < last)) {
                std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                              " (--range %d-%d takes %ld)", range[0], range[1], fits);
                break;
            }
        }
        error = text;
        return false;
    }

    record.baseline_row = top;
    FontHeader& header = record.header;
    header.bitmap_size = static_cast<uint16_t>(total);
    std::string name = options.name.substr(0, 15);
    if (options.name.empty()) {
        MadeName made = record_name(font);
        name = made.kept;
        if (made.full != made.kept) record.long_name = std::move(made.full);
    }
    std::memset(header.name, 0, sizeof header.name);
    std::memcpy(header.name, name.data(), name.size());
    header.kind = fixed ? 'F' : 'P';
    header.resolution = options.resolution ? options.resolution : font.resolution_y >= 147 ? 'H' : 'L';
    header.cell_width = static_cast<int8_t>(*std::max_element(widths.begin(), widths.end()));
    header.cell_height = static_cast<int8_t>(height);
    header.first_char = static_cast<uint8_t>(first);
    header.last_char = static_cast<uint8_t>(last);

    // The underline where the font puts it, else on the row under the baseline, one row.
    int underline_first = top < height ? top : height - 1;
    int underline_rows = 1;
    if (font.underline_position) {
        const int asked = top + *font.underline_position;
        if (asked >= 0 && asked < height) {
            underline_first = asked;
            underline_rows = std::clamp(font.underline_thickness.value_or(1), 1, height - asked);
        }
    }
    header.underline_row = static_cast<int8_t>(underline_first - 2);
    header.underline_rows = static_cast<int8_t>(underline_rows);

    if (!fixed)
        for (int w : widths) record.widths.push_back(static_cast<uint8_t>(w));
    record.glyphs.reserve(static_cast<std::size_t>(total));
    for (int code = first; code <= last; ++code) {
        const int width = widths[static_cast<std::size_t>(code - first)];
        const int stride = (width + 7) / 8;
        const std::size_t start = record.glyphs.size();
        record.glyphs.resize(start + static_cast<std::size_t>(height * stride), 0xFF);
        if (slots[code] < 0) continue;
        const SourceGlyph& glyph = glyph_at(code);
        bool cut = false;
        const int first_row = top - (glyph.y_offset + glyph.height);
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                if (!font.ink(glyph, x, y)) continue;
                const int column = glyph.x_offset + x, row = first_row + y;
                if (column < 0 || column >= width || row < 0 || row >= height) {
                    cut = true;
                    continue;
                }
                record.glyphs[start + static_cast<std::size_t>(row * stride + column / 8)] &=
                    static_cast<uint8_t>(~(0x80 >> (column % 8)));
            }
        if (cut) record.clipped.push_back(code);
        if (options.paired_rows) pair_rows(record.glyphs.data() + start, height, stride);
    }
    return true;
}

std::vector<uint8_t> encode_font_record(const FontRecord& record)
{
    std::vector<uint8_t> bytes(font_header_size);
    encode_font_header(record.header, bytes.data());
    bytes.insert(bytes.end(), record.widths.begin(), record.widths.end());
    bytes.insert(bytes.end(), record.glyphs.begin(), record.glyphs.end());
    return bytes;
}

}  // namespace telk
