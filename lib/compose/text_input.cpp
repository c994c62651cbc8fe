#include "compose/text_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "common/utf8.h"
#include "compose/utf8_text.h"

namespace telk {

namespace {

constexpr char form_feed = 12;
constexpr char utf8_byte_order_mark[] = "\xEF\xBB\xBF";
constexpr int space = ' ';

// True when the line holds a character above the space (taken unsigned).
bool holds_visible_character(const char* line)
{
    for (; *line != '\0'; ++line)
        if (static_cast<unsigned char>(*line) > ' ') return true;
    return false;
}

// A UTF-8 character that the read cut is joined to its line: the continuation bytes it
// lacks are read from the file, as far as they are there. Returns the line's new length.
// A read of text_read_size - 1 bytes of UTF-8 holds fewer characters than that: reads on,
// a byte at a time, until the line holds text_read_size - 1 characters (or ends), so that
// the read and its limits count characters as a code page 437 read does. `line` has room
// for utf8_max_bytes times as many bytes. Returns the line's length.
int read_on_to_characters(std::FILE* file, char* line, int length)
{
    if (line[length - 1] == '\n') return length;
    int characters = 0;
    for (int i = 0; i < length; ++i) characters += (static_cast<uint8_t>(line[i]) & 0xC0) != 0x80;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) break;
        if ((c & 0xC0) != 0x80 && characters == text_read_size - 1) {
            std::ungetc(c, file);
            break;
        }
        line[length++] = static_cast<char>(c);
        characters += (c & 0xC0) != 0x80;
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length;
}

int join_cut_character(std::FILE* file, char* line, int length)
{
    if (line[length - 1] == '\n') return length;
    int missing = utf8_bytes_missing(reinterpret_cast<const uint8_t*>(line), static_cast<std::size_t>(length));
    for (; missing > 0; --missing) {
        const int c = std::getc(file);
        if (c == EOF) break;
        if ((c & 0xC0) != 0x80) {
            std::ungetc(c, file);
            break;
        }
        line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return length;
}

}  // namespace

// Adds the file to the chain when it may join it: not one already open, and not too deep.
// Null when it joined; otherwise why not, for the user.
const char* TextInput::refuse_nesting(const struct stat& info)
{
    if (open_text_count_ == max_include_depth) return "text files are nested 64 deep already";
    for (int i = 0; i < open_text_count_; ++i)
        if (open_texts_[i].device == info.st_dev && open_texts_[i].inode == info.st_ino)
            return "already being read, and would include itself without end";
    open_texts_[open_text_count_++] = {info.st_dev, info.st_ino};
    return nullptr;
}

void TextInput::break_page()
{
    parts_.coder.end_page(0, parts_.settings.page_length(), parts_.settings.short_page);
    parts_.coder.blank_lines(8);
}

// The width that the rasteriser may draw for character c: a character without a glyph
// is drawn as the space, which can be wider than its own entry.
int TextInput::measured_width(uint8_t c) const
{
    const Font& font = parts_.font;
    int width = font.glyph_width[c];
    if (font.glyph_bits[c] == nullptr && font.glyph_bits[space] != nullptr && font.glyph_width[space] > width)
        width = font.glyph_width[space];
    return width;
}

void TextInput::convert_text(const char* path, FileHandle file, const struct stat& identity)
{
    if (!parts_.settings.quiet) context_.console.print("Reading %s...\n", path);
    const char* refused = refuse_nesting(identity);
    if (refused != nullptr) {
        file.reset();
        context_.raise_error(ERR_TEXT_OPEN, "%s: %s; not converted", path, refused);
        return;
    }
    // The file leaves the chain however its conversion ends.
    struct Unnest {
        int& count;
        ~Unnest() { --count; }
    } unnest{open_text_count_};

    // Diagnostics name the file and the line, counted as an editor counts it.
    Console::Place place(context_.console, Console::Place::file, path);
    long next_line = 1;
    // A read: of UTF-8, up to utf8_max_bytes a character.
    char line[text_read_size * utf8_max_bytes];
    int read_length = 0;
    // Whether the file is UTF-8 that is drawn byte by byte, and the characters of the
    // decoded lines that the code page lacks.
    Utf8Survey survey;
    bool decoded_any = false;
    bool at_start = true;
    long unmapped = 0;
    long first_unmapped_line = 0;
    while (read_text_line(file.get(), line, text_read_size, &read_length)) {
        place.line = next_line;
        if (line[read_length - 1] == '\n') ++next_line;
        const bool utf8 = parts_.settings.utf8_text != 0;
        if (utf8) read_length = join_cut_character(file.get(), line, read_on_to_characters(file.get(), line, read_length));
        survey.add(reinterpret_cast<const uint8_t*>(line), static_cast<std::size_t>(read_length));
        decoded_any = decoded_any || utf8;
        // Editors that save UTF-8 may begin the file with a byte-order mark: it is not
        // text, and a dot command on the first line comes after it.
        if (place.line == 1 && at_start && std::strncmp(line, utf8_byte_order_mark, 3) == 0) {
            std::memmove(line, line + 3, std::strlen(line + 3) + 1);
            read_length -= 3;
        }
        at_start = false;
        // A form feed at the start of a line breaks the page; what follows it on the line
        // is a line of its own, unless it holds nothing that draws.
        bool rest_draws = true;
        while (line[0] == form_feed && rest_draws) {
            break_page();
            std::memmove(line, line + 1, std::strlen(line + 1) + 1);
            rest_draws = holds_visible_character(line);
        }
        if (!rest_draws) continue;
        const bool ends_page = std::strchr(line, form_feed) != nullptr;
        trim_line_end(line);
        if (!handle_dot_command(line)) {
            // Decoded after the dot commands, which keep the file names they give as
            // written; each character then counts as one for the tabs and the limits.
            if (utf8) {
                const long before = unmapped;
                char codes[sizeof line];
                decode_utf8_line(line, codes, unmapped);
                std::strcpy(line, codes);
                if (before == 0 && unmapped > 0) first_unmapped_line = place.line;
            }
            expand_tabs(line);
            std::size_t length = std::strlen(line);
            if (length > text_line_capacity) {
                length = text_line_capacity;
                context_.raise_error(ERR_LINE_TOO_LONG, "line longer than %d characters cut at %d", text_line_capacity,
                                     text_line_capacity);
            }
            text_length = static_cast<int16_t>(length);
            std::memcpy(text_line, line, length);
            text_line[length] = '\0';
            put_text_line();
        }
        if (ends_page) break_page();
    }
    // A file that fails part way is one that could not be read.
    const bool failed = std::ferror(file.get()) != 0;
    const int reason = errno;
    file.reset();
    if (unmapped > 0) {
        place.line = first_unmapped_line;
        context_.console.warn("%ld character%s without a code page 437 form drawn as \"?\", the first on this line",
                              unmapped, unmapped == 1 ? "" : "s");
    }
    if (!decoded_any && survey.looks_like_utf8()) {
        place.line = 0;
        context_.console.warn("looks like UTF-8 but is drawn byte by byte as code page 437; "
                              "/UTF8 (or a first line .UTF8) reads it as UTF-8");
    }
    if (failed) {
        place.line = next_line;
        context_.raise_error(ERR_TEXT_OPEN, "read failed: %s; the rest of the file is lost", std::strerror(reason));
    }
}

int16_t TextInput::handle_dot_command(char* line)
{
    if (!parts_.settings.dot_commands || line[0] != '.') return 0;
    const bool include = strncasecmp(line, ".INCLUDE:", 9) == 0;
    if ((include || strncasecmp(line, ".OVERLAY:", 9) == 0) && std::strchr(line + 9, ',') != nullptr) {
        int16_t& offset = parts_.images.pcx_offset;
        const int read = scan_number_and_name(line + 9, offset, parts_.input_name, context_.console);
        // What is not read keeps its value, which is surely not what the line meant.
        if (read == 0)
            context_.console.warn("%s: no number, so the last name is taken again: %s", quoted(line).c_str(),
                                  parts_.input_name);
        else if (read == 1)
            context_.console.warn("%s: no name read after the number, so the last name is taken again: %s",
                                  quoted(line).c_str(), parts_.input_name);
        // The number counts 16-pixel steps (0: the left margin); pcx_offset counts bytes.
        if (offset == 0) offset = parts_.settings.left_margin;
        offset = static_cast<int16_t>(2 * offset);
        if (include) parts_.inputs.convert_input(parts_.input_name);
        else parts_.images.open_pcx(parts_.input_name);
        return 1;
    }
    return parts_.switches.parse_switch(line + 1, 0);
}

void expand_tabs(char* line)
{
    char expanded[text_read_size];
    int length = 0;
    for (const char* p = line; *p != '\0' && length <= text_line_capacity; ++p) {
        if (*p != '\t') {
            expanded[length++] = *p;
            continue;
        }
        do expanded[length++] = ' ';
        while (length % 8 != 0);
    }
    expanded[length] = '\0';
    std::memcpy(line, expanded, static_cast<std::size_t>(length) + 1);
}

void TextInput::put_text_line()
{
    Settings& settings = parts_.settings;
    FaxWriter& fax = parts_.fax;
    if (fax.scan_lines > settings.page_length()) break_page();

    ++fax.text_lines;
    if (!settings.quiet && fax.text_lines % 10 == 0)
        context_.console.print("{page%d, line %d}\r", fax.header.page_count + 1, fax.text_lines);

    // Scales below 1 are taken as 1 from here on.
    if (settings.scale_x < 1) settings.scale_x = 1;
    if (settings.scale_y < 1) settings.scale_y = 1;

    // Measured without 16-bit wrap, so that no line can be drawn past the page edge.
    long width = settings.left_margin > 0 ? 16L * settings.left_margin : 0;
    for (int16_t i = 0; i < text_length; ++i) {
        width += static_cast<long>(measured_width(static_cast<uint8_t>(text_line[i]))) * settings.scale_x;
        if (width > text_fit_pixels) {
            text_length = i;
            context_.raise_error(ERR_LINE_TOO_LONG, "line cut at %d characters (%d pixels)", text_length, text_fit_pixels);
            break;
        }
    }
    text_line[text_length] = '\0';
    parts_.rasteriser.draw_text_line(reinterpret_cast<const uint8_t*>(text_line), text_length);
}

}  // namespace telk
