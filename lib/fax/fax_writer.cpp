#include "fax/fax_writer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "common/errors.h"

namespace telk {

namespace {

// Writes all `count` bytes, however the system splits the write; false, with errno set,
// when it fails.
bool write_all(int fd, const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t done = write(fd, at, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

void put_le16(uint8_t* at, uint16_t value)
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

FaxWriter::~FaxWriter()
{
    abandon();
}

void FaxWriter::fail(const char* format, const std::string& description)
{
    console_.print(format, name_.c_str());
    console_.describe_error(ERR_FAX_FILE, "%s", description.c_str());
    abandon();
    throw FaxFileFailed{};
}

void FaxWriter::fail_system(const char* format, const char* action)
{
    const std::string reason = std::strerror(errno);
    fail(format, std::string("cannot ") + action + " " + name_ + ": " + reason);
}

void FaxWriter::write_or_fail(const void* bytes, std::size_t count)
{
    if (gathered_ != nullptr) {
        if (std::fwrite(bytes, 1, count, gathered_) != count) fail_system("Unable to write fax file %s\n", "write");
        return;
    }
    if (!write_all(fd_, bytes, count)) fail_system("Unable to write fax file %s\n", "write");
}

// An existing regular file of some size that does not begin with "ZyXEL" and a 0 byte,
// read from the start of the open file. One that cannot be read (opened for writing
// only) cannot be shown to be a fax file either.
bool FaxWriter::holds_other_data(const struct stat& info) const
{
    if (info.st_size == 0) return false;
    char magic[6] = {};
    if (pread(fd_, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic)) return true;
    return std::memcmp(magic, "ZyXEL", sizeof magic) != 0;
}

// Opens the fax file once, without emptying it: whatever the name leads to at this moment
// is what is checked, emptied and written. A regular file is opened for reading too, so
// that its first bytes can be checked on the same descriptor; a FIFO or a device only for
// writing, as a writer: opened for reading as well, a FIFO would neither wait for its
// reader nor ever see it go.
void FaxWriter::open_fax_file()
{
    struct stat before;
    const bool stream = stat(path_.c_str(), &before) == 0 && !S_ISREG(before.st_mode);
    constexpr int common = O_CREAT | O_NOCTTY | O_CLOEXEC;
    fd_ = open(path_.c_str(), common | (stream ? O_WRONLY : O_RDWR), 0666);
    // A file the user may write but not read can still be written when it is empty.
    if (fd_ < 0 && errno == EACCES && !stream) fd_ = open(path_.c_str(), common | O_WRONLY, 0666);
    if (fd_ < 0) fail_system("Unable to create fax file %s\n", "create");
}

void FaxWriter::create_fax(const char* name)
{
    scan_lines = 0;
    text_lines = 0;
    bit_index = 9;
    byte_count = 0;
    std::memset(buffer, 0, sizeof buffer);
    written_ = 0;
    line_start_ = 0;
    line_end_ = 0;
    created_regular_file_ = false;
    name_ = name;
    path_ = files_.path_of(name);
    open_fax_file();
    struct stat info;
    if (fstat(fd_, &info) != 0) fail_system("Unable to create fax file %s\n", "examine");
    if (S_ISREG(info.st_mode)) {
        // The last name on the command line is the fax file; a slip there must not cost
        // the user an image or a document.
        if (holds_other_data(info))
            fail("File %s exists and is not a fax file !\n",
                 name_ + ": exists and is not a fax file (it does not begin with \"ZyXEL\"); left as it was");
        if (ftruncate(fd_, 0) != 0) fail_system("Unable to create fax file %s\n", "empty");
        created_regular_file_ = true;
        created_device_ = info.st_dev;
        created_inode_ = info.st_ino;
        // Until it is finished, a signal that ends the process takes it along.
        char resolved[PATH_MAX];
        if (unfinished_ != nullptr && realpath(path_.c_str(), resolved) != nullptr)
            held_slot_ = unfinished_->hold(resolved, info.st_dev, info.st_ino);
    } else {
        // A pipe or a device cannot have its header rewritten in place: the stream is
        // gathered in an unnamed temporary file and handed on whole once the header is
        // final, so that a reader gets exactly what a regular file would hold.
        gathered_ = std::tmpfile();
        if (gathered_ == nullptr)
            fail_system("Unable to create fax file %s\n", "create the temporary file that gathers");
    }
}

void FaxWriter::write_header(int16_t high_resolution, int16_t mr_coding)
{
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "ZyXEL", 6);
    header.version = 2;
    header.reserved = 0;
    header.line_width = fax_line_width;
    header.page_count = 0;
    header.flags = 0;
    if (high_resolution) header.flags += 1;
    if (mr_coding) header.flags += 2;

    encode_fax_header(header, buffer);
    buffer[16] = 0x00;
    buffer[17] = mr_coding ? 0xC0 : 0x80;
    write_or_fail(buffer, 18);
    std::memset(buffer, 0, 18);
}

void FaxWriter::put_bit(int16_t bit)
{
    if (bit_index < 7) {
        ++bit_index;
    } else {
        ++byte_count;
        bit_index = 0;
        if (byte_count > fax_buffer_size) {
            write_block();
            byte_count = 1;
        }
    }
    if (bit != 0) buffer[byte_count - 1] |= static_cast<uint8_t>(1u << bit_index);
}

void FaxWriter::write_block(const uint8_t* from, std::size_t kept)
{
    write_or_fail(buffer, fax_buffer_size);
    written_ += fax_buffer_size;
    if (kept > 0) std::memmove(buffer, from, kept);
    std::memset(buffer + kept, 0, sizeof buffer - kept);
}

void FaxWriter::write_buffered()
{
    if (byte_count > 0) write_or_fail(buffer, static_cast<std::size_t>(byte_count));
}

void FaxWriter::count_page()
{
    if (header.page_count >= max_fax_pages) {
        console_.describe_error(ERR_FAX_FILE, "%s: more than %d pages, which the fax file's header cannot count; "
                                "nothing written", name_.c_str(), max_fax_pages);
        abandon();
        throw FaxFileFailed{};
    }
    ++header.page_count;
}

void FaxWriter::close_fax()
{
    write_buffered();
    if (gathered_ != nullptr) hand_on_gathered();
    else rewrite_header();
    if (unfinished_ != nullptr) unfinished_->forget(held_slot_);
    held_slot_ = -1;
    console_.print("Total %d page(s).\n", header.page_count);
}

void FaxWriter::close_stopped_fax()
{
    if (gathered_ != nullptr) {
        // A reader at the end of a pipe gets nothing rather than an unfinished fax.
        abandon();
    } else {
        write_buffered();
        rewrite_header();
    }
    console_.print("Total %d page(s).\n", header.page_count);
}

// Closes the fax file's descriptor; a failure it reports is a failed write.
void FaxWriter::close_descriptor()
{
    const int closing = fd_;
    fd_ = -1;
    if (close(closing) != 0) fail_system("Unable to write fax file %s\n", "write");
}

// A regular file: its first 16 bytes rewritten through the descriptor it was written by.
void FaxWriter::rewrite_header()
{
    uint8_t bytes[fax_header_size];
    encode_fax_header(header, bytes);
    if (pwrite(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        fail_system("Unable to update fax file %s\n", "update the header of");
    close_descriptor();
}

// A pipe or a device: the header is rewritten in the gathered stream, which then goes to
// the fax file whole.
void FaxWriter::hand_on_gathered()
{
    uint8_t bytes[fax_header_size];
    encode_fax_header(header, bytes);
    if (std::fseek(gathered_, 0, SEEK_SET) != 0 || std::fwrite(bytes, 1, sizeof bytes, gathered_) != sizeof bytes ||
        std::fflush(gathered_) != 0 || std::fseek(gathered_, 0, SEEK_SET) != 0)
        fail_system("Unable to update fax file %s\n", "update the header of");
    constexpr std::size_t block = 65536;
    const std::unique_ptr<char[]> copy(new char[block]);
    std::size_t got = 0;
    while ((got = std::fread(copy.get(), 1, block, gathered_)) > 0)
        if (!write_all(fd_, copy.get(), got)) fail_system("Unable to write fax file %s\n", "write");
    if (std::ferror(gathered_)) fail_system("Unable to write fax file %s\n", "read back what was gathered for");
    std::fclose(gathered_);
    gathered_ = nullptr;
    close_descriptor();
}

bool FaxWriter::is_created_file(const struct stat& info) const
{
    return created_regular_file_ && info.st_dev == created_device_ && info.st_ino == created_inode_;
}

bool FaxWriter::is_fax_file(std::FILE* other) const
{
    struct stat info;
    return fstat(fileno(other), &info) == 0 && is_created_file(info);
}

void FaxWriter::abandon()
{
    if (gathered_ != nullptr) {
        std::fclose(gathered_);
        gathered_ = nullptr;
    }
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

void FaxWriter::remove_fax_file() const
{
    // Through a symbolic link the file written is the link's target: that goes, the link
    // stays.
    if (!created_regular_file_) return;
    if (unfinished_ != nullptr) unfinished_->forget(held_slot_);
    char resolved[PATH_MAX];
    if (realpath(path_.c_str(), resolved) == nullptr) return;
    struct stat info;
    if (lstat(resolved, &info) == 0 && S_ISREG(info.st_mode) && is_created_file(info)) unlink(resolved);
}

CodeAppender::CodeAppender(FaxWriter& fax) : fax_(fax)
{
    if (fax.bit_index < 7) {
        // The byte being filled is taken back into the accumulator, to be completed there.
        next_ = fax.byte_count - 1;
        pending_ = fax.buffer[next_];
        pending_bits_ = fax.bit_index + 1;
    } else {
        next_ = fax.byte_count;
    }
    start_ = bit_position();
}

void CodeAppender::spill_byte(uint8_t byte)
{
    if (next_ == fax_buffer_size) {
        fax_.write_block();
        next_ = 0;
    }
    fax_.buffer[next_++] = byte;
}

void CodeAppender::spill_word()
{
    if (next_ <= fax_buffer_size - 4) {
        // Four single-byte stores, which the compiler merges into one on little-endian
        // machines.
        uint8_t* at = fax_.buffer + next_;
        at[0] = static_cast<uint8_t>(pending_);
        at[1] = static_cast<uint8_t>(pending_ >> 8);
        at[2] = static_cast<uint8_t>(pending_ >> 16);
        at[3] = static_cast<uint8_t>(pending_ >> 24);
        next_ += 4;
    } else {
        for (int i = 0; i < 4; ++i) spill_byte(static_cast<uint8_t>(pending_ >> (8 * i)));
    }
    pending_ >>= 32;
    pending_bits_ -= 32;
}

void CodeAppender::put_bytes(const uint8_t* bytes, int count)
{
    if (pending_bits_ == 0 && next_ + count <= fax_buffer_size) {
        // At a byte boundary, with room: the bytes go straight into the buffer.
        std::memcpy(fax_.buffer + next_, bytes, static_cast<std::size_t>(count));
        next_ += count;
        return;
    }
    for (int i = 0; i < count; ++i) put(bytes[i], 8);
}

void CodeAppender::spill_whole_bytes()
{
    for (; pending_bits_ >= 8; pending_bits_ -= 8, pending_ >>= 8) spill_byte(static_cast<uint8_t>(pending_));
}

void CodeAppender::finish()
{
    if (bit_position() == start_) return;
    spill_whole_bytes();
    if (pending_bits_ > 0) {
        // The byte being filled; next_ stays on it, so that more bits can follow.
        spill_byte(static_cast<uint8_t>(pending_));
        --next_;
        fax_.byte_count = static_cast<int16_t>(next_ + 1);
        fax_.bit_index = static_cast<int16_t>(pending_bits_ - 1);
    } else {
        fax_.byte_count = static_cast<int16_t>(next_);
        fax_.bit_index = 7;
    }
    // Taken up again from here.
    start_ = bit_position();
}

void CodeAppender::begin_line()
{
    line_begin_ = bit_position();
}

void CodeAppender::end_line()
{
    finish();
    const uint64_t end = bit_position();
    if (line_begin_ % 8 == 0 && end % 8 == 0) {
        fax_.line_start_ = line_begin_ / 8;
        fax_.line_end_ = end / 8;
    } else {
        fax_.line_end_ = 0;
    }
}

bool CodeAppender::repeat_line()
{
    const uint64_t start = fax_.line_start_;
    const uint64_t end = fax_.line_end_;
    if (end == 0 || bit_position() != 8 * end) return false;
    spill_whole_bytes();
    if (start < fax_.written_) return false;
    const int length = static_cast<int>(end - start);
    const uint8_t* from = fax_.buffer + (start - fax_.written_);
    const int room = fax_buffer_size - next_;
    if (length <= room) {
        std::memcpy(fax_.buffer + next_, from, static_cast<std::size_t>(length));
        next_ += length;
    } else {
        // The copy fills the block; the rest of the line starts the next one.
        std::memcpy(fax_.buffer + next_, from, static_cast<std::size_t>(room));
        fax_.write_block(from + room, static_cast<std::size_t>(length - room));
        next_ = length - room;
    }
    fax_.line_start_ = end;
    fax_.line_end_ = end + static_cast<uint64_t>(length);
    finish();
    return true;
}

}  // namespace telk
