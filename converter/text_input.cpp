#include "text_input.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "driver.h"
#include "fax_writer.h"
#include "file_names.h"
#include "font.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_rasteriser.h"

char text_line[text_line_capacity + 1];
int16_t text_length = 0;

namespace {

constexpr char form_feed = 12;
constexpr int space = ' ';

// The text files open in the chain of includes, outermost first.
struct OpenText {
    dev_t device;
    ino_t inode;
};
OpenText open_texts[max_include_depth];
int open_text_count = 0;

// True when the file may join the chain: not one already open, and not too deep.
bool may_nest(FILE* file)
{
    struct stat info;
    if (open_text_count == max_include_depth || fstat(fileno(file), &info) != 0) return false;
    for (int i = 0; i < open_text_count; ++i)
        if (open_texts[i].device == info.st_dev && open_texts[i].inode == info.st_ino) return false;
    open_texts[open_text_count++] = {info.st_dev, info.st_ino};
    return true;
}

void break_page()
{
    end_page(0);
    blank_lines(8);
}

// The width that the rasteriser may draw for character c: a character without a glyph
// is drawn as the space, which can be wider than its own entry.
int measured_width(uint8_t c)
{
    int width = font.glyph_width[c];
    if (font.glyph_bits[c] == nullptr && font.glyph_bits[space] != nullptr && font.glyph_width[space] > width)
        width = font.glyph_width[space];
    return width;
}

}  // namespace

void convert_text(const char* path)
{
    if (!settings.quiet) std::printf("Reading %s...\n", path);
    FILE* file = open_for_reading(path, "r");
    if (file != nullptr && !may_nest(file)) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        raise_error(ERR_TEXT_OPEN);
        return;
    }

    char line[text_read_size];
    while (read_text_line(file, line, sizeof line)) {
        if (line[0] == form_feed) {
            break_page();  // whatever follows the form feed on this line is lost
            continue;
        }
        const bool ends_page = std::strchr(line, form_feed) != nullptr;
        trim_line_end(line);
        if (!handle_dot_command(line)) {
            expand_tabs(line);
            std::size_t length = std::strlen(line);
            if (length > text_line_capacity) {
                length = text_line_capacity;
                raise_error(ERR_LINE_TOO_LONG);
            }
            text_length = static_cast<int16_t>(length);
            std::memcpy(text_line, line, length);
            text_line[length] = '\0';
            put_text_line();
        }
        if (ends_page) break_page();
    }
    // A file that fails part way is one that could not be read.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    --open_text_count;
    if (failed) raise_error(ERR_TEXT_OPEN);
}

int16_t handle_dot_command(char* line)
{
    if (!settings.dot_commands || line[0] != '.') return 0;
    const bool include = strncasecmp(line, ".INCLUDE:", 9) == 0;
    if ((include || strncasecmp(line, ".OVERLAY:", 9) == 0) && std::strchr(line + 9, ',') != nullptr) {
        scan_number_and_name(line + 9, pcx_offset, input_name);
        // The number counts 16-pixel steps (0: the left margin); pcx_offset counts bytes.
        if (pcx_offset == 0) pcx_offset = settings.left_margin;
        pcx_offset = static_cast<int16_t>(2 * pcx_offset);
        if (include) convert_input(input_name);
        else open_pcx(input_name);
        return 1;
    }
    return parse_switch(line + 1, 0);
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

void put_text_line()
{
    const int16_t page_length =
        settings.high_resolution ? static_cast<int16_t>(2 * settings.page_lines) : settings.page_lines;
    if (fax.scan_lines > page_length) break_page();

    ++fax.text_lines;
    if (!settings.quiet && fax.text_lines % 10 == 0)
        std::printf("{page%d, line %d}\r", fax.header.page_count + 1, fax.text_lines);

    // Scales below 1 are taken as 1 from here on.
    if (settings.scale_x < 1) settings.scale_x = 1;
    if (settings.scale_y < 1) settings.scale_y = 1;

    // Measured without 16-bit wrap, so that no line can be drawn past the page edge.
    long width = settings.left_margin > 0 ? 16L * settings.left_margin : 0;
    for (int16_t i = 0; i < text_length; ++i) {
        width += static_cast<long>(measured_width(static_cast<uint8_t>(text_line[i]))) * settings.scale_x;
        if (width > text_fit_pixels) {
            text_length = i;
            raise_error(ERR_LINE_TOO_LONG);
            break;
        }
    }
    text_line[text_length] = '\0';
    draw_text_line();
}
