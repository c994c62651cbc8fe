/*
 * Gathers coded bits into blocks and writes them to the fax file behind a header. The calls run in
 * order: create_fax, write_header, put_bit for the coded data, then close_fax, which writes the
 * last partial block and rewrites the header with the final page count. The global `fax` holds the
 * state they share. A failed write or open ends the run through fail_fax_file, which deletes the
 * output if it is still the regular file this run created.
 */
#include "fax_writer.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "driver.h"
#include "settings.h"

FaxWriter fax;

namespace {

void write_or_fail(const void* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, fax.file) != count) fail_fax_file("Unable to write fax file %s\n");
}

// Low byte first, whatever the byte order of the machine: 1728 (0x06C0) is stored as C0 06.
void put_le16(uint8_t* at, int16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

void encode_fax_header(const FaxHeader& header, uint8_t bytes[fax_header_size])
{
    std::memcpy(bytes, header.magic, sizeof header.magic);
    put_le16(bytes + 6, header.version);
    put_le16(bytes + 8, header.reserved);
    put_le16(bytes + 10, header.line_width);
    put_le16(bytes + 12, header.page_count);
    put_le16(bytes + 14, header.flags);
}

void create_fax()
{
    fax.scan_lines = 0;
    fax.text_lines = 0;
    // Any index of 7 or more makes the first put_bit start a new byte, taking byte_count from 0 to
    // 1.
    fax.bit_index = 9;
    fax.byte_count = 0;
    std::memset(fax.buffer, 0, sizeof fax.buffer);
    // Cleared before the open, so that a failed open deletes nothing that already stands under the
    // name.
    fax.created_regular_file = false;
    fax.file = std::fopen(output_name, "wb");
    if (fax.file == nullptr) fail_fax_file("Unable to create fax file %s\n");
    // The buffer above already gathers whole blocks; unbuffered, a failing write shows
    // at once instead of at some later flush.
    std::setvbuf(fax.file, nullptr, _IONBF, 0);
    struct stat info;
    if (fstat(fileno(fax.file), &info) == 0 && S_ISREG(info.st_mode)) {
        fax.created_regular_file = true;
        fax.created_device = info.st_dev;
        fax.created_inode = info.st_ino;
    }
}

void write_header()
{
    std::memset(&fax.header, 0, sizeof fax.header);
    // Six bytes, so the 0 that ends the string is part of the magic.
    std::memcpy(fax.header.magic, "ZyXEL", 6);
    fax.header.version = 2;
    fax.header.reserved = 0;
    fax.header.line_width = fax_line_width;
    fax.header.page_count = 0;
    fax.header.flags = 0;
    if (settings.high_resolution) fax.header.flags += 1;
    if (settings.mr_coding) fax.header.flags += 2;

    encode_fax_header(fax.header, fax.buffer);
    fax.buffer[16] = 0x00;
    // Bits go out lowest first, so 00 80 reads as fifteen 0 bits and a 1, and 00 C0 as fourteen 0
    // bits and two 1s.
    fax.buffer[17] = settings.mr_coding ? 0xC0 : 0x80;
    write_or_fail(fax.buffer, 18);
    // The buffer served as scratch space; put_bit only sets bits, so it must be all 0 again.
    std::memset(fax.buffer, 0, 18);
}

// Fills each byte from its lowest bit: 1, 0, 1 gives 0x05. A full block is written when the first
// bit after it arrives, and that bit's byte becomes byte 1 of the emptied buffer.
void put_bit(int16_t bit)
{
    if (fax.bit_index < 7) {
        ++fax.bit_index;
    } else {
        ++fax.byte_count;
        fax.bit_index = 0;
        if (fax.byte_count > fax_buffer_size) {
            write_or_fail(fax.buffer, fax_buffer_size);
            std::memset(fax.buffer, 0, sizeof fax.buffer);
            fax.byte_count = 1;
        }
    }
    if (bit != 0) fax.buffer[fax.byte_count - 1] |= static_cast<uint8_t>(1u << fax.bit_index);
}

void close_fax()
{
    if (fax.byte_count > 0) write_or_fail(fax.buffer, static_cast<std::size_t>(fax.byte_count));
    FILE* file = fax.file;
    // Cleared before fclose, so that the failure path does not close the same file twice.
    fax.file = nullptr;
    if (std::fclose(file) != 0) fail_fax_file("Unable to write fax file %s\n");

    // "rb+" keeps the coded data, where "wb" would empty the file.
    fax.file = std::fopen(output_name, "rb+");
    if (fax.file == nullptr) fail_fax_file("Unable to update fax file %s\n");
    uint8_t bytes[fax_header_size];
    encode_fax_header(fax.header, bytes);
    bool written = std::fwrite(bytes, 1, sizeof bytes, fax.file) == sizeof bytes;
    file = fax.file;
    fax.file = nullptr;
    if ((std::fclose(file) != 0) | !written) fail_fax_file("Unable to update fax file %s\n");

    std::printf("Total %d page(s).\n", fax.header.page_count);
}

namespace {

bool is_created_file(const struct stat& info)
{
    return fax.created_regular_file && info.st_dev == fax.created_device && info.st_ino == fax.created_inode;
}

}  // namespace

bool is_fax_file(FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 && is_created_file(info);
}

void remove_fax_file()
{
    struct stat info;
    // lstat does not follow a symbolic link, so a link under the output name is left in place, as
    // are devices and a file that has since replaced the created one.
    if (lstat(output_name, &info) == 0 && S_ISREG(info.st_mode) && is_created_file(info))
        unlink(output_name);
}

void fail_fax_file(const char* format)
{
    std::printf(format, output_name);
    end_run_fatally();
}

// The exit status is the first recorded error, or ERR_FAX_FILE when there was none.
void end_run_fatally()
{
    if (fax.file != nullptr) {
        std::fclose(fax.file);
        fax.file = nullptr;
    }
    remove_fax_file();
    std::exit(first_error != 0 ? first_error : static_cast<int16_t>(ERR_FAX_FILE));
}
