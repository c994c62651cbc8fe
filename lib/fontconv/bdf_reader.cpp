/*
 * Turns the text of a BDF bitmap font into a SourceFont: glyph records, one shared array of packed
 * pixel rows, font-wide metrics and pairs of glyph index and Unicode character. read() works in
 * file order, first the head up to CHARS, then read_glyph() for each STARTCHAR, and set_charset()
 * last, because it needs both the glyphs' encodings and the registry found in the properties.
 * Parsing steps through next_line(), which leaves the current line split in keyword_ and rest_.
 * These are views into the caller's bytes, so the bytes must stay in place while read() runs. A
 * failing step returns the false of fail(), which is passed straight up.
 */
#include "fontconv/bdf_reader.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace telk {

namespace {

// The newline is missing here because next_line() splits at it; the carriage return is included,
// so trim() also removes the one left by CR LF line ends.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Takes the next blank-separated word off the front of `text`.
std::string_view take_word(std::string_view& text)
{
    // Leading blanks go first, so repeated calls step from word to word. With nothing left the
    // result is an empty word, which take_numbers() treats as a missing number.
    text = trim(text);
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Reads `count` integers from `text` into `values`; false when there are fewer or one is
// not a number within +-10^9.
bool take_numbers(std::string_view text, long* values, int count)
{
    for (int i = 0; i < count; ++i) {
        // `text` is this function's own copy of the view, so the caller's rest_ is not used up.
        const std::string_view word = take_word(text);
        if (word.empty()) return false;
        const char* first = word.data();
        // std::from_chars accepts a minus sign but no plus sign.
        if (*first == '+') ++first;
        long value = 0;
        const auto [end, error] = std::from_chars(first, word.data() + word.size(), value);
        // The whole word must be used up, so "12x" is refused, and a number too large for long
        // arrives as an error. The bound of 10^9 lets callers narrow a value to int, or add two of
        // them, without overflow.
        if (error != std::errc() || end != word.data() + word.size() || value > 1000000000L || value < -1000000000L)
            return false;
        // Values are stored as they are read, so after a false result the first ones may already
        // be overwritten.
        values[i] = value;
    }
    return true;
}

// A property's value: the text between the quotes of a string, else the first word.
std::string_view property_value(std::string_view text)
{
    text = trim(text);
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        // Searching from the back keeps quotes that stand inside the string. A string that is not
        // closed runs to the end of the line.
        const std::size_t end = text.rfind('"');
        return end == std::string_view::npos ? text : text.substr(0, end);
    }
    return take_word(text);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Folds ASCII letters only and does not depend on the locale, so "iso8859-" and "ISO8859-" compare
// equal whatever the system's language.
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
    // Naming the byte order makes iconv write four bytes per character, lowest first and with no
    // byte order mark, which is what the shifts below put together on any machine.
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
        // A call without input resets the converter, so a byte that failed leaves no state behind
        // for the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Both an error and an output of fewer than four bytes count as an unassigned byte.
        if (iconv(converter, &in_place, &in_left, &out_place, &out_left) == static_cast<std::size_t>(-1) || out_left != 0)
            table[byte] = 0;
        else
            table[byte] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(converter);
    return true;
}

}  // namespace

// Builds error_ from a printf format and returns false, so callers can write "return fail(...)".
// The line number is put in front unless it is 0, as it is for an empty file and in set_charset().
// Text beyond 255 characters is cut off.
bool BdfReader::fail(const char* format, ...)
{
    char text[256];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    char place[48];
    std::snprintf(place, sizeof place, "line %ld: ", line_number_);
    error_ = line_number_ > 0 ? place : "";
    error_ += text;
    return false;
}

