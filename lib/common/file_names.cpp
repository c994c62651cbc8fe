#include "common/file_names.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

namespace telk {

bool copy_name(char* buffer, const char* name)
{
    std::size_t length = std::strlen(name);
    if (length >= name_capacity) return false;
    std::memcpy(buffer, name, length + 1);
    return true;
}

namespace {

// Writes into `match` the entry of `directory` equal to `component` ignoring case,
// the first in byte order when several are.
bool match_component(const std::string& directory, const char* component, std::string& match)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component) != 0) continue;
        if (!found || std::strcmp(entry->d_name, match.c_str()) < 0) {
            match = entry->d_name;
            found = true;
        }
    }
    closedir(dir);
    return found;
}

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

std::string Files::path_of(const char* name) const
{
    if (base_.empty() || name[0] == '/') return name;
    return base_ + "/" + name;
}

bool Files::find_ignoring_case(const char* name, std::string& found) const
{
    std::string wanted = name;
    for (char& c : wanted)
        if (c == '\\') c = '/';

    // The walk starts at the root, at the base directory, or at the current directory;
    // only the components of the name itself are matched ignoring case.
    const bool absolute = wanted[0] == '/';
    found = absolute ? "/" : (base_.empty() ? "" : base_ + "/");
    const std::size_t start = found.size();
    std::size_t at = 0;
    while (at < wanted.size()) {
        while (at < wanted.size() && wanted[at] == '/') ++at;
        if (at == wanted.size()) break;
        std::size_t end = wanted.find('/', at);
        const bool last = end == std::string::npos;
        if (last) end = wanted.size();
        const std::string component = wanted.substr(at, end - at);

        std::string part = component;
        if (component != "." && component != "..") {
            const std::string directory = found.empty() ? "." : found;
            if (!match_component(directory, component.c_str(), part)) return false;
        }
        found += part;
        if (last) break;
        found += '/';
        at = end + 1;
    }
    if (found.size() >= name_capacity) return false;
    return found.size() > start && exists(found);
}

bool Files::find_file(const char* name, std::string& found) const
{
    if (name[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    const std::string given = path_of(name);
    int reason = ENAMETOOLONG;
    if (given.size() < name_capacity) {
        if (exists(given)) {
            found = given;
            return true;
        }
        reason = errno;
    }
    if (find_ignoring_case(name, found)) return true;
    // The search ignoring case says nothing useful of its own: the name as given tells.
    errno = reason;
    return false;
}

std::FILE* Files::open_for_reading(const char* name, const char* mode) const
{
    std::string path;
    if (!find_file(name, path)) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return nullptr;
    struct stat info;
    const bool known = fstat(fileno(file), &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        const int reason = known ? EISDIR : errno;
        std::fclose(file);
        errno = reason;
        return nullptr;
    }
    return file;
}

bool Files::file_exists(const char* name) const
{
    std::string path;
    return find_file(name, path);
}

bool Files::stat_file(const char* name, struct stat& info) const
{
    std::string path;
    return find_file(name, path) && stat(path.c_str(), &info) == 0;
}

bool read_text_line(std::FILE* file, char* line, int size, int* length_read)
{
    constexpr int ctrl_z = 0x1A;
    int length = 0;
    // A text file is read a character at a time; no other thread ever shares a run's
    // files, so the stream's lock is not taken for each.
    while (length < size - 1) {
        int c = getc_unlocked(file);
        if (c == EOF) break;
        if (c == ctrl_z) {
            // Kept for the next read, which then finds the end at once.
            std::ungetc(c, file);
            break;
        }
        if (c == '\r') {
            const int next = getc_unlocked(file);
            if (next == '\n') c = next;
            else if (next != EOF) std::ungetc(next, file);
        }
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    if (length_read != nullptr) *length_read = length;
    return length > 0;
}

}  // namespace telk
