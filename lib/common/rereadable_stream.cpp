#include "common/rereadable_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace telk {

namespace {

// The wrapped stream's state. Every byte read from the descriptor while fewer than
// `capacity` have been read is kept in head, and reads never cross that mark, so the
// stdio buffer above can never take in bytes past it: while consumed <= capacity, every
// position up to consumed can be returned to.
struct Rereadable {
    std::FILE* file;
    int descriptor;
    std::size_t capacity;
    std::unique_ptr<uint8_t[]> head;
    uint64_t consumed = 0;  // bytes read from the descriptor
    uint64_t position = 0;  // where the reader stands: at most consumed
};

// Reads from the descriptor at the end of what was consumed, at most `size` bytes.
ssize_t read_more(Rereadable& r, char* into, std::size_t size)
{
    if (r.consumed < r.capacity && size > r.capacity - r.consumed) size = static_cast<std::size_t>(r.capacity - r.consumed);
    ssize_t got;
    do {
        got = read(r.descriptor, into, size);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return got;
    if (r.consumed < r.capacity) std::memcpy(r.head.get() + r.consumed, into, static_cast<std::size_t>(got));
    r.consumed += static_cast<uint64_t>(got);
    r.position = r.consumed;
    return got;
}

ssize_t read_stream(void* cookie, char* into, std::size_t size)
{
    Rereadable& r = *static_cast<Rereadable*>(cookie);
    if (size == 0) return 0;
    if (r.position < r.consumed) {
        // Only reachable after a seek back, which is allowed only while all is kept.
        const std::size_t kept = static_cast<std::size_t>(r.consumed - r.position);
        const std::size_t n = size < kept ? size : kept;
        std::memcpy(into, r.head.get() + r.position, n);
        r.position += n;
        return static_cast<ssize_t>(n);
    }
    return read_more(r, into, size);
}

int seek_stream(void* cookie, off64_t* offset, int whence)
{
    Rereadable& r = *static_cast<Rereadable*>(cookie);
    int64_t target;
    if (whence == SEEK_SET) {
        target = *offset;
    } else if (whence == SEEK_CUR) {
        target = static_cast<int64_t>(r.position) + *offset;
    } else {
        errno = ESPIPE;
        return -1;
    }
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    const auto to = static_cast<uint64_t>(target);
    if (to <= r.consumed) {
        if (to != r.position && r.consumed > r.capacity) {
            errno = ESPIPE;
            return -1;
        }
        r.position = to;
    } else {
        // Forward past what was read: read and drop; the input may end first, and then
        // there is no such position.
        r.position = r.consumed;
        char dropped[4096];
        while (r.consumed < to) {
            const uint64_t left = to - r.consumed;
            const ssize_t got = read_more(r, dropped, left < sizeof dropped ? static_cast<std::size_t>(left) : sizeof dropped);
            if (got < 0) return -1;
            if (got == 0) {
                errno = EINVAL;
                return -1;
            }
        }
    }
    *offset = static_cast<off64_t>(r.position);
    return 0;
}

int close_stream(void* cookie)
{
    std::unique_ptr<Rereadable> r(static_cast<Rereadable*>(cookie));
    return std::fclose(r->file);
}

}  // namespace

std::FILE* rereadable_stream(std::FILE* file, std::size_t remembered)
{
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return file;
    auto state = std::make_unique<Rereadable>();
    state->file = file;
    state->descriptor = fileno(file);
    state->capacity = remembered;
    state->head.reset(new uint8_t[remembered > 0 ? remembered : 1]);
    const cookie_io_functions_t functions{read_stream, nullptr, seek_stream, close_stream};
    std::FILE* wrapped = fopencookie(state.get(), "rb", functions);
    if (wrapped == nullptr) {
        const int reason = errno;
        std::fclose(file);
        errno = reason;
        return nullptr;
    }
    state.release();
    return wrapped;
}

}  // namespace telk
