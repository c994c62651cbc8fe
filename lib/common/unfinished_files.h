#pragma once
// Files that a run has made and not finished, for the programs to remove when SIGINT,
// SIGTERM or SIGHUP ends the process: a script must never find half a fax file or a
// temporary beside a user's file. The programs' handler (programs/signal_cleanup.h) calls
// remove_all() and then ends the process with the signal.
//
// A handler may use only what is in memory already and only calls that are safe there
// (lstat, unlink), so each file is held as a fixed buffer, with the identity it had when
// made: a file that has since been replaced under the same name is not ours and stays.

#include <csignal>
#include <limits.h>
#include <sys/types.h>

namespace telk {

class UnfinishedFiles {
public:
    UnfinishedFiles() = default;
    UnfinishedFiles(const UnfinishedFiles&) = delete;
    UnfinishedFiles& operator=(const UnfinishedFiles&) = delete;

    // The number of files held at once; more are not held (and not removed).
    static constexpr int capacity = 4;

    // Holds the regular file `path` (absolute or from the current directory, which the
    // run does not change), device `device`, inode `inode`, until forget(). Returns its
    // slot, or -1 when the name is too long or every slot is taken.
    int hold(const char* path, dev_t device, ino_t inode);
    // Lets go of slot `slot` (-1: nothing): the file is finished, or gone.
    void forget(int slot);

    // Removes every file held that is still the one made; safe in a signal handler.
    void remove_all() const;

private:
    struct Held {
        volatile sig_atomic_t in_use;
        dev_t device;
        ino_t inode;
        char path[PATH_MAX];
    };
    Held held_[capacity]{};
};

}  // namespace telk