// Moves to the next line that is not empty; false at the end of the file. Lines of any
// length are taken; only their first words are ever looked at, bitmap rows aside.
bool BdfReader::next_line()
{
    while (position_ < bytes_.size()) {
        const auto* start = reinterpret_cast<const char*>(bytes_.data()) + position_;
        const std::size_t left = bytes_.size() - position_;
        const void* end = std::memchr(start, '\n', left);
        // The last line may lack its newline; it then reaches to the end of the bytes, and there
        // is no end character to step over.
        const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : left;
        position_ += length + (end ? 1 : 0);
        // Empty lines are counted before they are skipped, so the numbers in messages match the
        // file.
        ++line_number_;
        line_ = trim(std::string_view(start, length));
        if (line_.empty()) continue;
        rest_ = line_;
        keyword_ = take_word(rest_);
        rest_ = trim(rest_);
        return true;
    }
    // Clearing the views keeps the last line from being taken for a new one at the end of the
    // file.
    line_ = keyword_ = rest_ = {};
    return false;
}

bool BdfReader::read(std::span<const uint8_t> bytes, SourceFont& font)
{
    *this = BdfReader{};
    bytes_ = bytes;
    font = SourceFont{};

    // COMMENT lines may come before STARTFONT; the first other keyword decides whether this is a
    // BDF font.
    do {
        if (!next_line()) return fail("not a BDF font: it holds no STARTFONT line");
    } while (keyword_ == "COMMENT");
    // The keyword is a view with no terminating zero, so it is printed with an explicit length,
    // here at most 40 characters.
    if (keyword_ != "STARTFONT") return fail("not a BDF font: it begins with \"%.*s\", not STARTFONT",
                                             static_cast<int>(keyword_.size() > 40 ? 40 : keyword_.size()), keyword_.data());

    // The font's head, up to CHARS.
    for (;;) {
        // Keywords that no branch below names, such as FONT, are skipped without an error.
        if (!next_line()) return fail("the file ends before CHARS and the glyphs");
        long values[4];
        if (keyword_ == "FONTBOUNDINGBOX") {
            if (!take_numbers(rest_, values, 4) || values[0] < 0 || values[1] < 0 || values[0] > max_source_glyph_side ||
                values[1] > max_source_glyph_side)
                return fail("FONTBOUNDINGBOX needs a width and a height of 0 to %d and two offsets", max_source_glyph_side);
            // The glyphs' boxes are checked against this one, so its limit on the sides bounds
            // them too.
            have_box_ = true;
            box_width_ = static_cast<int>(values[0]);
            box_height_ = static_cast<int>(values[1]);
            box_x_ = static_cast<int>(values[2]);
            box_y_ = static_cast<int>(values[3]);
        } else if (keyword_ == "SIZE") {
            if (!take_numbers(rest_, values, 3)) return fail("SIZE needs a point size and two resolutions");
            // A resolution outside 1 to 99999 becomes 0, meaning unknown, and then no pixel size
            // is worked out from the points.
            size_resolution_y_ = values[2] > 0 && values[2] < 100000 ? static_cast<int>(values[2]) : 0;
            // A point is 1/72 inch, and adding 36 rounds to the nearest pixel: 12 points at 100
            // per inch give (1200 + 36) / 72 = 17. A size already set stands, while a PIXEL_SIZE
            // property that comes later replaces this one.
            if (font.pixel_size == 0 && values[0] > 0 && values[0] < 10000 && size_resolution_y_ > 0)
                font.pixel_size = static_cast<int>((values[0] * size_resolution_y_ + 36) / 72);
        } else if (keyword_ == "DWIDTH") {
            if (!take_numbers(rest_, values, 2)) return fail("DWIDTH needs two numbers");
            // The advance for glyphs that have no DWIDTH of their own.
            default_advance_ = static_cast<int>(values[0]);
        } else if (keyword_ == "STARTPROPERTIES") {
            if (!read_properties(font)) return false;
        } else if (keyword_ == "CHARS") {
            if (!take_numbers(rest_, values, 1) || values[0] < 0 || values[0] > max_source_glyphs)
                return fail("CHARS needs a number of glyphs from 0 to %d", max_source_glyphs);
            declared_glyphs_ = values[0];
            break;
        } else if (keyword_ == "STARTCHAR" || keyword_ == "ENDFONT") {
            return fail("%.*s before CHARS", static_cast<int>(keyword_.size()), keyword_.data());
        }
    }
    if (!have_box_) return fail("CHARS comes before any FONTBOUNDINGBOX");
    // Without usable properties the metrics come from the bounding box: one 7 high that starts at
    // -2 gives an ascent of 5 and a descent of 2. Neither is allowed to fall below 0 here.
    if (!have_ascent_) font.ascent = box_height_ + box_y_ > 0 ? box_height_ + box_y_ : 0;
    if (!have_descent_) font.descent = box_y_ < 0 ? -box_y_ : 0;
    if (font.resolution_y == 0) font.resolution_y = size_resolution_y_;

    long glyphs_read = 0;
    for (;;) {
        if (!next_line()) return fail("the file ends after %ld of its %ld glyphs, without ENDFONT", glyphs_read, declared_glyphs_);
        if (keyword_ == "ENDFONT") break;
        if (keyword_ == "COMMENT") continue;
        if (keyword_ != "STARTCHAR")
            return fail("%.*s where STARTCHAR or ENDFONT belongs", static_cast<int>(keyword_.size() > 40 ? 40 : keyword_.size()),
                        keyword_.data());
        // Counts the blocks read, including glyphs that are later left out for their encoding,
        // since CHARS announces blocks and not kept glyphs.
        if (++glyphs_read > declared_glyphs_) return fail("more glyphs than the %ld that CHARS announces", declared_glyphs_);
        if (!read_glyph(font, rest_)) return false;
    }
    if (glyphs_read != declared_glyphs_)
        return fail("ENDFONT after %ld glyphs, but CHARS announces %ld", glyphs_read, declared_glyphs_);
    return set_charset(font);
}

