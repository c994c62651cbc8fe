#pragma once
// Shared by the end-to-end tests: temporary directories, files, and running the built
// programs with their standard output and standard error captured.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Nodes of a test's own for the tests that write to a device, in its temporary directory:
// whatever a faulty program does to the output it is given (truncate it, rename a new
// file over it, delete it), it then harms that directory only, never the machine's /dev.
//
// full_device and null_device make a character device that acts as /dev/full (every
// write fails with "No space left on device") or as /dev/null, named "full" or "null" in
// `dir`, and return its path; or "" when this process may not make device nodes (only
// root may) or the file system will not open them. The test then skips, saying
// no_device_nodes.
std::string full_device(const TempDir& dir);
std::string null_device(const TempDir& dir);
inline constexpr const char* no_device_nodes =
    "a device node of the test's own cannot be made here (mknod needs root and a file system that opens devices)";
// True when `path` itself (not followed) is still a character device.
bool is_character_device(const std::string& path);
// A symbolic link "stdout" in `dir` to /proc/self/fd/1, the standard output of whichever
// process opens it, as /dev/stdout is; its path.
std::string stdout_link(const TempDir& dir);
// True when `path` is still such a link.
bool is_stdout_link(const std::string& path);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
void write_file(const std::string& path, const std::string& text);
bool file_exists_at(const std::string& path);

struct RunResult {
    int status;            // exit status, or 128 + signal
    std::string out;       // everything written to standard output
    std::string err = {};  // everything written to standard error
};

// Runs `program` with `args` in directory `dir`, its standard output and standard error
// captured apart. `env` sets (or, with a null value, unsets) environment variables for
// the run; "PELDA" is unset unless given.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::pair<std::string, const char*>>& env = {});

// Paths of the built programs.
std::string telk2_path();
std::string telk_path();
std::string pdtelkfnt_path();
std::string telkfont_path();
std::string telkview_path();
// Runs a program and writes its own peak resident memory (KB) into a file: tests/peak_memory.cpp.
std::string peak_memory_path();

// Runs telk2 / telk in `dir` with `args`.
RunResult telk2(const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, const char*>>& env = {});
RunResult telk_dos(const std::string& dir, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, const char*>>& env = {});

// The banner and credits lines that every converter run prints first.
std::string banner();
// The usage text the converters print when the command line names too few files.
std::string usage_text();

// Runs a shell command; returns its exit status, its output and errors in `output`.
int shell(const std::string& command, std::string& output);

// A bitmap as a raw PBM holds it.
struct Pbm {
    int width = 0;
    int height = 0;
    Bytes rows;  // packed rows, 1 black
};

// Reads a raw PBM (P4), comment lines in its header included (Ghostscript writes one).
// Throws std::runtime_error when it is not one or is short.
Pbm read_pbm(const Bytes& file);
