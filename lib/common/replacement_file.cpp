#include "common/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telk {

namespace {

// The directory part of `path`: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string replaced_file(const std::string& path)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    // A link to what has no name of its own (/dev/stdout on a pipe) is written through.
    struct stat target {};
    if (stat(path.c_str(), &target) == 0) return path;
    // A link whose file is not there (yet): followed link by link, each relative one from
    // the directory of the link that holds it, to the first name that is no link.
    std::string name = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return name;
        char target[PATH_MAX];
        const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
        if (length <= 0) return name;
        target[length] = '\0';
        name = target[0] == '/' ? std::string(target) : directory_of(name) + "/" + target;
    }
    return name;  // a loop of links: creating the file fails with the kernel's word for it
}

bool in_system_directory(const std::string& target)
{
    char resolved[PATH_MAX];
    if (realpath(directory_of(target).c_str(), resolved) == nullptr) {
        // A directory that cannot be resolved cannot take a new file either, but a name
        // that plainly says where it is is refused by name.
        std::snprintf(resolved, sizeof resolved, "%s", directory_of(target).c_str());
    }
    const std::string dir = resolved;
    auto under = [&](const char* top) {
        const std::string root = top;
        return dir == root || dir.starts_with(root + "/");
    };
    if (under("/dev/shm")) return false;
    return under("/dev") || under("/proc") || under("/sys");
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
    if (in_system_directory(target)) {
        made.system_directory = true;
        errno = EPERM;
        return made;
    }
    // A link that replaced_file could not follow to its end (a loop) is left a link.
    struct stat link {};
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        errno = ELOOP;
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
