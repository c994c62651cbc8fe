#pragma once
// Where telkview writes: the rules for a user's files, in one place for every writer.
//
// - A regular file, or a name not yet taken, is written as a new temporary file beside it
//   and renamed over it by commit(): until then the old file stays whole, and an output
//   given up before commit() leaves nothing behind. Through a symbolic link the file
//   replaced is the one the link leads to, so the link stays a link. The new file gets the
//   permissions (and, where allowed, the owner) of the file it replaces, or those a new
//   file would get; a write-protected file is not replaced.
// - "-" is standard output; a FIFO, a character device or any other file that is not
//   regular is written straight through: opened without truncating, never deleted.
// - An output that is the input (the same device and inode, under any name) is refused
//   before it is opened.
//
// Usage: construct, write through descriptor() or stream(), then commit(); a failure
// throws OutputError with the name and the reason, and destroying the OutputFile without
// commit() removes what it created and nothing else.

#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>

#include "common/unfinished_files.h"

namespace telk {

// A file as the system knows it, whatever its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of an open descriptor; none when fstat fails.
std::optional<FileIdentity> identity_of(int fd);

// Throws OutputError when `path` ("-": standard output) is the file `input`.
void refuse_input_as_output(const std::string& path, const std::optional<FileIdentity>& input);

// A file of our own that no name leads to, for data to be read back or copied on (in
// $TMPDIR, else /tmp); gone when its descriptor is closed. -1 with errno set on failure.
int anonymous_temporary_file();

class OutputFile {
public:
    // How the writer writes. A seekable writer (libtiff goes back to fill in offsets)
    // writing to standard output or another file that is not regular writes into an
    // anonymous temporary file, which commit() copies through.
    enum class Access { sequential, seekable };

    // Opens the output `path` ("-": standard output). Throws OutputError when it is the
    // input or cannot be opened.
    // A temporary beside the output is held in `unfinished` (when given) until it is put in
    // place or removed, so that a signal ending the process takes it along.
    OutputFile(const std::string& path, const std::optional<FileIdentity>& input, Access access = Access::sequential,
               UnfinishedFiles* unfinished = nullptr);
    // Without commit(): removes the temporary file; an output written straight through is
    // left as it stands.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The name as given, for messages.
    const std::string& path() const { return path_; }
    // The descriptor to write to; it stays ours (a writer that closes what it is given
    // takes a dup()).
    int descriptor() const { return fd_; }
    // A stdio stream over descriptor(), made on first use; commit() flushes it.
    std::FILE* stream();
    // Finishes the output: flushes, copies a seekable writer's data through, puts a new
    // regular file in place of the old one. Throws OutputError when any of it fails.
    void commit();

    // Throws OutputError "<path>: <what>: <reason of errno_value>".
    [[noreturn]] void fail(const std::string& what, int errno_value) const;

private:
    void open_replacement(const std::string& target);
    void copy_through();
    void close_descriptor();

    std::string path_;
    std::string target_;     // the regular file to replace; empty when straight through
    std::string temporary_;  // our new file beside target_, until renamed
    int fd_ = -1;            // where the writer writes
    int through_fd_ = -1;    // the output itself, when fd_ is a temporary to copy through
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
    UnfinishedFiles* unfinished_ = nullptr;
    int held_slot_ = -1;  // the temporary's slot in unfinished_
};

}  // namespace telk
