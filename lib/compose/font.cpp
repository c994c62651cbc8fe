#include "compose/font.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/font_header.h"
#include "compose/builtin_font.h"

namespace telk {

namespace {

// Bytes per glyph row of a fixed font. cell_width is a signed byte; a width of 0 or
// less has no pixels and no bytes, never a negative count.
int8_t fixed_stride(int8_t cell_width)
{
    return cell_width > 0 ? static_cast<int8_t>((cell_width + 7) / 8) : 0;
}

// Bytes per glyph row of a proportional glyph. The width table holds unsigned bytes and
// the file lays each glyph out by its entry, so a width above 127 (which the rasteriser
// does not draw) still occupies its bytes and the glyphs after it stay in step.
int8_t proportional_stride(uint8_t width)
{
    return static_cast<int8_t>((width + 7) / 8);
}

// A file that cannot be a font file: reported as one whatever went wrong in it; `why`
// tells the user what.
void not_a_font_file(FILE* file, const char* name, const char* why, const RunContext& context)
{
    context.console.print("This is not a TELK font file\n");
    std::fclose(file);
    context.raise_error(ERR_FONT_FILE, "%s is not a font file: %s; font unchanged", name, why);
}

// Opens the font file under its name, or else in the companion directory; `opened`
// receives the name that was opened, for diagnostics.
FILE* open_font_file(const FontRequest& request, std::string& opened, const RunContext& context)
{
    opened = request.file;
    if (FILE* file = context.files.open_for_reading(request.file, "rb")) return file;
    // The reason for the name as given, unless it is only not there.
    int reason = errno;
    char path[2 * name_capacity + 2];
    std::snprintf(path, sizeof path, "%s\\%s", request.companion_dir, request.file);
    opened = path;
    if (FILE* file = context.files.open_for_reading(path, "rb")) return file;
    if (reason == ENOENT) reason = errno;
    // The font file installed with the programs, for a name that is not a path of its
    // own. Not finding it there changes nothing of what is reported.
    if (request.data_dir != nullptr && request.data_dir[0] != '\0' && request.file[0] != '/' && request.file[0] != '\\') {
        const std::string installed = std::string(request.data_dir) + "/" + request.file;
        if (FILE* file = context.files.open_for_reading(installed.c_str(), "rb")) {
            opened = installed;
            return file;
        }
    }
    context.console.print("Font file [%s] not found !\n", path);
    context.raise_error(ERR_FONT_FILE, "cannot open font file %s (nor %s): %s; font unchanged", request.file, path,
                        std::strerror(reason));
    return nullptr;
}

}  // namespace

void set_builtin_font(Font& result, Variant variant)
{
    result = Font{};
    result.kind = 'F';
    result.resolution = 'L';
    result.stride = builtin_glyph_stride;
    result.cell_width = 16;
    result.cell_height = builtin_glyph_rows;
    result.underline_row = 0;
    result.underline_rows = 0;
    // The DOS build carries the emboldened variant of the same designs.
    std::memcpy(result.glyph_memory, variant == Variant::dos ? builtin_font_bold : builtin_font_plain,
                builtin_font_bytes);
}

void init_font_tables(Font& font)
{
    for (int c = 0; c < 256; ++c) {
        font.glyph_width[c] = static_cast<uint8_t>(font.cell_width);
        font.glyph_stride[c] = static_cast<uint8_t>(font.stride);
        font.glyph_bits[c] = font.glyph_memory + c * font.cell_height * font.stride;
    }
}

void load_font(Font& font, const FontRequest& request, const RunContext& context)
{
    int16_t wanted = static_cast<int16_t>(request.number + 1);
    std::string name;
    FILE* file = open_font_file(request, name, context);
    if (file == nullptr) return;
    const char* shown = name.c_str();

    char magic[font_magic_size] = {};
    const bool magic_read = std::fread(magic, 1, sizeof magic, file) == sizeof magic;
    const int count = magic_read ? std::fgetc(file) : EOF;
    if (std::memcmp(magic, font_magic, font_magic_size) != 0)
        return not_a_font_file(file, shown, "it does not begin with \"TELKFNT\"", context);
    if (count == EOF) return not_a_font_file(file, shown, "it ends before its number of fonts", context);
    const int8_t font_count = static_cast<int8_t>(count);
    if (wanted > font_count || wanted < 1) {
        context.console.print("Requested fontno %d not in fontfile\n", wanted);
        std::fclose(file);
        char holds[48] = "no font";
        if (font_count == 1) std::snprintf(holds, sizeof holds, "only font 0");
        else if (font_count > 1) std::snprintf(holds, sizeof holds, "fonts 0 to %d", font_count - 1);
        context.raise_error(ERR_FONT_NUMBER, "font %d is not in %s, which holds %s; font unchanged", request.number,
                            shown, holds);
        return;
    }

    FontHeader header;
    int table_size = 0;  // characters the record covers
    char why[80];
    do {
        --wanted;
        const int record = request.number - wanted;
        if (!read_font_header(file, header)) {
            std::snprintf(why, sizeof why, "it ends inside the header of font %d", record);
            return not_a_font_file(file, shown, why, context);
        }
        if (header.last_char < header.first_char) {
            std::snprintf(why, sizeof why, "font %d ends at character %d, before its first, %d", record,
                          header.last_char, header.first_char);
            return not_a_font_file(file, shown, why, context);
        }
        table_size = header.last_char - header.first_char + 1;
        if (wanted != 0) {
            // Unsigned distances: a record is always skipped forwards.
            const long distance = header.bitmap_size + (header.kind == 'P' ? table_size : 0);
            if (std::fseek(file, distance, SEEK_CUR) != 0) {
                std::snprintf(why, sizeof why, "font %d cannot be skipped: %s", record, std::strerror(errno));
                return not_a_font_file(file, shown, why, context);
            }
        }
    } while (wanted != 0);

    // Widths as the load will set them: a table cut short by the end of the file keeps
    // the entries it does not reach.
    uint8_t widths[256];
    std::memcpy(widths, font.glyph_width, sizeof widths);
    if (header.kind == 'P') (void)std::fread(widths + header.first_char, 1, static_cast<std::size_t>(table_size), file);
    else std::memset(widths + header.first_char, static_cast<uint8_t>(header.cell_width), static_cast<std::size_t>(table_size));

    // The glyph memory must hold the glyphs as the header and widths lay them out,
    // whatever bitmap_size claims.
    const int rows = header.cell_height > 0 ? header.cell_height : 0;
    long glyph_bytes = 0;
    for (int c = header.first_char; c <= header.last_char; ++c)
        glyph_bytes += rows * (header.kind == 'P' ? proportional_stride(widths[c]) : fixed_stride(header.cell_width));
    if (header.bitmap_size > glyph_memory_size || glyph_bytes > glyph_memory_size) {
        std::fclose(file);
        const long needed = header.bitmap_size > glyph_bytes ? header.bitmap_size : glyph_bytes;
        context.raise_error(ERR_FONT_TOO_LARGE, "font %d of %s takes %ld bytes of glyphs, more than %d; font unchanged",
                            request.number, shown, needed, glyph_memory_size);
        return;
    }

    font.kind = header.kind;
    font.resolution = header.resolution;
    font.cell_width = header.cell_width;
    font.cell_height = header.cell_height;
    font.underline_row = header.underline_row;
    font.underline_rows = header.underline_rows;
    font.stride = fixed_stride(header.cell_width);
    std::memcpy(font.glyph_width, widths, sizeof widths);
    for (const uint8_t*& bits : font.glyph_bits) bits = nullptr;

    uint8_t* place = font.glyph_memory;
    for (int c = header.first_char; c <= header.last_char; ++c) {
        if (header.kind == 'P') font.stride = proportional_stride(font.glyph_width[c]);
        font.glyph_stride[c] = static_cast<uint8_t>(font.stride);
        const std::size_t size = static_cast<std::size_t>(rows * font.stride);
        // Bytes missing at the end of the file keep what the glyph memory held.
        (void)std::fread(place, 1, size, file);
        font.glyph_bits[c] = place;
        place += size;
    }
    std::fclose(file);
}

}  // namespace telk
