#include "common/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telk {

std::string replaced_file(const std::string& path)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

Replacement create_replacement(const std::string& target)
{
    Replacement made;
    struct stat existing {};
    const bool replacing = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacing && access(target.c_str(), W_OK) != 0) {
        made.write_protected = true;
        return made;
    }
    std::string temporary = target + ".XXXXXX";
    made.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (made.fd < 0) return made;
    made.temporary = temporary;
    if (replacing) {
        if (fchown(made.fd, existing.st_uid, existing.st_gid) != 0) {
            // Only a privileged user may give the file away; it stays ours.
        }
        (void)fchmod(made.fd, existing.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        (void)fchmod(made.fd, 0666 & ~mask);
    }
    return made;
}

}  // namespace telk
