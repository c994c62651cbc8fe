/*
 * Keeps a fixed table of slots that ordinary code fills and frees and a signal handler walks.
 * in_use alone decides whether an entry counts, so hold() sets it last and forget() clears nothing
 * else.
 */
#include "common/unfinished_files.h"

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace telk {

int UnfinishedFiles::hold(const char* path, dev_t device, ino_t inode)
{
    const std::size_t length = std::strlen(path);
    // The terminating null must fit too: PATH_MAX - 1 characters are held, PATH_MAX are refused.
    if (length >= sizeof held_[0].path) return -1;
    for (int slot = 0; slot < capacity; ++slot) {
        Held& entry = held_[slot];
        if (entry.in_use) continue;
        // Filled before it is marked in use: a handler that interrupts sees it whole or
        // not at all.
        entry.device = device;
        entry.inode = inode;
        std::memcpy(entry.path, path, length + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        entry.in_use = 1;
        return slot;
    }
    return -1;
}

void UnfinishedFiles::forget(int slot)
{
    if (slot >= 0 && slot < capacity) held_[slot].in_use = 0;
}

void UnfinishedFiles::remove_all() const
{
    for (const Held& entry : held_) {
        if (!entry.in_use) continue;
        struct stat info;
        // lstat does not follow links, so a symbolic link now under the name fails S_ISREG and
        // stays.
        if (lstat(entry.path, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == entry.device &&
            info.st_ino == entry.inode)
            unlink(entry.path);
    }
}

}  // namespace telk
