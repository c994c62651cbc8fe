#include "fax/fax_writer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "common/errors.h"

namespace telk {

namespace {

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
    std::FILE* out = gathered_ != nullptr ? gathered_ : file;
    if (std::fwrite(bytes, 1, count, out) != count) fail_system("Unable to write fax file %s\n", "write");
}

bool FaxWriter::holds_other_data() const
{
    struct stat info;
    if (stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
    char magic[6] = {};
    FileHandle existing(std::fopen(path_.c_str(), "rb"));
    // A file that cannot be read cannot be shown to be a fax file either.
    if (existing == nullptr || std::fread(magic, 1, sizeof magic, existing.get()) != sizeof magic) return true;
    return std::memcmp(magic, "ZyXEL", sizeof magic) != 0;
}

void FaxWriter::create_fax(const char* name)
{
    scan_lines = 0;
    text_lines = 0;
    bit_index = 9;
    byte_count = 0;
    std::memset(buffer, 0, sizeof buffer);
    created_regular_file_ = false;
    name_ = name;
    path_ = files_.path_of(name);
    // The last name on the command line is the fax file; a slip there must not cost the
    // user an image or a document.
    if (holds_other_data())
        fail("File %s exists and is not a fax file !\n",
             name_ + ": exists and is not a fax file (it does not begin with \"ZyXEL\"); left as it was");
    file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) fail_system("Unable to create fax file %s\n", "create");
    // The buffer above already gathers whole blocks; unbuffered, a failing write shows
    // at once instead of at some later flush.
    std::setvbuf(file, nullptr, _IONBF, 0);
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        created_regular_file_ = true;
        created_device_ = info.st_dev;
        created_inode_ = info.st_ino;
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
            write_or_fail(buffer, fax_buffer_size);
            std::memset(buffer, 0, sizeof buffer);
            byte_count = 1;
        }
    }
    if (bit != 0) buffer[byte_count - 1] |= static_cast<uint8_t>(1u << bit_index);
}

void FaxWriter::close_fax()
{
    if (byte_count > 0) write_or_fail(buffer, static_cast<std::size_t>(byte_count));
    if (gathered_ != nullptr) {
        hand_on_gathered();
        return;
    }
    std::FILE* closing = file;
    file = nullptr;
    if (std::fclose(closing) != 0) fail_system("Unable to write fax file %s\n", "write");

    file = std::fopen(path_.c_str(), "rb+");
    if (file == nullptr) fail_system("Unable to update fax file %s\n", "reopen");
    uint8_t bytes[fax_header_size];
    encode_fax_header(header, bytes);
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    closing = file;
    file = nullptr;
    if ((std::fclose(closing) != 0) | !written) fail_system("Unable to update fax file %s\n", "update the header of");

    console_.print("Total %d page(s).\n", header.page_count);
}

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
        if (std::fwrite(copy.get(), 1, got, file) != got) fail_system("Unable to write fax file %s\n", "write");
    if (std::ferror(gathered_)) fail_system("Unable to write fax file %s\n", "read back what was gathered for");
    std::fclose(gathered_);
    gathered_ = nullptr;
    std::FILE* closing = file;
    file = nullptr;
    if (std::fclose(closing) != 0) fail_system("Unable to write fax file %s\n", "write");

    console_.print("Total %d page(s).\n", header.page_count);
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
    if (file == nullptr) return;
    std::fclose(file);
    file = nullptr;
}

void FaxWriter::remove_fax_file() const
{
    // Through a symbolic link the file written is the link's target: that goes, the link
    // stays.
    if (!created_regular_file_) return;
    char resolved[PATH_MAX];
    if (realpath(path_.c_str(), resolved) == nullptr) return;
    struct stat info;
    if (lstat(resolved, &info) == 0 && S_ISREG(info.st_mode) && is_created_file(info)) unlink(resolved);
}

}  // namespace telk
