#include "fontconv/font_converter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_names.h"
#include "common/replacement_file.h"

namespace telk {

namespace {

// One block of "pelda.fnt": how its glyphs are stored and the header they get.
struct PeldaFont {
    int bytes_per_row;
    int rows;
    FontHeader header;
};

// The blocks in file order; they become fonts 0, 1 and 2.
const PeldaFont pelda_fonts[] = {
    // bytes/row rows  bitmap_size name              kind res  ul_row ul_rows width height first last
    {2, 16, {8192, "PELDA_F0 16x16", 'F', 'L', 11, 1, 16, 16, 0, 255}},
    {2, 32, {16384, "PELDA_F1 16x32", 'F', 'H', 25, 2, 16, 32, 0, 255}},
    {3, 32, {24576, "PELDA_F2 24x32", 'F', 'H', 25, 2, 24, 32, 0, 255}},
};
constexpr int pelda_font_count = sizeof pelda_fonts / sizeof pelda_fonts[0];

const char input_name[] = "pelda.fnt";
const char output_name[] = "telk.fnt";

// Where the font file goes. `entry` (NAME_MAX + 1 bytes) receives the directory entry
// named in messages: an existing one that matches "telk.fnt" ignoring case, the first in
// byte order, which is the one the converter's lookup of its default "TELK.FNT" opens;
// otherwise "telk.fnt". Returns the file actually replaced: the entry itself, or the file
// a symbolic link leads to, so that the link stays a link.
std::string choose_target(char* entry)
{
    std::strcpy(entry, output_name);
    bool found = false;
    if (DIR* dir = opendir(".")) {
        while (const dirent* item = readdir(dir)) {
            if (strcasecmp(item->d_name, output_name) != 0) continue;
            if (!found || std::strcmp(item->d_name, entry) < 0) {
                std::strcpy(entry, item->d_name);  // same length as output_name
                found = true;
            }
        }
        closedir(dir);
    }
    return replaced_file(entry);
}

}  // namespace

FontConverter::~FontConverter()
{
    if (input_file != nullptr) std::fclose(input_file);
    if (output_file != nullptr) std::fclose(output_file);
}

// Opens output_file on the output `path`: a new file beside it (its name in `temp`) that
// takes the owner and permissions of the file it will replace, or those a new file would
// get; or, when `straight` (a FIFO or a device is there), the output itself, written
// through and never replaced. False, with errno set, when the file to be replaced is
// write-protected or the file cannot be made or opened.
bool FontConverter::create_output(const char* path, bool straight, std::string& temp)
{
    int fd = -1;
    if (straight) {
        fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        const Replacement made = create_replacement(path);
        fd = made.fd;
        temp = made.temporary;
    }
    if (fd < 0) return false;
    output_file = fdopen(fd, "wb");
    if (output_file == nullptr) {
        const int saved = errno;
        close(fd);
        if (!temp.empty()) unlink(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// Flushes output_file (to the disk, when `sync`) and closes it; false, with errno set,
// when that fails.
bool FontConverter::close_output(bool sync)
{
    bool done = std::fflush(output_file) == 0 && (!sync || fsync(fileno(output_file)) == 0);
    const int saved = errno;
    if (std::fclose(output_file) != 0 && done) done = false;
    else if (!done) errno = saved;
    output_file = nullptr;
    return done;
}

// The input's own complaint when it ends before the three blocks are read.
void FontConverter::report_short_input(const Names& names, long size)
{
    console_.print("%s  file too short: %ld bytes, %ld needed !\n", names.input_label, size, pelda_font_size);
    console_.describe_error(exit_input_short, "%s: %ld bytes, the three fonts take %ld; nothing written",
                            names.input, size, pelda_font_size);
}

// A failure of the output: the message, then its description with errno's reason.
int FontConverter::output_failed(const Names& names, const char* action)
{
    const int reason = errno;
    console_.print("Cannot %s %s: %s !\n", action, names.output_label, std::strerror(reason));
    console_.describe_error(exit_output_failed, "cannot %s %s: %s; %s", action, names.output_label,
                            std::strerror(reason), names.replacing ? "the file there is left as it was" : "nothing written");
    return exit_output_failed;
}

// Turns down an output that the user surely did not mean to lose: the input itself (under
// any name), or an existing non-empty file that is not a font file (it does not begin with
// "TELKFNT"; one that cannot be read cannot be shown to be one). Prints the message and
// describes it, returning exit_output_failed, or returns exit_done.
int FontConverter::refuse_output(const Names& names, const struct stat& existing)
{
    struct stat input;
    if (fstat(fileno(input_file), &input) == 0 && input.st_dev == existing.st_dev && input.st_ino == existing.st_ino) {
        console_.print("Font file %s is also the input file !\n", names.output_label);
        console_.describe_error(exit_output_failed, "%s: is the input file %s; nothing written", names.output_label,
                                names.input);
        return exit_output_failed;
    }
    if (!S_ISREG(existing.st_mode) || existing.st_size == 0) return exit_done;
    char magic[font_magic_size] = {};
    FileHandle file(std::fopen(names.path, "rb"));
    if (file != nullptr && std::fread(magic, 1, sizeof magic, file.get()) == sizeof magic &&
        std::memcmp(magic, font_magic, sizeof magic) == 0)
        return exit_done;
    console_.print("File %s exists and is not a font file !\n", names.output_label);
    console_.describe_error(exit_output_failed,
                            "%s: exists and is not a font file (it does not begin with \"TELKFNT\"); left as it was",
                            names.output_label);
    return exit_output_failed;
}

// Writes the file header and the three fonts; the status of the first failure, with its
// message printed, or exit_done.
int FontConverter::write_fonts(const Names& names)
{
    const uint8_t count = pelda_font_count;
    if (std::fwrite(font_magic, 1, font_magic_size, output_file) != font_magic_size ||
        std::fwrite(&count, 1, 1, output_file) != 1)
        return output_failed(names, "write");
    for (const PeldaFont& font : pelda_fonts) {
        if (!read_glyphs(font.bytes_per_row, font.rows)) {
            if (std::ferror(input_file)) {
                const int reason = errno;
                console_.print("%s  read error: %s !\n", names.input_label, std::strerror(reason));
                console_.describe_error(exit_input_short, "%s: %s; nothing written", names.input, std::strerror(reason));
            } else {
                report_short_input(names, input_bytes_read_);
            }
            return exit_input_short;
        }
        font_header = font.header;
        if (!write_font()) return output_failed(names, "write");
    }
    return exit_done;
}

bool FontConverter::read_glyphs(int bytes_per_row, int rows)
{
    if (bytes_per_row < 0 || rows < 0 || bytes_per_row * rows > glyph_slot_size) return false;
    const std::size_t size = static_cast<std::size_t>(bytes_per_row * rows);
    for (uint8_t* slot : glyph_slots) {
        const std::size_t got = std::fread(slot, 1, size, input_file);
        input_bytes_read_ += static_cast<long>(got);
        if (got != size) return false;
    }
    return true;
}

bool FontConverter::write_font()
{
    const int stride = (font_header.cell_width + 7) / 8;
    const int size = stride * font_header.cell_height;
    console_.print("Converting %.16s ...\n", font_header.name);
    if (stride < 0 || font_header.cell_height < 0 || size > glyph_slot_size) {
        errno = EINVAL;  // a glyph larger than its slot has nothing to be copied from
        return false;
    }
    if (!write_font_header(output_file, font_header)) return false;
    for (const uint8_t* slot : glyph_slots)
        if (std::fwrite(slot, 1, static_cast<std::size_t>(size), output_file) != static_cast<std::size_t>(size))
            return false;
    return true;
}

int FontConverter::convert_fonts()
{
    return convert_fonts(nullptr, nullptr);
}

int FontConverter::convert_fonts(const char* input, const char* output)
{
    Names names{"PELDA.FNT", input_name, nullptr, nullptr, false};
    if (input != nullptr) names.input = names.input_label = input;
    char entry[NAME_MAX + 1];
    std::string path;
    if (output == nullptr) {
        path = choose_target(entry);
        names.output_label = entry;
    } else {
        path = replaced_file(output);
        names.output_label = output;
    }
    names.path = path.c_str();
    return convert(names);
}

int FontConverter::convert(Names names)
{
    input_file = Files().open_for_reading(names.input, "rb");
    if (input_file == nullptr) {
        const int reason = errno;
        console_.print("%s  file not found !\n", names.input_label);
        console_.describe_error(exit_input_missing, "%s: %s; nothing written", names.input, std::strerror(reason));
        return exit_input_missing;
    }
    input_bytes_read_ = 0;

    // A short regular file is turned down before anything is created; input whose size
    // is not known in advance is caught while it is read.
    struct stat info;
    if (fstat(fileno(input_file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size < pelda_font_size) {
        report_short_input(names, static_cast<long>(info.st_size));
        std::fclose(input_file);
        input_file = nullptr;
        return exit_input_short;
    }

    struct stat existing;
    names.replacing = stat(names.path, &existing) == 0;
    if (names.replacing && refuse_output(names, existing) != exit_done) {
        std::fclose(input_file);
        input_file = nullptr;
        return exit_output_failed;
    }
    // A FIFO or a device is written straight through; nothing is renamed over it.
    const bool straight = names.replacing && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode);
    std::string temp;
    if (!create_output(names.path, straight, temp)) {
        const int status = output_failed(names, "create");
        std::fclose(input_file);
        input_file = nullptr;
        return status;
    }

    int status = write_fonts(names);
    std::fclose(input_file);
    input_file = nullptr;

    if (status != exit_done) {
        std::fclose(output_file);
        output_file = nullptr;
    } else if (!close_output(!straight)) {
        status = output_failed(names, "write");
    } else if (!straight && std::rename(temp.c_str(), names.path) != 0) {
        status = output_failed(names, "replace");
    }
    if (status != exit_done && !temp.empty()) unlink(temp.c_str());
    return status;
}

}  // namespace telk