bool BdfReader::read_properties(SourceFont& font)
{
    long values[1];
    // Kept so that an unclosed block is reported at its STARTPROPERTIES line and not at the end of
    // the file.
    const long start = line_number_;
    for (;;) {
        if (!next_line()) {
            line_number_ = start;
            return fail("STARTPROPERTIES without ENDPROPERTIES");
        }
        if (keyword_ == "ENDPROPERTIES") return true;
        // A missing ENDPROPERTIES is noticed here; otherwise the glyphs would be swallowed as
        // unknown properties.
        if (keyword_ == "CHARS" || keyword_ == "STARTCHAR") return fail("%.*s inside the properties (no ENDPROPERTIES)",
                                                                      static_cast<int>(keyword_.size()), keyword_.data());
        // The value is taken both as text and as a number before the keyword is looked at. A value
        // that is no number is no error here, it only makes small() false.
        const std::string_view value = property_value(rest_);
        const bool number = take_numbers(rest_, values, 1);
        // True for a number within the given limits. A property outside them falls through the
        // chain and is ignored, so the earlier value or the fallback from the box stays.
        auto small = [&](long low, long high) { return number && values[0] >= low && values[0] <= high; };
        if (keyword_ == "FAMILY_NAME") font.family.assign(value.substr(0, 64));
        else if (keyword_ == "WEIGHT_NAME") font.weight.assign(value.substr(0, 32));
        else if (keyword_ == "CHARSET_REGISTRY") registry_.assign(value.substr(0, 32));
        else if (keyword_ == "CHARSET_ENCODING") encoding_.assign(value.substr(0, 32));
        else if (keyword_ == "PIXEL_SIZE" && small(1, 9999)) font.pixel_size = static_cast<int>(values[0]);
        else if (keyword_ == "RESOLUTION_Y" && small(1, 99999)) font.resolution_y = static_cast<int>(values[0]);
        else if (keyword_ == "FONT_ASCENT" && small(-max_source_glyph_side, max_source_glyph_side)) {
            font.ascent = static_cast<int>(values[0]);
            // A flag and not a test for 0, because a font may state an ascent of 0, which the
            // bounding box must not replace.
            have_ascent_ = true;
        } else if (keyword_ == "FONT_DESCENT" && small(-max_source_glyph_side, max_source_glyph_side)) {
            font.descent = static_cast<int>(values[0]);
            have_descent_ = true;
        } else if (keyword_ == "UNDERLINE_POSITION" && small(-max_source_glyph_side, max_source_glyph_side))
            font.underline_position = static_cast<int>(values[0]);
        else if (keyword_ == "UNDERLINE_THICKNESS" && small(0, max_source_glyph_side))
            font.underline_thickness = static_cast<int>(values[0]);
    }
}

