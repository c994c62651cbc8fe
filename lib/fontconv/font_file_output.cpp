/*
 * Carries one output from open() through any number of write() calls to commit(), which puts it in
 * place. The steps share fd_ and temporary_: an empty temporary_ with an open descriptor means a
 * stream written directly, otherwise the bytes go to a file that still has to be renamed. commit()
 * does not look back at earlier writes, so it may be called only when all of them returned true.
 * Without it, discard() drops the unfinished file, from the destructor or the next open().
 */
#include "fontconv/font_file_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/font_header.h"
#include "common/replacement_file.h"

namespace telk {

FontFileOutput::~FontFileOutput()
{
    discard();
}

// Can be called in any state: the members are reset, so a second call, or one after a successful
// commit(), does nothing.
void FontFileOutput::discard()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

// Returns false so that callers can fail in one statement. A later success does not clear the
// text, so error() has meaning only after a false result.
bool FontFileOutput::fail(const std::string& what)
{
    error_ = what;
    return false;
}

bool FontFileOutput::open(const std::string& name, const std::vector<std::string>& inputs)
{
    discard();
    replacing_ = false;
    target_ = replaced_file(name);

    struct stat existing;
    if (stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fail(name + " is a directory");
        for (const std::string& input : inputs) {
            struct stat info;
            // Device and inode together identify a file, so a hard link or another path to an
            // input is caught too. An input that cannot be examined is passed over.
            if (stat(input.c_str(), &info) == 0 && info.st_dev == existing.st_dev && info.st_ino == existing.st_ino)
                return fail(name + " is the input " + input + "; refused, nothing written");
        }
        if (!S_ISREG(existing.st_mode)) {
            // A FIFO, a terminal or /dev/null: written as it is.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) return fail("cannot open " + name + ": " + std::strerror(errno));
            return true;
        }
        replacing_ = true;
        if (existing.st_size > 0) {
            char magic[font_magic_size] = {};
            const int fd = ::open(target_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
            // A file that cannot be opened, or is shorter than the magic, counts as foreign and is
            // refused.
            const bool ours = fd >= 0 && read(fd, magic, sizeof magic) == font_magic_size &&
                              std::memcmp(magic, font_magic, font_magic_size) == 0;
            if (fd >= 0) close(fd);
            if (!ours) return fail(name + " exists and is not a font file (it does not begin with \"TELKFNT\"); left as it was");
        }
    }

    Replacement made = create_replacement(target_);
    if (made.write_protected) return fail("cannot replace " + name + ": " + std::strerror(errno));
    if (made.system_directory) return fail(name + ": " + system_directory_refusal);
    if (made.fd < 0) return fail("cannot create " + name + ": " + std::strerror(errno));
    fd_ = made.fd;
    temporary_ = made.temporary;
    return true;
}

bool FontFileOutput::write(const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(fd_, at, size);
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in as the reason. A partial write is no
        // failure: the loop goes on with the rest.
        if (done <= 0) return fail(std::string("cannot write ") + target_ + ": " + std::strerror(done < 0 ? errno : EIO));
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool FontFileOutput::commit()
{
    if (temporary_.empty()) {
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        return closed || fail(std::string("cannot write ") + target_ + ": " + std::strerror(errno));
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    const bool synced = fsync(fd_) == 0;
    int reason_code = errno;
    const bool closed = close(fd_) == 0;
    // The first failure gives the reason: the error from close counts only when fsync succeeded.
    if (!closed && synced) reason_code = errno;
    if (!synced || !closed) {
        // The descriptor is already given up, so discard() must not close that number again.
        fd_ = -1;
        const std::string reason = std::strerror(reason_code);
        discard();
        return fail("cannot write " + target_ + ": " + reason);
    }
    fd_ = -1;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // Taken before discard(), whose unlink may change errno.
        const std::string reason = std::strerror(errno);
        discard();
        return fail("cannot replace " + target_ + ": " + reason);
    }
    // The temporary name no longer exists after the rename; forgetting it keeps a later discard()
    // from unlinking whatever might then bear it.
    temporary_.clear();
    return true;
}

}  // namespace telk
