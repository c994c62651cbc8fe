#pragma once
// The fax file: a 16-byte "ZyXEL" header, a leading EOL, then the coded bit stream,
// gathered in an 8192-byte buffer with the first transmitted bit of each byte in bit 0.
// The writer also keeps the page's line counters, which the coder and the producers of
// lines share.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "common/console.h"
#include "common/file_names.h"

namespace telk {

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

// Serialises `header` as the 16 little-endian bytes it occupies in the file.
void encode_fax_header(const FaxHeader& header, uint8_t bytes[fax_header_size]);

class FaxWriter {
public:
    // Names are resolved through `files`; messages go to `console`.
    FaxWriter(const Files& files, const Console& console) : files_(files), console_(console) {}
    FaxWriter(const FaxWriter&) = delete;
    FaxWriter& operator=(const FaxWriter&) = delete;
    ~FaxWriter();

    // Creates the fax file `name` (emptied if it exists) and brings the writer into its
    // starting state. A file that cannot be created, or an existing non-empty regular
    // file that is not a fax file, is reported (a message, and a line on the diagnostic
    // stream) and throws FaxFileFailed. A pipe or a device gets the same bytes as a
    // regular file, handed on whole by close_fax.
    void create_fax(const char* name);
    // Writes the provisional header and the leading EOL, 18 bytes, for the given
    // resolution and coding flags; the coder reads the coding back from mr_coding().
    void write_header(int16_t high_resolution, int16_t mr_coding);
    // Appends one bit to the stream: 0 a 0 bit, anything else a 1 bit.
    void put_bit(int16_t bit);
    // Writes what is buffered, closes the file, rewrites the header with the page count
    // and prints the page total. A write or reopen that fails is reported and throws
    // FaxFileFailed.
    void close_fax();

    // True between create_fax and close_fax.
    bool is_open() const { return file != nullptr; }
    // The coding the header announced: 1 MR (a tag bit after every EOL), 0 MH.
    int16_t mr_coding() const { return (header.flags & 2) != 0 ? 1 : 0; }
    // The name the fax file was created under, as given.
    const std::string& name() const { return name_; }
    // True when `file` is the very file this run created as its fax file (device and
    // inode), whatever name it was opened under.
    bool is_fax_file(std::FILE* other) const;
    // Closes the file without finishing it, after a failure.
    void abandon();
    // Deletes the fax file, but only when its name still leads (directly or through
    // symbolic links, which stay) to the regular file this run created; a device, a
    // directory or a replaced file is left alone.
    void remove_fax_file() const;

    std::FILE* file = nullptr;
    FaxHeader header{};
    uint8_t buffer[fax_buffer_size]{};
    int16_t byte_count = 0;   // bytes of buffer in use, the one being filled included
    int16_t bit_index = 9;    // bit of the byte being filled last written; 7 or more: none begun
    int16_t scan_lines = 0;   // scan lines coded on the current page
    int16_t text_lines = 0;   // text lines placed on the current page

private:
    // Prints the message `format` (naming the file), describes the failure in a line on
    // the diagnostic stream, closes the file and throws FaxFileFailed.
    [[noreturn]] void fail(const char* format, const std::string& description);
    // The same, described as "cannot <action> <name>: <errno's reason>".
    [[noreturn]] void fail_system(const char* format, const char* action);
    void write_or_fail(const void* bytes, std::size_t count);
    bool holds_other_data() const;
    void hand_on_gathered();
    bool is_created_file(const struct stat& info) const;

    const Files& files_;
    const Console& console_;
    std::string name_;  // as given, for messages
    std::string path_;  // as the system finds it
    // The whole stream, when the fax file is a pipe or a device (see create_fax).
    std::FILE* gathered_ = nullptr;
    // Identity of the regular file create_fax made, so that only that file is ever taken
    // for the fax file or deleted.
    bool created_regular_file_ = false;
    dev_t created_device_ = 0;
    ino_t created_inode_ = 0;
};

}  // namespace telk
