#pragma once
// telk2, telk and telkview: SIGINT, SIGTERM and SIGHUP remove the files the run has made
// and not finished (telk::UnfinishedFiles) and then end the process with the signal, as it
// would have ended without us. A signal the process was started to ignore (nohup) stays
// ignored.

#include <atomic>
#include <csignal>

#include "common/unfinished_files.h"

namespace signal_cleanup {

// A handler receives nothing but the signal's number: it finds the files here. A
// lock-free atomic pointer may be read in a handler.
inline std::atomic<const telk::UnfinishedFiles*> in_charge{nullptr};
static_assert(std::atomic<const telk::UnfinishedFiles*>::is_always_lock_free);

inline constexpr int handled[3] = {SIGINT, SIGTERM, SIGHUP};

extern "C" inline void remove_unfinished_and_end(int signal_number)
{
    if (const telk::UnfinishedFiles* files = in_charge.load()) files->remove_all();
    // SA_RESETHAND gave the signal its default action back, and it is blocked while the
    // handler runs: raised again, it ends the process as soon as the handler returns.
    raise(signal_number);
}

// Puts `files` in charge of the three signals for the object's lifetime.
class Guard {
public:
    explicit Guard(const telk::UnfinishedFiles& files)
    {
        in_charge.store(&files);
        for (int i = 0; i < 3; ++i) {
            struct sigaction action {};
            action.sa_handler = remove_unfinished_and_end;
            sigemptyset(&action.sa_mask);
            for (int other : handled) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESETHAND | SA_RESTART;
            if (sigaction(handled[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
            installed_[i] = sigaction(handled[i], &action, nullptr) == 0;
        }
    }
    ~Guard()
    {
        for (int i = 0; i < 3; ++i)
            if (installed_[i]) sigaction(handled[i], &before_[i], nullptr);
        in_charge.store(nullptr);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    struct sigaction before_[3]{};
    bool installed_[3]{};
};

}  // namespace signal_cleanup
