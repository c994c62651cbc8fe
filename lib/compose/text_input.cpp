#include "compose/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "common/utf8.h"
#include "compose/utf8_text.h"

namespace telk {

namespace {

constexpr char form_feed = 12;
constexpr char escape = 27;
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

// The width of character c on the line, at the horizontal scale (below 1 counts as 1).
int TextInput::scaled_width(uint8_t c) const
{
    return measured_width(c) * std::max<int>(parts_.settings.scale_x, 1);
}

void TextInput::draw_line(const char* text, std::size_t length)
{
    text_length = static_cast<int16_t>(length);
    std::memcpy(text_line, text, length);
    text_line[length] = '\0';
    put_text_line();
}

void TextInput::wrap_text(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\t') {
            add_wrapped_character(*p);
            continue;
        }
        // Tab stops every 8 characters of the line it falls on.
        do add_wrapped_character(' ');
        while (wrap_line_.size() % 8 != 0 && !wrap_line_.empty());
    }
}

void TextInput::add_wrapped_character(char c)
{
    if (wrap_line_.empty()) {
        // The blanks at a break are dropped, those after it too.
        if (wrap_drew_ && c == ' ') return;
        wrap_width_ = parts_.settings.left_margin > 0 ? 16L * parts_.settings.left_margin : 0;
    }
    wrap_line_.push_back(c);
    // An escape and the byte after it switch underlining and draw nothing.
    if (wrap_escape_open_) wrap_escape_open_ = false;
    else if (c == escape) wrap_escape_open_ = true;
    else wrap_width_ += scaled_width(static_cast<uint8_t>(c));
    if (wrap_width_ > text_fit_pixels || wrap_line_.size() > static_cast<std::size_t>(text_line_capacity))
        break_wrapped_line();
}

// The line is one character too wide or too long: draws what fits, broken after the
// last word that fits (the blanks at the break dropped), or, when no blank follows a
// word, before the last character; what follows begins the next line.
void TextInput::break_wrapped_line()
{
    const std::string line = wrap_line_;
    const std::size_t n = line.size();
    // Blanks that break: not an escape's second byte, and with a character before them.
    std::vector<bool> escaped(n, false);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (line[i] == escape && !escaped[i]) escaped[i + 1] = true;
    auto blank = [&](std::size_t i) { return line[i] == ' ' && !escaped[i]; };
    std::size_t end = 0, next = 0;
    bool word_before = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (blank(i)) {
            if (word_before) end = i, next = i;
        } else if (line[i] != escape && !escaped[i]) {
            word_before = true;
        }
    }
    if (end > 0) {
        while (end > 0 && blank(end - 1)) --end;
        while (next < n && blank(next)) ++next;
    } else {
        // A word wider than the line: broken before its last character, which goes on
        // with the escape it follows. A line of one character too wide for any line is
        // drawn as it is (and cut).
        end = next = n - 1;
        if (escaped[end]) end = next = end - 1;
        if (end == 0) return;
    }
    draw_line(line.data(), end);
    wrap_drew_ = true;
    wrap_line_.clear();
    wrap_escape_open_ = false;
    for (std::size_t i = next; i < n; ++i) add_wrapped_character(line[i]);
}

void TextInput::end_wrapped_text()
{
    if (!wrap_line_.empty() || !wrap_drew_) draw_line(wrap_line_.data(), wrap_line_.size());
    wrap_line_.clear();
    wrap_escape_open_ = false;
    wrap_drew_ = false;
    wrap_continues_ = false;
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
        const bool line_ended = line[read_length - 1] == '\n';
        if (line_ended) ++next_line;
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
        if (wrap_continues_ && line[0] == form_feed) end_wrapped_text();
        while (line[0] == form_feed && rest_draws) {
            break_page();
            std::memmove(line, line + 1, std::strlen(line + 1) + 1);
            rest_draws = holds_visible_character(line);
        }
        if (!rest_draws) continue;
        const bool ends_page = std::strchr(line, form_feed) != nullptr;
        // Decoded after the dot commands, which keep the file names they give as written;
        // each character then counts as one for the tabs and the limits.
        auto decode = [&] {
            if (!utf8) return;
            const long before = unmapped;
            char codes[sizeof line];
            decode_utf8_line(line, codes, unmapped);
            std::strcpy(line, codes);
            if (before == 0 && unmapped > 0) first_unmapped_line = place.line;
        };
        if (parts_.settings.wrap_lines) {
            // A read that ends inside a line keeps its last characters, and the next read
            // goes on with the line.
            const bool continued = wrap_continues_;
            wrap_continues_ = !line_ended && !ends_page;
            if (!wrap_continues_) trim_line_end(line);
            if (continued || !handle_dot_command(line)) {
                decode();
                wrap_text(line);
                if (!wrap_continues_) end_wrapped_text();
            } else {
                wrap_continues_ = false;
            }
            if (ends_page) break_page();
            continue;
        }
        trim_line_end(line);
        if (!handle_dot_command(line)) {
            decode();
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
    // The file's last line, when it has no line end.
    if (wrap_continues_) end_wrapped_text();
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
    // Wrapped lines are measured as they are drawn: an escape and the byte after it
    // take no room.
    long width = settings.left_margin > 0 ? 16L * settings.left_margin : 0;
    for (int16_t i = 0; i < text_length; ++i) {
        if (settings.wrap_lines && text_line[i] == escape) {
            ++i;
            continue;
        }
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
