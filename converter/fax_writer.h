#pragma once
// The fax file: a 16-byte "ZyXEL" header, a leading EOL, then the coded bit stream,
// gathered in an 8192-byte buffer with the first transmitted bit of each byte in bit 0.

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

inline constexpr int fax_buffer_size = 8192;
inline constexpr int fax_header_size = 16;
inline constexpr int16_t fax_line_width = 1728;

struct FaxHeader {
    char magic[6];        // "ZyXEL" and a zero byte
    int16_t version;      // 2
    int16_t reserved;     // 0
    int16_t line_width;   // 1728
    int16_t page_count;   // 0 until close_fax rewrites it; counted by end_page
    int16_t flags;        // bit 0 fine resolution, bit 1 MR coding
};

struct FaxWriter {
    FILE* file;
    FaxHeader header;
    uint8_t buffer[fax_buffer_size];
    int16_t byte_count;   // bytes of buffer in use, the one being filled included
    int16_t bit_index;    // bit of the byte being filled last written; 7 or more: none begun
    int16_t scan_lines;   // scan lines coded on the current page
    int16_t text_lines;   // text lines placed on the current page
    // Identity of the regular file create_fax made, so that only that file is ever taken
    // for the fax file or deleted.
    bool created_regular_file;
    dev_t created_device;
    ino_t created_inode;
};

extern FaxWriter fax;

// Creates the fax file named by output_name (emptied if it exists) and brings `fax` into
// its starting state. A file that cannot be created ends the run (status 12).
void create_fax();
// Writes the provisional header and the leading EOL, 18 bytes.
void write_header();
// Appends one bit to the stream: 0 a 0 bit, anything else a 1 bit.
void put_bit(int16_t bit);
// Writes what is buffered, closes the file, rewrites the header with the page count and
// prints the page total. A write or reopen that fails ends the run (status 12).
void close_fax();

// Serialises `header` as the 16 little-endian bytes it occupies in the file.
void encode_fax_header(const FaxHeader& header, uint8_t bytes[fax_header_size]);
// True when `file` is the very file this run created as its fax file (device and inode),
// whatever name it was opened under.
bool is_fax_file(FILE* file);
// Ends the run because the fax file cannot be made or kept complete: prints `format` with
// output_name, deletes the partial file, and exits with the first error of the run, or
// with 12 when there was none.
[[noreturn]] void fail_fax_file(const char* format);
// The same after the caller has printed its own message.
[[noreturn]] void end_run_fatally();
// Deletes the fax file, but only when its name still leads to the regular file this run
// created; a device, a directory or a replaced file is left alone.
void remove_fax_file();
