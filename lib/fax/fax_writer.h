#pragma once
// The fax file: a 16-byte "ZyXEL" header, a leading EOL, then the coded bit stream,
// gathered in an 8192-byte buffer with the first transmitted bit of each byte in bit 0.
// The writer also keeps the page's line counters, which the coder and the producers of
// lines share. Single bits go in with put_bit; whole codes go in through a CodeAppender.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "common/console.h"
#include "common/file_names.h"
#include "common/unfinished_files.h"

namespace telk {

inline constexpr int fax_buffer_size = 8192;
inline constexpr int fax_header_size = 16;
inline constexpr int16_t fax_line_width = 1728;
// The most pages a fax file's header can count (an unsigned 16-bit number).
inline constexpr int max_fax_pages = 65535;

struct FaxHeader {
    char magic[6];        // "ZyXEL" and a zero byte
    int16_t version;      // 2
    int16_t reserved;     // 0
    int16_t line_width;   // 1728
    uint16_t page_count;  // 0 until close_fax rewrites it; counted by end_page (count_page)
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
    // starting state. The name is opened once; the file it leads to then is the one
    // checked, emptied, written and finished, whatever becomes of the name meanwhile. A
    // file that cannot be created, or an existing non-empty regular file that is not a
    // fax file, is reported (a message, and a line on the diagnostic stream) and throws
    // FaxFileFailed; such a file is left as it was. A pipe or a device gets the same bytes
    // as a regular file, handed on whole by close_fax.
    void create_fax(const char* name);
    // Writes the provisional header and the leading EOL, 18 bytes, for the given
    // resolution and coding flags; the coder reads the coding back from mr_coding().
    void write_header(int16_t high_resolution, int16_t mr_coding);
    // Appends one bit to the stream: 0 a 0 bit, anything else a 1 bit. A full buffer is
    // written out when the first bit of the byte after it arrives.
    void put_bit(int16_t bit);
    // Writes what is buffered, rewrites the header with the page count, closes the file
    // and prints the page total. A write that fails is reported and throws FaxFileFailed.
    void close_fax();
    // Ends a run stopped at an error: a regular file is finished as close_fax does (and
    // is then the caller's to delete); a pipe or a device is closed without receiving
    // anything of the stream gathered for it. Prints the page total either way.
    void close_stopped_fax();

    // Counts a page ended. One past max_fax_pages would make the header count wrong: it
    // is reported (a line on the diagnostic stream), the file is closed unfinished and
    // FaxFileFailed thrown, so that the run deletes it as after a failed write.
    void count_page();
    // True between create_fax and close_fax.
    bool is_open() const { return fd_ >= 0; }
    // The coding the header announced: 1 MR (a tag bit after every EOL), 0 MH.
    int16_t mr_coding() const { return (header.flags & 2) != 0 ? 1 : 0; }
    // True when `file` is the very file this run created as its fax file (device and
    // inode), whatever name it was opened under.
    bool is_fax_file(std::FILE* other) const;
    // Closes the file without finishing it, after a failure.
    void abandon();
    // The files a signal ending the process removes: the fax file is held there from
    // create_fax until it is finished or deleted. Null (the default): none.
    void set_unfinished_files(UnfinishedFiles* files) { unfinished_ = files; }
    // Deletes the fax file, but only when its name still leads (directly or through
    // symbolic links, which stay) to the regular file this run created; a device, a
    // directory or a replaced file is left alone.
    void remove_fax_file() const;

    FaxHeader header{};
    uint8_t buffer[fax_buffer_size]{};
    int16_t byte_count = 0;   // bytes of buffer in use, the one being filled included
    int16_t bit_index = 9;    // bit of the byte being filled last written; 7 or more: none begun
    int16_t scan_lines = 0;   // scan lines coded on the current page
    int16_t text_lines = 0;   // text lines placed on the current page

private:
    friend class CodeAppender;

