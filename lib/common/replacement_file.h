#pragma once
// A user's file is replaced only by a complete new one: the new file is written beside it
// under a temporary name and renamed over it once it is whole, so that a failure leaves
// the old file as it was. Every writer of a user's file (the font tools, telkview) makes
// its new file here.

#include <sys/types.h>

#include <string>

namespace telk {

// The file that writing `path` replaces: the one a symbolic link leads to, so that the
// link stays a link, or `path` itself.
std::string replaced_file(const std::string& path);

// A new file beside the file it is to replace.
struct Replacement {
    int fd = -1;                   // its descriptor (close-on-exec); -1 on failure, errno set
    std::string temporary;         // its name, "<target>.XXXXXX"; empty on failure
    bool write_protected = false;  // it failed because the file to replace is protected
};

// The process's file mode creation mask, read without changing it (022 when it cannot
// be read).
mode_t process_umask();

// Creates the new file beside `target`. It gets the owner (where allowed) and the
// permissions of the regular file it is to replace, or those a new file would get. A
// regular file that is write-protected is not replaced: a rename would pass over the
// protection that writing it honours.
Replacement create_replacement(const std::string& target);

}  // namespace telk
