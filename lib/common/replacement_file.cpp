#include "common/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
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

mode_t process_umask()
{
    // umask() can only be read by setting it, and the mask belongs to the whole process:
    // another thread creating a file in between would create it with mode 0666. The
    // kernel tells it in /proc instead (since Linux 4.7).
    std::FILE* status = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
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
        (void)fchmod(made.fd, 0666 & ~process_umask());
    }
    return made;
}

}  // namespace telk