    // Prints the message `format` (naming the file), describes the failure in a line on
    // the diagnostic stream, closes the file and throws FaxFileFailed.
    [[noreturn]] void fail(const char* format, const std::string& description);
    // The same, described as "cannot <action> <name>: <errno's reason>".
    [[noreturn]] void fail_system(const char* format, const char* action);
    void write_or_fail(const void* bytes, std::size_t count);
    void open_fax_file();
    bool holds_other_data(const struct stat& info) const;
    void write_buffered();
    void rewrite_header();
    void hand_on_gathered();
    void close_descriptor();
    bool is_created_file(const struct stat& info) const;
    // Writes the full buffer out and starts the next block with the `kept` bytes at
    // `from` (which may lie in the buffer itself), the rest of the buffer zero.
    void write_block(const uint8_t* from = nullptr, std::size_t kept = 0);

    const Files& files_;
    const Console& console_;
    std::string name_;  // as given, for messages
    std::string path_;  // as the system finds it
    // The fax file, open from create_fax to close_fax; -1 when none is.
    int fd_ = -1;
    // The whole stream, when the fax file is a pipe or a device (see create_fax).
    std::FILE* gathered_ = nullptr;
    // Identity of the regular file create_fax made, so that only that file is ever taken
    // for the fax file or deleted.
    bool created_regular_file_ = false;
    dev_t created_device_ = 0;
    ino_t created_inode_ = 0;
    UnfinishedFiles* unfinished_ = nullptr;
    int held_slot_ = -1;  // the fax file's slot in unfinished_
    // Bytes of the coded stream written out in whole blocks: with the buffer's index, a
    // position in the stream.
    uint64_t written_ = 0;
    // The scan line coded last, when it began on a byte boundary: its bytes are
    // [line_start_, line_end_) of the stream. line_end_ 0: none.
    uint64_t line_start_ = 0;
    uint64_t line_end_ = 0;
};

// Appends whole codes to a fax writer's stream through a 64-bit accumulator: a code goes
// in with one shift and one or, first transmitted bit first, and the accumulator moves
// to the buffer 32 bits at a time. It takes up the stream where the writer's buffer,
// byte_count and bit_index left it, and finish() brings them up to date; in between they
// are behind. The bytes, and when each full block is written, are those of the same bits
// put with put_bit one by one. Bytes of the buffer after byte_count must be 0, as the
// writer keeps them.
class CodeAppender {
public:
    explicit CodeAppender(FaxWriter& fax);
    CodeAppender(const CodeAppender&) = delete;
    CodeAppender& operator=(const CodeAppender&) = delete;

    // Appends the `count` (0 to 32) low bits of `bits`, the first transmitted in bit 0.
    // Bits above `count` must be 0.
    void put(uint32_t bits, int count)
    {
        pending_ |= static_cast<uint64_t>(bits) << pending_bits_;
        pending_bits_ += count;
        if (pending_bits_ >= 32) spill_word();
    }
    // Appends `count` whole bytes, the first transmitted bit of each in its bit 0.
    void put_bytes(const uint8_t* bytes, int count);
    // Bits already in the byte being filled: 0 when the next bit begins a byte.
    int bits_in_byte() const { return pending_bits_ & 7; }
    // Writes the pending bits into the buffer and sets byte_count and bit_index as put_bit
    // would have left them; with nothing appended, leaves the writer as it was.
    void finish();

    // Notes that a scan line begins here.
    void begin_line();
    // Finishes (as finish) after the scan line's EOL, and remembers where its bytes lie if
    // it began and ended on a byte boundary (else that there is no such line).
    void end_line();
    // Appends a copy of the bytes of the scan line coded last, and remembers the copy as
    // the line coded last. Only when nothing was appended since that line, it began on a
    // byte boundary and its bytes are all still in the buffer; returns false, appending
    // nothing, otherwise.
    bool repeat_line();

private:
    void spill_word();
    void spill_byte(uint8_t byte);
    void spill_whole_bytes();
    // Bits appended to the stream so far, counted from its first byte.
    uint64_t bit_position() const
    {
        return 8 * (fax_.written_ + static_cast<uint64_t>(next_)) + static_cast<uint64_t>(pending_bits_);
    }

    FaxWriter& fax_;
    uint64_t pending_ = 0;  // bits not yet in the buffer, the first transmitted in bit 0
    int pending_bits_ = 0;  // how many; they begin at a byte boundary
    int next_;              // buffer index of the first pending byte; may be the buffer's size
    uint64_t start_;        // bit_position when taken up or last finished
    uint64_t line_begin_ = 0;  // bit_position where the current scan line began
};

}  // namespace telk