// One glyph, from the line after STARTCHAR to its ENDCHAR.
bool BdfReader::read_glyph(SourceFont& font, std::string_view name)
{
    char shown[44];
    // A terminated copy of the name, at most 40 characters, for the messages below.
    std::snprintf(shown, sizeof shown, "%.*s", static_cast<int>(name.size() > 40 ? 40 : name.size()), name.data());
    const long start = line_number_;
    SourceGlyph glyph;
    // This is still -1 when the head held no DWIDTH.
    glyph.advance = default_advance_;
    bool have_encoding = false, have_box = false;
    long values[4];
    for (;;) {
        if (!next_line()) {
            line_number_ = start;
            return fail("the file ends inside glyph %s", shown);
        }
        if (keyword_ == "ENCODING") {
            if (!take_numbers(rest_, values, 1)) return fail("glyph %s: ENCODING needs a number", shown);
            // An encoding of -1 leaves position as it was but counts as given, so the glyph is
            // still read and checked in full.
            if (values[0] >= 0) glyph.position = values[0];
            have_encoding = true;
        } else if (keyword_ == "DWIDTH") {
            if (!take_numbers(rest_, values, 2)) return fail("glyph %s: DWIDTH needs two numbers", shown);
            if (values[0] < -max_source_glyph_side || values[0] > max_source_glyph_side)
                return fail("glyph %s: DWIDTH %ld is out of range", shown, values[0]);
            glyph.advance = static_cast<int>(values[0]);
        } else if (keyword_ == "BBX") {
            if (!take_numbers(rest_, values, 4) || values[0] < 0 || values[1] < 0)
                return fail("glyph %s: BBX needs a width and a height of 0 or more and two offsets", shown);
            // The box must lie inside the font's box on all four sides. In a font box of 5x7 at
            // 0,-2 a glyph of 5x5 at 0,1 is small enough, but its top at 1 + 5 = 6 passes the
            // font's top at -2 + 7 = 5.
            if (values[0] > box_width_ || values[1] > box_height_ || values[2] < box_x_ || values[3] < box_y_ ||
                values[2] + values[0] > box_x_ + box_width_ || values[3] + values[1] > box_y_ + box_height_)
                return fail("glyph %s: its box %ldx%ld at %ld,%ld is larger than the font's bounding box %dx%d at %d,%d",
                            shown, values[0], values[1], values[2], values[3], box_width_, box_height_, box_x_, box_y_);
            glyph.width = static_cast<int>(values[0]);
            glyph.height = static_cast<int>(values[1]);
            glyph.x_offset = static_cast<int>(values[2]);
            glyph.y_offset = static_cast<int>(values[3]);
            have_box = true;
        } else if (keyword_ == "BITMAP") {
            break;
        } else if (keyword_ == "ENDCHAR" || keyword_ == "STARTCHAR" || keyword_ == "ENDFONT") {
            return fail("glyph %s: %.*s before its BITMAP", shown, static_cast<int>(keyword_.size()), keyword_.data());
        }
    }
    if (!have_encoding) return fail("glyph %s has no ENCODING", shown);
    if (!have_box) return fail("glyph %s has no BBX", shown);
    // With no advance from the font and none, or a negative one, from the glyph, the right edge of
    // the box serves: offset 1 and width 4 give 5.
    if (glyph.advance < 0 && default_advance_ < 0) glyph.advance = glyph.x_offset + glyph.width;

    const int stride = glyph.stride();
    // An offset and not a pointer, because font.bits may move in memory as later glyphs make it
    // grow.
    glyph.bits = font.bits.size();
    // The new bytes must be 0, since the digits are merged into them with OR.
    font.bits.resize(glyph.bits + static_cast<std::size_t>(stride * glyph.height), 0);
    uint8_t* rows = font.bits.data() + glyph.bits;
    // Each row is packed with its leftmost pixel in the top bit, and its last byte is then masked
    // to the width. For width 5, 0xFF00 >> 5 has the low byte 0xF8, which keeps five pixels; a
    // multiple of 8 needs no mask.
    for (int row = 0; row < glyph.height; ++row) {
        if (!next_line()) return fail("glyph %s: the file ends after %d of its %d rows", shown, row, glyph.height);
        if (keyword_ == "ENDCHAR") return fail("glyph %s: ENDCHAR after %d of its %d rows", shown, row, glyph.height);
        // A row is a single word of at least two digits per byte. It may be longer, as the surplus
        // is checked below but not stored.
        if (line_.size() < static_cast<std::size_t>(2 * stride) || !rest_.empty())
            return fail("glyph %s: row %d needs %d hexadecimal digits", shown, row, 2 * stride);
        for (int i = 0; i < 2 * stride; ++i) {
            const int digit = hex_digit(line_[static_cast<std::size_t>(i)]);
            if (digit < 0) return fail("glyph %s: row %d holds \"%c\", which is no hexadecimal digit", shown, row,
                                       line_[static_cast<std::size_t>(i)]);
            // The first digit of a pair fills the high half of the byte: "60" becomes 0x60, the
            // pixels .##..... from the left.
            rows[row * stride + i / 2] |= static_cast<uint8_t>(digit << (i % 2 ? 0 : 4));
        }
        for (std::size_t i = static_cast<std::size_t>(2 * stride); i < line_.size(); ++i)
            if (hex_digit(line_[i]) < 0) return fail("glyph %s: row %d holds \"%c\", which is no hexadecimal digit",
                                                     shown, row, line_[i]);
        // Pixels right of the box are no part of the glyph.
        if (glyph.width % 8 != 0)
            rows[row * stride + stride - 1] &= static_cast<uint8_t>(0xFF00 >> (glyph.width % 8));
    }
    if (!next_line()) return fail("glyph %s: the file ends after its rows, without ENDCHAR", shown);
    if (keyword_ != "ENDCHAR") return fail("glyph %s: more rows than its %d, or no ENDCHAR", shown, glyph.height);
    // A glyph without an encoding is dropped together with its rows. They were appended last, so
    // shortening the array removes just them.
    if (glyph.position >= 0) font.glyphs.push_back(glyph);
    else font.bits.resize(glyph.bits);
    return true;
}

