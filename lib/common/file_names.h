#pragma once
// The file-name layer. Documents and configuration written for the original platform
// name files without regard to case and separate directories with '\'. Here a file to
// be read is looked up under its name as given first, and only when that finds nothing
// again with '\' read as '/' and every path component matched ignoring case. Files are
// always created under the name as given.
//
// Relative names are taken from a base directory that the run is given (the current
// directory by default), so that runs in different directories can go on side by side
// in one process.

#include <climits>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace telk {

// Size of every buffer that holds a file name or a path, terminating zero included:
// any path the system accepts fits.
inline constexpr std::size_t name_capacity = PATH_MAX;

// Copies `name` into `buffer` (name_capacity bytes). False, leaving `buffer` alone,
// when the name is too long for any path of this system.
bool copy_name(char* buffer, const char* name);

// An open stdio stream that is closed when it goes, also when an error unwinds the run.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

class Files {
public:
    // `base` is the directory relative names are resolved against; "" is the current one.
    explicit Files(std::string base = {}) : base_(std::move(base)) {}

    const std::string& base() const { return base_; }

    // The path under which the system finds `name` as given: the name itself when it is
    // absolute or the base is the current directory, else the name under the base.
    std::string path_of(const char* name) const;

    // Finds the file that reading `name` should open and returns its path in `found`.
    // Where several entries of a directory match a component ignoring case, the first in
    // byte order of their names is taken. False when nothing matches, with errno telling
    // why the name as given was not found (ENOENT, EACCES, ENAMETOOLONG, ...).
    bool find_file(const char* name, std::string& found) const;

    // Opens the file that find_file finds, with the stdio `mode` (a reading mode).
    // A directory is never opened. Null when there is no such file or it cannot be opened,
    // with errno telling why (EISDIR for a directory).
    std::FILE* open_for_reading(const char* name, const char* mode) const;

    // True when find_file finds a file for `name`.
    bool file_exists(const char* name) const;

    // stat() of the file that find_file finds for `name`; false when there is none.
    bool stat_file(const char* name, struct stat& info) const;

private:
    bool find_ignoring_case(const char* name, std::string& found) const;

    std::string base_;
};

// Reads the next line of a text file as the text mode of the system the files were
// written on gives it, so that a file reads the same whatever its line ends: at most
// size - 1 characters, ending after a line feed; a carriage return before a line feed is
// dropped, and a Ctrl-Z ends the file. False at the end of the file. `length` (if given)
// receives the number of characters read, which a 0 byte among them hides from strlen.
bool read_text_line(std::FILE* file, char* line, int size, int* length = nullptr);

}  // namespace telk
