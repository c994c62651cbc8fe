#pragma once
// A user's file is replaced only by a complete new one: the new file is written beside it
// under a temporary name and renamed over it once it is whole, so that a failure leaves
// the old file as it was. Every writer of a user's file (the font tools, telkview) makes
// its new file here.

#include <sys/types.h>

#include <string>

namespace telk {

// The file that writing `path` replaces: the one a symbolic link leads to, so that the
// link stays a link, or `path` itself. A link that leads nowhere yet (its file not made)
// gives the name it leads to, taken from the link's own directory, so that the file is
// made there and the link keeps leading to it.
std::string replaced_file(const std::string& path);

// A new file beside the file it is to replace.
struct Replacement {
    int fd = -1;                   // its descriptor (close-on-exec); -1 on failure, errno set
    std::string temporary;         // its name, "<target>.XXXXXX"; empty on failure
    bool write_protected = false;  // it failed because the file to replace is protected
    bool system_directory = false; // it failed because `target` is under /dev, /proc or /sys
};

// True when `target` would lie in /dev, /proc or /sys (or below), once the links of its
// directory are followed: the names there are devices and the kernel's own, and none is
// replaced by a new file (/dev/shm, where programs keep files, aside). With standard
// output closed, /dev/stdout leads there (/proc/self/fd/1).
bool in_system_directory(const std::string& target);
// What the writers say when they refuse such a name.
inline constexpr const char* system_directory_refusal =
    "lies under /dev, /proc or /sys, where no file is made or replaced (is the descriptor it names closed?)";

// The process's file mode creation mask, read without changing it (022 when it cannot
// be read).
mode_t process_umask();

// Creates the new file beside `target`. It gets the owner (where allowed) and the
// permissions of the regular file it is to replace, or those a new file would get. A
// regular file that is write-protected is not replaced: a rename would pass over the
// protection that writing it honours; nor is anything in a system directory (see
// in_system_directory; errno is then EPERM).
Replacement create_replacement(const std::string& target);

}  // namespace telk
