/*
 * Turns a name as given into the path of an existing file and reads text lines from it. A name
 * that exists as spelled is taken unchanged; otherwise it is resolved one component at a time,
 * ignoring case and taking backslashes as separators. Opening, testing and stat calls go through
 * this one lookup, so they agree on which file a name means. Paths are held in buffers of
 * name_capacity bytes, and a longer one counts as not found.
 */
#include "file_names.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

// A name that does not fit with its final 0 is refused, and the buffer is then left as it was.
bool copy_name(char* buffer, const char* name)
{
    std::size_t length = std::strlen(name);
    if (length >= name_capacity) return false;
    std::memcpy(buffer, name, length + 1);
    return true;
}

namespace {

// Appends `part` (of `length` bytes) to the path in `path`; false when it would not fit.
bool append(char* path, std::size_t& used, const char* part, std::size_t length)
{
    if (used + length >= name_capacity) return false;
    std::memcpy(path + used, part, length);
    used += length;
    path[used] = '\0';
    return true;
}

// Writes into `match` the entry of `directory` equal to `component` ignoring case,
// the first in byte order when several are.
bool match_component(const char* directory, const char* component, char* match)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component) != 0) continue;
        if (!found || std::strcmp(entry->d_name, match) < 0) {
            std::strcpy(match, entry->d_name);  // d_name is at most NAME_MAX bytes
            found = true;
        }
    }
    closedir(dir);
    return found;
}

// For "sub\A.TXT" this scans ".", takes "Sub", then scans "Sub/" and takes "a.txt", giving
// "Sub/a.txt". Each choice is final: when a later component has no match, other spellings of an
// earlier directory are not tried. On failure `found` may hold part of a path.
bool find_ignoring_case(const char* name, char* found)
{
    char wanted[name_capacity];
    if (!copy_name(wanted, name)) return false;
    for (char* p = wanted; *p != '\0'; ++p)
        if (*p == '\\') *p = '/';

    std::size_t used = 0;
    found[0] = '\0';
    if (wanted[0] == '/' && !append(found, used, "/", 1)) return false;

    char* rest = wanted;
    while (*rest != '\0') {
        while (*rest == '/') ++rest;
        if (*rest == '\0') break;
        char* end = std::strchr(rest, '/');
        bool last = end == nullptr;
        if (!last) *end = '\0';

        char entry[NAME_MAX + 1];
        const char* part = rest;
        if (std::strcmp(rest, ".") != 0 && std::strcmp(rest, "..") != 0) {
            if (!match_component(used == 0 ? "." : found, rest, entry)) return false;
            part = entry;
        }
        if (!append(found, used, part, std::strlen(part))) return false;
        if (last) break;
        if (!append(found, used, "/", 1)) return false;
        rest = end + 1;
    }
    // "." and ".." were appended without a directory scan, so the finished path is checked once
    // more.
    return used > 0 && access(found, F_OK) == 0;
}

}  // namespace

bool find_file(const char* name, char* found)
{
    if (name[0] == '\0') return false;
    if (access(name, F_OK) == 0) return copy_name(found, name);
    return find_ignoring_case(name, found);
}

FILE* open_for_reading(const char* name, const char* mode)
{
    char path[name_capacity];
    if (!find_file(name, path)) return nullptr;
    FILE* file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
    struct stat info;
    // On Linux fopen can open a directory for reading, so directories are refused here.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool file_exists(const char* name)
{
    char path[name_capacity];
    return find_file(name, path);
}

bool stat_file(const char* name, struct stat& info)
{
    char path[name_capacity];
    return find_file(name, path) && stat(path, &info) == 0;
}

// CR LF becomes one newline, while a lone CR is kept as a character. A line longer than size - 1
// bytes comes out in pieces: with size 4, "abcdef\n" gives "abc", "def" and "\n".
bool read_text_line(FILE* file, char* line, int size)
{
    constexpr int ctrl_z = 0x1A;
    int length = 0;
    while (length < size - 1) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        if (c == ctrl_z) {
            // Kept for the next read, which then finds the end at once.
            std::ungetc(c, file);
            break;
        }
        if (c == '\r') {
            const int next = std::fgetc(file);
            if (next == '\n') c = next;
            else if (next != EOF) std::ungetc(next, file);
        }
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}
