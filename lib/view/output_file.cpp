/*
 * Gives the page writers one descriptor or stream to write to, whatever kind of output the path
 * names. A regular or new file is written under a temporary name and renamed over its target by
 * commit(); other outputs are written directly, or through an anonymous temporary file when the
 * writer needs to seek. commit() has to come after the last write: without it the destructor
 * removes the temporary file and leaves the target as it was. Failures are thrown as OutputError.
 */
#include "view/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/replacement_file.h"
#include "view/output_error.h"

namespace telk {

namespace {

bool same_file(const struct stat& info, const std::optional<FileIdentity>& input)
{
    // Device and inode are compared instead of names, so a hard link or symbolic link to the input
    // is recognised as well. Without a known identity nothing matches.
    return input && info.st_dev == input->device && info.st_ino == input->inode;
}

}  // namespace

std::optional<FileIdentity> identity_of(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

void refuse_input_as_output(const std::string& path, const std::optional<FileIdentity>& input)
{
    struct stat info {};
    // A path that stat cannot find is let through: a file that does not exist yet cannot be the
    // input.
    const bool found = path == "-" ? fstat(STDOUT_FILENO, &info) == 0 : stat(path.c_str(), &info) == 0;
    if (found && same_file(info, input))
        throw OutputError(path + ": is the fax file being read, so nothing is written over it");
}

int anonymous_temporary_file()
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
#ifdef O_TMPFILE
    const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Where O_TMPFILE is not supported: a named file, unlinked at once.
    std::string name = dir + "/telkview-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) return -1;
    unlink(name.c_str());
    return named;
}

OutputFile::OutputFile(const std::string& path, const std::optional<FileIdentity>& input, Access access,
                       UnfinishedFiles* unfinished)
    : path_(path), unfinished_(unfinished)
{
    refuse_input_as_output(path, input);
    int output = -1;
    if (path == "-") {
        // Works on a duplicate, numbered 3 or higher, so that closing it later leaves the
        // process's own standard output open.
        output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (output < 0) fail("standard output cannot be used", errno);
    } else {
        struct stat info {};
        // A failed stat is treated like a new file; if the path is truly unusable, creating the
        // replacement reports it.
        if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
            open_replacement(replaced_file(path));
            return;
        }
        if (S_ISDIR(info.st_mode)) fail("cannot be written", EISDIR);
        // A FIFO, a device, a socket: written as it is, never truncated.
        output = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (output < 0) fail("cannot be opened", errno);
    }
    if (access == Access::seekable) {
        // The writer gets the temporary file as fd_, while the real output waits in through_fd_
        // until commit() copies everything across.
        through_fd_ = output;
        fd_ = anonymous_temporary_file();
        if (fd_ < 0) fail("cannot make a temporary file to write it through", errno);
    } else {
        fd_ = output;
    }
}

void OutputFile::open_replacement(const std::string& target)
{
    Replacement made = create_replacement(target);
    if (made.write_protected) fail("cannot be replaced", errno);
    if (made.system_directory) throw OutputError(path_ + ": " + system_directory_refusal);
    if (made.fd < 0) fail("cannot be created", errno);
    target_ = target;
    temporary_ = made.temporary;
    fd_ = made.fd;
    struct stat info {};
    if (unfinished_ != nullptr && fstat(fd_, &info) == 0)
        held_slot_ = unfinished_->hold(temporary_.c_str(), info.st_dev, info.st_ino);
}

OutputFile::~OutputFile()
{
    close_descriptor();
    if (through_fd_ >= 0) close(through_fd_);
    // temporary_ is still set only if no rename took place, so a committed file is never removed
    // here.
    if (!temporary_.empty()) unlink(temporary_.c_str());
    if (unfinished_ != nullptr) unfinished_->forget(held_slot_);
}

void OutputFile::close_descriptor()
{
    if (stream_ != nullptr) {
        // Once fdopen has succeeded the stream owns fd_, and fclose closes both; a separate close
        // would hit a descriptor already closed.
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
}

std::FILE* OutputFile::stream()
{
    if (stream_ == nullptr) {
        stream_ = fdopen(fd_, "wb");
        if (stream_ == nullptr) fail("cannot be written", errno);
    }
    return stream_;
}

void OutputFile::fail(const std::string& what, int errno_value) const
{
    throw OutputError(path_ + ": " + what + ": " + std::strerror(errno_value));
}

void OutputFile::copy_through()
{
    if (lseek(fd_, 0, SEEK_SET) != 0) fail("cannot be written", errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(fd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot be written", errno);
        if (got == 0) return;
        // A pipe or device may accept part of a block: if 65536 bytes were read and 4096 taken,
        // the next write starts at offset 4096.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(through_fd_, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail("cannot be written", errno);
            done += put;
        }
    }
}

void OutputFile::commit()
{
    if (committed_) return;
    // Buffered bytes have to reach the descriptor first, since copy_through() and fsync work on
    // the descriptor and would miss them.
    if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_))) fail("cannot be written", errno);
    if (through_fd_ >= 0) {
        copy_through();
        const int through = through_fd_;
        // Cleared before closing, so that the destructor does not close the same descriptor again
        // if this close fails.
        through_fd_ = -1;
        if (close(through) != 0) fail("cannot be written", errno);
    }
    // The data are forced to disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (!temporary_.empty() && fsync(fd_) != 0) fail("cannot be written", errno);
    const bool closed = stream_ != nullptr ? std::fclose(stream_) == 0 : close(fd_) == 0;
    const int close_error = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!closed) fail("cannot be written", close_error);
    if (!temporary_.empty()) {
        // rename swaps the file in atomically, so a reader finds either the old content or the
        // whole new one. If it fails, temporary_ stays set and the destructor deletes the file.
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be replaced", errno);
        temporary_.clear();
        if (unfinished_ != nullptr) unfinished_->forget(held_slot_);
        held_slot_ = -1;
    }
    committed_ = true;
}

}  // namespace telk