// Turns each glyph's encoding into its Unicode character.
bool BdfReader::set_charset(SourceFont& font)
{
    // The character set concerns the font as a whole, so messages from here on carry no line
    // number.
    line_number_ = 0;
    // A font that names no registry is taken as Unicode.
    if (registry_.empty() || equal_ignoring_case(registry_, "ISO10646")) {
        // A position above 0x10FFFF gets no character, but the glyph itself stays in font.glyphs,
        // so the indexes remain right.
        for (std::size_t i = 0; i < font.glyphs.size(); ++i)
            if (font.glyphs[i].position <= 0x10FFFF)
                font.characters.push_back({i, static_cast<char32_t>(font.glyphs[i].position)});
        return true;
    }
    if (equal_ignoring_case(registry_, "ISO8859")) {
        long values[1];
        if (!take_numbers(encoding_, values, 1) || values[0] < 1 || values[0] > 16)
            return fail("CHARSET_ENCODING \"%s\" names no part of ISO 8859", encoding_.c_str());
        char32_t table[256];
        if (!iso8859_table(static_cast<int>(values[0]), table))
            return fail("the system cannot convert ISO 8859-%ld", values[0]);
        // Positions past 255 and bytes the part leaves unassigned get no character; their glyphs
        // stay in the font.
        for (std::size_t i = 0; i < font.glyphs.size(); ++i)
            if (font.glyphs[i].position < 256 && table[font.glyphs[i].position] != 0)
                font.characters.push_back({i, table[font.glyphs[i].position]});
        return true;
    }
    return fail("its CHARSET_REGISTRY is \"%s\"; only ISO10646 and ISO8859 fonts can be placed on code page 437",
                registry_.c_str());
}

}  // namespace telk
