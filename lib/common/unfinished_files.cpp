#include "common/unfinished_files.h"

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace telk {

namespace {

constexpr int handled_signals[3] = {SIGINT, SIGTERM, SIGHUP};

// The one piece of state at namespace scope in the library: a signal handler receives
// nothing but the signal's number, so it finds the files to remove here. A lock-free
// atomic pointer may be read in a handler.
std::atomic<const UnfinishedFiles*> in_charge{nullptr};
static_assert(std::atomic<const UnfinishedFiles*>::is_always_lock_free);

extern "C" void remove_unfinished_and_end(int signal_number)
{
    if (const UnfinishedFiles* files = in_charge.load()) files->remove_all();
    // SA_RESETHAND gave the signal its default action back, and it is blocked while the
    // handler runs: raised again, it ends the process as soon as the handler returns.
    raise(signal_number);
}

}  // namespace

UnfinishedFiles::UnfinishedFiles()
{
    in_charge.store(this);
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = remove_unfinished_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : handled_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        if (sigaction(handled_signals[i], nullptr, &before_[i]) != 0) continue;
        if (before_[i].sa_handler == SIG_IGN) continue;
        installed_[i] = sigaction(handled_signals[i], &action, nullptr) == 0;
    }
}

UnfinishedFiles::~UnfinishedFiles()
{
    for (int i = 0; i < 3; ++i)
        if (installed_[i]) sigaction(handled_signals[i], &before_[i], nullptr);
    in_charge.store(nullptr);
}

int UnfinishedFiles::hold(const char* path, dev_t device, ino_t inode)
{
    const std::size_t length = std::strlen(path);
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
        if (lstat(entry.path, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == entry.device &&
            info.st_ino == entry.inode)
            unlink(entry.path);
    }
}

}  // namespace telk
