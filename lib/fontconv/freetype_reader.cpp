#include "fontconv/freetype_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H

#include "common/cp437.h"

namespace telk {

namespace {

// FreeType's text for an error: its own where it was built with them, else the one of its
// header's list.
const char* freetype_error_text(FT_Error error)
{
    if (const char* text = FT_Error_String(error)) return text;
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) \
    case v:                  \
        return s;
#define FT_ERROR_START_LIST switch (FT_ERROR_BASE(error)) {
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return "an error it does not name";
}

// The kind of font file the first bytes announce, for a file that FreeType refuses: a
// damaged font is told apart from a file that is no font at all.
const char* announced_format(std::span<const uint8_t> bytes)
{
    auto begins = [&](std::string_view magic) {
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    if (begins("STARTFONT")) return "BDF";
    if (begins("\1fcp")) return "PCF";
    if (begins(std::string_view("\0\1\0\0", 4)) || begins("true") || begins("ttcf")) return "TrueType";
    if (begins("OTTO")) return "OpenType";
    if (begins("%!PS-AdobeFont") || begins("%!FontType1") || begins("\x80\x01")) return "Type 1";
    return nullptr;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The Unicode character of each byte of an ISO 8859 part (its codes below 0xA0 are those
// of Unicode in every part); 0 where the part leaves a byte unassigned. False when the
// system does not know the part.
bool iso8859_table(int part, char32_t table[256])
{
    char name[24];
    std::snprintf(name, sizeof name, "ISO-8859-%d", part);
    iconv_t converter = iconv_open("UTF-32LE", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<char32_t>(byte);
        if (byte < 0xA0) continue;
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* in_place = &in;
        char* out_place = reinterpret_cast<char*>(out);
        std::size_t in_left = 1, out_left = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &in_place, &in_left, &out_place, &out_left) == static_cast<std::size_t>(-1) || out_left != 0)
            table[byte] = 0;
        else
            table[byte] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(converter);
    return true;
}

// True when code page 437 has a place for `c`, its own or a look-alike's: the glyphs of
// other characters are not rendered at all.
bool placeable(char32_t c)
{
    if (cp437_from_unicode(c)) return true;
    return std::find(cp437_to_unicode.begin() + 1, cp437_to_unicode.begin() + 32, c) != cp437_to_unicode.begin() + 32;
}

// A length of FreeType's (in 64ths of a pixel) in whole pixels, rounded up or to the
// nearest, within what a reader takes: a damaged font may give any number.
int pixels_up(FT_Pos value)
{
    const double limit = 64.0 * max_source_glyph_side;
    return static_cast<int>(std::ceil(std::clamp(static_cast<double>(value), -limit, limit) / 64));
}

int pixels_rounded(FT_Pos value)
{
    const double limit = 64.0 * max_source_glyph_side;
    return static_cast<int>(std::lround(std::clamp(static_cast<double>(value), -limit, limit) / 64));
}

// A BDF or PCF property: an integer within low..high, or a string.
std::optional<long> integer_property(FT_Face face, const char* name, long low, long high)
{
    BDF_PropertyRec property;
    if (FT_Get_BDF_Property(face, name, &property) != 0) return std::nullopt;
    long value = 0;
    if (property.type == BDF_PROPERTY_TYPE_INTEGER) value = property.u.integer;
    else if (property.type == BDF_PROPERTY_TYPE_CARDINAL && property.u.cardinal <= 0x7FFFFFFF) value = static_cast<long>(property.u.cardinal);
    else return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::string> string_property(FT_Face face, const char* name)
{
    BDF_PropertyRec property;
    if (FT_Get_BDF_Property(face, name, &property) != 0 || property.type != BDF_PROPERTY_TYPE_ATOM || property.u.atom == nullptr)
        return std::nullopt;
    return std::string(property.u.atom);
}

// Closes the face of one reading, however it ends.
class FaceCloser {
public:
    explicit FaceCloser(FT_Face& face) : face_(face) {}
    ~FaceCloser()
    {
        if (face_ != nullptr) FT_Done_Face(face_);
        face_ = nullptr;
    }
    FaceCloser(const FaceCloser&) = delete;
    FaceCloser& operator=(const FaceCloser&) = delete;

private:
    FT_Face& face_;
};

}  // namespace

FreeTypeReader::FreeTypeReader()
{
    FT_Library library = nullptr;
    library_error_ = FT_Init_FreeType(&library);
    library_ = library_error_ == 0 ? library : nullptr;
}

FreeTypeReader::~FreeTypeReader()
{
    if (library_ != nullptr) FT_Done_FreeType(library_);
}

bool FreeTypeReader::fail(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    error_ = reader_message(format, arguments);
    va_end(arguments);
    return false;
}

bool FreeTypeReader::fail_freetype(const char* what, int error)
{
    return fail("%s (FreeType: %s)", what, freetype_error_text(error));
}

bool FreeTypeReader::read(std::span<const uint8_t> bytes, const FontRequest& request, SourceFont& font)
{
    font = SourceFont{};
    error_.clear();
    format_.clear();
    unknown_format_ = false;
    scalable_ = false;
    x11_bitmap_ = false;
    if (library_ == nullptr) return fail_freetype("FreeType cannot start", library_error_);

    // face_ is open for this reading only: the bytes are FreeType's to read until it closes.
    FaceCloser closer(face_);
    const FT_Error opened = FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), request.face_index, &face_);
    if (opened != 0) {
        face_ = nullptr;
        if (const char* announced = announced_format(bytes)) {
            format_ = announced;
            char what[64];
            std::snprintf(what, sizeof what, "a damaged %s font, or one cut short", announced);
            return fail_freetype(what, opened);
        }
        // FreeType stops at the first of its readers that takes the file for its own and
        // finds it short, so a few bytes of text may get another error than "unknown".
        unknown_format_ = true;
        return fail_freetype("not a font that FreeType reads (BDF, PCF, TrueType, OpenType, Type 1, ...)", opened);
    }
    FT_Face face = face_;

    const char* found_format = FT_Get_Font_Format(face);
    format_ = found_format == nullptr ? "?" : std::strcmp(found_format, "CFF") == 0 ? "OpenType" : found_format;
    x11_bitmap_ = format_ == "BDF" || format_ == "PCF";
    scalable_ = FT_IS_SCALABLE(face);

    if (scalable_) {
        if (!set_scalable_size(request, font)) return false;
    } else if (face->num_fixed_sizes > 0) {
        if (!choose_strike(request, font)) return false;
    } else {
        return fail("a %s font with neither outlines nor bitmaps", format_.c_str());
    }
    read_properties(font);
    return map_characters(font);
}

// A bitmap font's strike: its only one, or the one nearest to the size asked for.
bool FreeTypeReader::choose_strike(const FontRequest& request, SourceFont& font)
{
    FT_Face face = face_;
    const int count = face->num_fixed_sizes;
    int strike = 0;
    if (count > 1) {
        if (request.points <= 0) {
            std::string sizes;
            for (int i = 0; i < count && i < 24; ++i) {
                char size[24];
                std::snprintf(size, sizeof size, "%s%g", i ? ", " : "", face->available_sizes[i].size / 64.0);
                sizes += size;
            }
            return fail("it holds bitmaps of %d sizes (%s%s); choose one with --size", count, sizes.c_str(), count > 24 ? ", ..." : "");
        }
        for (int i = 1; i < count; ++i)
            if (std::fabs(face->available_sizes[i].size / 64.0 - request.points) <
                std::fabs(face->available_sizes[strike].size / 64.0 - request.points))
                strike = i;
    }
    if (const FT_Error error = FT_Select_Size(face, strike)) return fail_freetype("its bitmaps cannot be used", error);
    const FT_Bitmap_Size& size = face->available_sizes[strike];
    font.pixel_size = std::max(pixels_rounded(size.y_ppem), 0);
    // Where the font says no more, the resolution it was drawn for is the one at which its
    // pixel size is its point size.
    if (size.size > 0 && size.y_ppem > 0)
        font.resolution_y = static_cast<int>(std::min(99999.0, std::round(72.0 * static_cast<double>(size.y_ppem) / static_cast<double>(size.size))));
    font.ascent = pixels_up(face->size->metrics.ascender);
    font.descent = pixels_up(-face->size->metrics.descender);
    return true;
}

// An outline font's size, for the fax's pixels at the resolution asked for.
bool FreeTypeReader::set_scalable_size(const FontRequest& request, SourceFont& font)
{
    FT_Face face = face_;
    if (request.points <= 0) return fail("a %s font is drawn from outlines at any size: give its size with --size POINTS before it", format_.c_str());
    const int dpi_down = request.resolution == 'H' ? fax_dpi_fine : fax_dpi_normal;
    const auto size = static_cast<FT_F26Dot6>(std::lround(request.points * 64));
    if (const FT_Error error = FT_Set_Char_Size(face, 0, size, fax_dpi_across, dpi_down))
        return fail_freetype("it cannot be set at that size", error);
    font.point_size = request.points;
    font.resolution_y = dpi_down;
    font.pixel_size = face->size->metrics.y_ppem;
    font.ascent = pixels_up(face->size->metrics.ascender);
    font.descent = pixels_up(-face->size->metrics.descender);
    font.family = face->family_name == nullptr ? "" : std::string(face->family_name).substr(0, 64);
    font.weight = face->style_flags & FT_STYLE_FLAG_BOLD ? "Bold" : "";
    // The underline's middle and thickness, from font units into rows under the baseline.
    if (face->underline_thickness > 0 && face->units_per_EM > 0) {
        const double pixels_a_unit = request.points * dpi_down / 72.0 / face->units_per_EM;
        const double middle = -face->underline_position * pixels_a_unit;
        const long rows = std::max(1L, std::lround(face->underline_thickness * pixels_a_unit));
        const long top = std::lround(middle - static_cast<double>(rows) / 2);
        if (top >= 0 && top <= max_source_glyph_side && rows <= max_source_glyph_side) {
            font.underline_position = static_cast<int>(top);
            font.underline_thickness = static_cast<int>(rows);
        }
    }
    return true;
}

// What an X11 bitmap font's properties say of it, over what the strike said.
void FreeTypeReader::read_properties(SourceFont& font)
{
    FT_Face face = face_;
    if (!x11_bitmap_) {
        if (!scalable_) {
            font.family = face->family_name == nullptr ? "" : std::string(face->family_name).substr(0, 64);
            font.weight = face->style_flags & FT_STYLE_FLAG_BOLD ? "Bold" : "";
        }
        return;
    }
    font.family = string_property(face, "FAMILY_NAME").value_or("").substr(0, 64);
    font.weight = string_property(face, "WEIGHT_NAME").value_or("").substr(0, 32);
    if (const auto value = integer_property(face, "PIXEL_SIZE", 1, 9999)) font.pixel_size = static_cast<int>(*value);
    if (const auto value = integer_property(face, "RESOLUTION_Y", 1, 99999)) font.resolution_y = static_cast<int>(*value);
    if (const auto value = integer_property(face, "FONT_ASCENT", -max_source_glyph_side, max_source_glyph_side))
        font.ascent = static_cast<int>(*value);
    if (const auto value = integer_property(face, "FONT_DESCENT", -max_source_glyph_side, max_source_glyph_side))
        font.descent = static_cast<int>(*value);
    font.underline_position = integer_property(face, "UNDERLINE_POSITION", -max_source_glyph_side, max_source_glyph_side);
    font.underline_thickness = integer_property(face, "UNDERLINE_THICKNESS", 0, max_source_glyph_side);
}

// The glyphs of the characters code page 437 has a place for, each once, with all the
// characters it draws.
bool FreeTypeReader::map_characters(SourceFont& font)
{
    FT_Face face = face_;
    // An X11 font's codes are in the character set its properties name.
    enum { unicode, latin, by_position } mapping = unicode;
    char32_t latin_table[256];
    if (x11_bitmap_) {
        if (face->num_charmaps < 1) return fail("it has no map of its characters");
        FT_Set_Charmap(face, face->charmaps[0]);
        const std::string registry = string_property(face, "CHARSET_REGISTRY").value_or("");
        const std::string encoding = string_property(face, "CHARSET_ENCODING").value_or("");
        if (equal_ignoring_case(registry, "ISO8859")) {
            char* end = nullptr;
            const long part = std::strtol(encoding.c_str(), &end, 10);
            if (encoding.empty() || *end != '\0' || part < 1 || part > 16)
                return fail("CHARSET_ENCODING \"%.40s\" names no part of ISO 8859", encoding.c_str());
            if (!iso8859_table(static_cast<int>(part), latin_table)) return fail("the system cannot convert ISO 8859-%ld", part);
            mapping = latin;
        } else if (!registry.empty() && !equal_ignoring_case(registry, "ISO10646")) {
            return fail("its CHARSET_REGISTRY is \"%.40s\"; only ISO10646 and ISO8859 fonts can be placed on code page 437",
                        registry.c_str());
        }
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        if (face->num_charmaps < 1) return fail("it has no map of its characters");
        FT_Set_Charmap(face, face->charmaps[0]);
        mapping = by_position;
        font.by_position = true;
    }

    // Code page 437 draws characters of the Basic Multilingual Plane only; the codes come in
    // order, and a font's map may hold billions of them.
    const FT_ULong last_code = mapping == unicode ? 0xFFFF : 0xFF;
    std::unordered_map<FT_UInt, std::size_t> glyph_of_index;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && code <= last_code; code = FT_Get_Next_Char(face, code, &index)) {
        char32_t character = 0;
        if (mapping == unicode) {
            if (!placeable(static_cast<char32_t>(code))) continue;
            character = static_cast<char32_t>(code);
        } else if (mapping == latin) {
            if (latin_table[code] == 0 || !placeable(latin_table[code])) continue;
            character = latin_table[code];
        }
        auto found = glyph_of_index.find(index);
        if (found == glyph_of_index.end()) {
            if (!add_glyph(font, index, static_cast<long>(code), character)) return false;
            found = glyph_of_index.emplace(index, font.glyphs.size() - 1).first;
        }
        if (mapping != by_position) font.characters.push_back({found->second, character});
    }
    return true;
}

