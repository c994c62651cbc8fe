#pragma once
// Files that a run has made and not finished, removed when SIGINT, SIGTERM or SIGHUP ends
// the process: a script must never find half a fax file or a temporary beside a user's
// file. The process then ends with the signal, as it would have without us.
//
// The handler may use only what is in memory already and only calls that are safe in a
// signal handler (lstat, unlink, sigaction, raise), so each file is held as a fixed
// buffer, with the identity it had when made: a file that has since been replaced under
// the same name is not ours and stays. One UnfinishedFiles is in charge at a time (the
// program's main owns it); a signal that the process ignored when it began (nohup) stays
// ignored.

#include <csignal>
#include <limits.h>
#include <sys/types.h>

namespace telk {

class UnfinishedFiles {
public:
    // Puts this object in charge of the three signals.
    UnfinishedFiles();
    // Gives the signals back their earlier handling.
    ~UnfinishedFiles();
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

    // What the handler does, callable for tests: removes every file held that is still
    // the one made.
    void remove_all() const;

private:
    struct Held {
        volatile sig_atomic_t in_use;
        dev_t device;
        ino_t inode;
        char path[PATH_MAX];
    };
    Held held_[capacity]{};
    struct sigaction before_[3]{};
    bool installed_[3]{};
};

}  // namespace telk
