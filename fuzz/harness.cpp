#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "converter_state.h"
#include "driver.h"
#include "fax_check.h"
#include "fax_writer.h"
#include "font_header.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"

namespace {

std::string scratch;
int home_directory = -1;
int expected_flags = 0;

void remove_scratch()
{
    clear_scratch();
    rmdir(scratch.c_str());
}

void put16(std::string& bytes, std::size_t at, int value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

std::string font_record(FontHeader header, const std::string& widths, const std::string& glyphs)
{
    header.bitmap_size = static_cast<uint16_t>(glyphs.size());
    uint8_t bytes[font_header_size];
    encode_font_header(header, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + widths + glyphs;
}

}  // namespace

void harness_init()
{
    if (!scratch.empty()) return;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/telk-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) invariant_broken("cannot create the scratch directory");
    scratch = pattern;
    home_directory = open(".", O_RDONLY | O_DIRECTORY);
    std::atexit(remove_scratch);
    if (std::getenv("TELK_FUZZ_VERBOSE") == nullptr) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
}

std::string scratch_path(const char* name)
{
    return scratch + "/" + name;
}

void clear_scratch()
{
    DIR* dir = opendir(scratch.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unlink(scratch_path(entry->d_name).c_str());
    }
    closedir(dir);
}

void write_scratch(const char* name, const uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(scratch_path(name).c_str(), "wb");
    if (file == nullptr) invariant_broken(std::string("cannot write the scratch file ") + name);
    if (size > 0 && std::fwrite(data, 1, size, file) != size) invariant_broken("short write to the scratch directory");
    std::fclose(file);
}

void write_scratch(const char* name, const std::string& bytes)
{
    write_scratch(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void enter_scratch()
{
    if (chdir(scratch.c_str()) != 0) invariant_broken("cannot enter the scratch directory");
}

void leave_scratch()
{
    if (home_directory >= 0 && fchdir(home_directory) != 0) invariant_broken("cannot leave the scratch directory");
}

void disarm_stop_on_error(std::string& bytes)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if ((bytes[i] | 0x20) == 's' && (bytes[i + 1] | 0x20) == 'e' && (bytes[i + 2] | 0x20) == 'c') bytes[i + 2] = '#';
    }
}

void start_run()
{
    reset_converter();
    clear_scratch();
}

void start_fax()
{
    const std::string path = scratch_path("out.fax");
    std::snprintf(output_name, sizeof output_name, "%s", path.c_str());
    expected_flags = (settings.high_resolution ? 1 : 0) | (settings.mr_coding ? 2 : 0);
    create_fax();
    write_header();
}

void check_slots()
{
    int occupied = 0;
    for (const PcxSource& source : pcx_sources)
        if (source.file != nullptr) ++occupied;
    if (occupied != open_pcx_count)
        invariant_broken("open_pcx_count " + std::to_string(open_pcx_count) + " but " + std::to_string(occupied) +
                         " slots occupied");
}

void check_first_error(const int16_t* allowed)
{
    if (first_error == 0) return;
    for (; *allowed != 0; ++allowed)
        if (*allowed == first_error) return;
    invariant_broken("unexpected first error " + std::to_string(first_error));
}

FaxLayout finish_fax(bool keep_rows)
{
    while (open_pcx_count > 0) {
        fill_scan_line();
        encode_scan_line();
        check_slots();
    }
    end_page(1);
    close_fax();
    if (settings.stop_on_error != 0) invariant_broken("stop-on-error was switched on");
    check_slots();
    return require_well_formed_fax(output_name, expected_flags, keep_rows);
}

std::string sample_font_file()
{
    std::string file = "TELKFNT";
    file += '\2';

    FontHeader fixed{};
    std::memcpy(fixed.name, "FUZZ 8x8", 8);
    fixed.kind = 'F';
    fixed.resolution = 'L';
    fixed.cell_width = 8;
    fixed.cell_height = 8;
    fixed.first_char = 32;
    fixed.last_char = 126;
    std::string glyphs;
    for (int c = 32; c <= 126; ++c)
        for (int row = 0; row < 8; ++row) glyphs += static_cast<char>(c == ' ' ? 0xFF : ~(c * 7 + row * 13));
    file += font_record(fixed, "", glyphs);

    FontHeader proportional{};
    std::memcpy(proportional.name, "FUZZ PROP", 9);
    proportional.kind = 'P';
    proportional.resolution = 'H';
    proportional.underline_row = 7;
    proportional.underline_rows = 2;
    proportional.cell_width = 12;
    proportional.cell_height = 12;
    proportional.first_char = 0;
    proportional.last_char = 255;
    std::string widths;
    glyphs.clear();
    for (int c = 0; c <= 255; ++c) {
        const int width = c % 19;
        widths += static_cast<char>(width);
        for (int row = 0; row < 12; ++row)
            for (int b = 0; b < (width + 7) / 8; ++b) glyphs += static_cast<char>(~((c + row) * (b + 3)));
    }
    file += font_record(proportional, widths, glyphs);
    return file;
}

std::string sample_pcx_file()
{
    constexpr int width = 40, height = 30, bytes_per_line = 6;
    std::string file(128, '\0');
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 1;
    put16(file, 8, width - 1);
    put16(file, 10, height - 1);
    file[65] = 1;
    put16(file, 66, bytes_per_line);
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < bytes_per_line; ++b) {
            uint8_t byte = 0xFF;
            for (int bit = 0; bit < 8; ++bit)
                if ((b * 8 + bit + y) % 7 == 0) byte &= static_cast<uint8_t>(~(0x80 >> bit));
            if ((byte & 0xC0) == 0xC0) file += static_cast<char>(0xC1);
            file += static_cast<char>(byte);
        }
    }
    return file;
}
