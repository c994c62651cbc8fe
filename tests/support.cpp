/*
 * Puts tests in scratch directories and runs programs from them, handing back what they wrote and
 * how they ended. run_program is the core: telk2 and telk_dos just supply a program path, and it
 * forks, redirects, collects both streams and then reaps the child. shell takes another route,
 * through the system shell and an output file in a TempDir of its own. Setup that fails is thrown
 * as std::runtime_error, but a device node that cannot be made comes back as an empty path, and a
 * started program's failure is reported in its status.
 */
#include "support.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "telk-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string's own buffer, so the pattern holds the
    // real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads do not report failure by throwing, which from a destructor would
    // end the whole test run.
    std::error_code ignored;
    // Tests may take permissions away; give them back so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// A character device `major`,`minor` named `name` in `dir`, tried once for writing.
std::string device_node(const TempDir& dir, const std::string& name, unsigned major_number, unsigned minor_number)
{
    const std::string path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) != 0) return "";
    // On a file system mounted "nodev" the node is made but cannot be opened.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        // Without this the unusable node would stay behind in the test's directory.
        unlink(path.c_str());
        return "";
    }
    close(fd);
    return path;
}

}  // namespace

std::string full_device(const TempDir& dir)
{
    return device_node(dir, "full", 1, 7);
}

std::string null_device(const TempDir& dir)
{
    return device_node(dir, "null", 1, 3);
}

bool is_character_device(const std::string& path)
{
    // lstat looks at the path itself, so a link that leads to a device does not count as one.
    struct stat node {};
    return lstat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode);
}

std::string stdout_link(const TempDir& dir)
{
    const std::string path = dir / "stdout";
    if (symlink("/proc/self/fd/1", path.c_str()) != 0) throw std::runtime_error("cannot make the link " + path);
    return path;
}

bool is_stdout_link(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return !error && target == "/proc/self/fd/1";
}

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take every byte as it is; formatted extraction would skip white
    // space.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::string& text)
{
    write_file(path, Bytes(text.begin(), text.end()));
}

bool file_exists_at(const std::string& path)
{
    std::error_code ignored;
    // The link itself is examined, so a dangling link exists here. A path whose status cannot be
    // read counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::pair<std::string, const char*>>& env)
{
    int pipe_ends[2];
    int error_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    if (pipe(error_ends) != 0) throw std::runtime_error("pipe failed");
    // Text still buffered here is written out before the fork, so the child does not inherit a
    // copy of it.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(error_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        close(error_ends[0]);
        close(error_ends[1]);
        // From here a failure can reach the caller just as an exit status: 126 for the directory,
        // 127 when execv fails. A relative program path is resolved after this change of
        // directory.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Cleared before the loop, so that an entry for it in `env` still takes effect.
        unsetenv("PELDA");
        for (const auto& [name, value] : env) {
            if (value != nullptr) setenv(name.c_str(), value, 1);
            else unsetenv(name.c_str());
        }
        // The pointers refer to the strings of `program` and `args`, which stay alive until execv;
        // the list must end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must give up its write ends: while one is open, read never reports end of file
    // and the loop below would not finish.
    close(pipe_ends[1]);
    close(error_ends[1]);
    RunResult result{0, {}, {}};
    // Both streams at once, so that neither pipe fills up while the other is read.
    pollfd streams[2] = {{pipe_ends[0], POLLIN, 0}, {error_ends[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed, empty pipe may report POLLHUP
            // alone, and the read returning 0 is what ends the stream.
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                // poll passes over negative descriptors, so the finished stream keeps its slot and
                // its index into `into`.
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    // Reaped after both pipes are drained; waiting first could hang on a child blocked by a full
    // pipe.
    waitpid(child, &status, 0);
    // Exit status 3 gives 3; death by signal 11 gives 128 + 11 = 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string telk2_path() { return TELK2_PATH; }
std::string telk_path() { return TELK_PATH; }
std::string pdtelkfnt_path() { return PDTELKFNT_PATH; }
std::string telkfont_path() { return TELKFONT_PATH; }
std::string telkview_path() { return TELKVIEW_PATH; }
std::string peak_memory_path() { return PEAK_MEMORY_PATH; }

RunResult telk2(const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, const char*>>& env)
{
    return run_program(telk2_path(), args, dir, env);
}

RunResult telk_dos(const std::string& dir, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, const char*>>& env)
{
    return run_program(telk_path(), args, dir, env);
}

std::string banner()
{
    return "TELK 1.63                           PELDA PCX/ASCII to FAX converter utility.\n"
           "Linux edition: ZyXEL fax files from text and PCX, made to be scripted.\n\n";
}

std::string usage_text()
{
    return "Syntax   : TELK <infile1> ... <infilen> <outfile> [<switches> ....]\n"
           "Switches : /SP   = shortpage         /PL:66 = nolines on a page\n"
           "           /LM:8 = leftmargin        /PI:11 = pagelength in inches\n"
           "           /HR   = highresolution    /MR    = mrcoding\n"
           "           /Q    = quiet mode        /SEC   = stop on error\n"
           "           /SX:2 = scalex factor     /SY:2  = scaley factor\n"
           "           /SC:2 = scale factor      /F1    = fontno\n"
           "           /FN:0,courier.fnt  = fontnr & font filename\n"
           "\nDefault switches can be set in the file TELK.CNF\n";
}

int shell(const std::string& command, std::string& output)
{
    TempDir dir;
    // The parentheses make the redirection cover a whole list: with `a; b`, output of both lands
    // in the file. 2>&1 comes last so that errors follow standard output there.
    const std::string full = "(" + command + ") > " + (dir / "out") + " 2>&1";
    const int status = std::system(full.c_str());
    const Bytes bytes = read_file(dir / "out");
    output.assign(bytes.begin(), bytes.end());
    // -1 stands for a shell that did not exit normally. The output has been copied by now, before
    // `dir` is removed on return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Pbm read_pbm(const Bytes& file)
{
    std::size_t at = 0;
    auto token = [&]() {
        // Loops because a comment may be followed by more white space and further comments.
        for (;;) {
            while (at < file.size() && std::isspace(file[at])) ++at;
            if (at < file.size() && file[at] == '#') {
                while (at < file.size() && file[at] != '\n') ++at;
                continue;
            }
            break;
        }
        // Stays empty at the end of the data. Otherwise `at` stops on the white space after the
        // token, which the step past the height relies on.
        std::string text;
        while (at < file.size() && !std::isspace(file[at])) text += static_cast<char>(file[at++]);
        return text;
    };
    if (token() != "P4") throw std::runtime_error("not a raw PBM");
    Pbm pbm;
    pbm.width = std::stoi(token());
    pbm.height = std::stoi(token());
    // Exactly one byte is passed over, since the first pixel bytes may themselves have white space
    // values.
    ++at;  // the one white space after the height
    // Each row is padded to whole bytes: width 10 takes (10 + 7) / 8 = 2 bytes, so 3 rows take 6.
    const std::size_t size = static_cast<std::size_t>((pbm.width + 7) / 8) * static_cast<std::size_t>(pbm.height);
    // Bytes beyond the bitmap are accepted and ignored. A header with nothing after the height
    // leaves `at` past the end and is caught here too.
    if (pbm.width < 0 || pbm.height < 0 || file.size() < at + size) throw std::runtime_error("short PBM");
    pbm.rows.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
    return pbm;
}