// Loads glyph `index` (drawn for `code`, `character`), renders it when it is an outline,
// and keeps its bitmap.
bool FreeTypeReader::add_glyph(SourceFont& font, unsigned index, long code, char32_t character)
{
    FT_Face face = face_;
    char which[40];
    if (character != 0) std::snprintf(which, sizeof which, "U+%04X", static_cast<unsigned>(character));
    else std::snprintf(which, sizeof which, "code 0x%02lX", code);
    char what[80];
    const FT_Int32 flags = scalable_ ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
    if (const FT_Error error = FT_Load_Glyph(face, index, flags)) {
        std::snprintf(what, sizeof what, "its glyph for %s cannot be loaded", which);
        return fail_freetype(what, error);
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) {
            std::snprintf(what, sizeof what, "its glyph for %s cannot be rendered", which);
            return fail_freetype(what, error);
        }
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width > static_cast<unsigned>(max_source_glyph_side) || bitmap.rows > static_cast<unsigned>(max_source_glyph_side))
        return fail("its glyph for %s is %ux%u pixels; at most %d each way are read", which, bitmap.width, bitmap.rows,
                    max_source_glyph_side);
    const long advance = std::lround(std::clamp(static_cast<double>(slot->advance.x), -1e12, 1e12) / 64);
    if (advance < -max_source_glyph_side || advance > max_source_glyph_side)
        return fail("its glyph for %s advances %ld pixels", which, advance);
    // Ink this far from the pen is a damaged font's; nearer, the record cuts off what
    // lies outside its cell.
    constexpr int far = 16 * max_source_glyph_side;
    if (slot->bitmap_left < -far || slot->bitmap_left > far || slot->bitmap_top < -far || slot->bitmap_top > far)
        return fail("its glyph for %s lies %d pixels across and %d up from the pen", which, slot->bitmap_left, slot->bitmap_top);
    if (static_cast<long>(font.glyphs.size()) >= max_source_glyphs) return fail("more than %d glyphs", max_source_glyphs);

    SourceGlyph glyph;
    glyph.position = code;
    glyph.advance = static_cast<int>(advance);
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.x_offset = slot->bitmap_left;
    glyph.y_offset = slot->bitmap_top - glyph.height;
    glyph.bits = font.bits.size();
    const int stride = glyph.stride();
    font.bits.resize(glyph.bits + static_cast<std::size_t>(stride * glyph.height), 0);
    uint8_t* rows = font.bits.data() + glyph.bits;

    if (glyph.width == 0 || glyph.height == 0) {
        // No ink (a space), and perhaps no buffer either.
    } else if (bitmap.buffer == nullptr) {
        // FreeType gives a glyph of a damaged BDF font its size but none of its rows.
        return fail("its glyph for %s is %dx%d pixels without their bitmap", which, glyph.width, glyph.height);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        if (static_cast<unsigned>(std::abs(bitmap.pitch)) < static_cast<unsigned>(stride))
            return fail("its glyph for %s has rows of %d bytes for %d pixels", which, std::abs(bitmap.pitch), glyph.width);
        for (int y = 0; y < glyph.height; ++y) {
            // A negative pitch has the rows from the bottom up.
            const int row_in_buffer = bitmap.pitch < 0 ? glyph.height - 1 - y : y;
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(row_in_buffer) * std::abs(bitmap.pitch);
            std::memcpy(rows + y * stride, row, static_cast<std::size_t>(stride));
            // Pixels right of the box are no part of the glyph.
            if (glyph.width % 8 != 0) rows[y * stride + stride - 1] &= static_cast<uint8_t>(0xFF00 >> (glyph.width % 8));
        }
    } else {
        // Grey bitmaps (BDF of 2, 4 or 8 bits a pixel): ink where darker than half.
        FT_Bitmap grey;
        FT_Bitmap_Init(&grey);
        const FT_Error error = FT_Bitmap_Convert(library_, &bitmap, &grey, 1);
        if (error == 0 && grey.num_grays > 1)
            for (int y = 0; y < glyph.height; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    if (2 * grey.buffer[static_cast<std::ptrdiff_t>(y) * grey.pitch + x] >= grey.num_grays)
                        rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> x % 8);
        FT_Bitmap_Done(library_, &grey);
        if (error != 0) {
            std::snprintf(what, sizeof what, "its glyph for %s cannot be converted", which);
            return fail_freetype(what, error);
        }
    }
    font.glyphs.push_back(glyph);
    return true;
}

}  // namespace telk
