// telkfax: the CUPS backend of the fax file printer. Each job's data, one fax file from
// the filter rastertotelkfax, becomes one file in the directory of the device URI
// "telkfax:/DIR": written under a temporary name there, checked to be a complete fax
// file, and only then given its name, so that whoever picks the files up never sees a
// partial or damaged one.
//
//   telkfax                                           lists the backend (device discovery)
//   telkfax JOB-ID USER TITLE COPIES OPTIONS [FILE]   run by the scheduler for a job
//
// Messages go to standard error with CUPS's prefixes ("ERROR: ", "INFO: "), which the
// scheduler puts in its log and the job's state. The exit status is CUPS's: 0 when the
// file was written, 1 (failed) otherwise, after removing what was written.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fax/fax_reader.h"
#include "telkfax_backend_names.h"

namespace {

// The exit statuses of <cups/backend.h> that this backend uses; its values are fixed by
// the backend interface, and libcups is not needed for anything else here.
constexpr int cups_backend_ok = 0;
constexpr int cups_backend_failed = 1;

// The temporary file while it exists, for the handler of SIGTERM, which the scheduler
// sends when the job is cancelled: the handler can only use what is already in memory.
char temporary_to_remove[4096];

extern "C" void remove_temporary_and_exit(int)
{
    if (temporary_to_remove[0] != '\0') unlink(temporary_to_remove);
    _exit(cups_backend_failed);
}

void block_sigterm(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

std::string errno_text() { return std::strerror(errno); }

// Hands the reader the job's data and writes every byte it reads to the temporary file,
// so that the data is checked and stored in one pass.
class CopyingSource : public telk::FaxByteSource {
public:
    CopyingSource(int in, int out) : in_(in), out_(out) {}

    bool read(std::uint8_t* into, std::size_t max, std::size_t& got) override
    {
        got = 0;
        ssize_t n;
        do {
            n = ::read(in_, into, max);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error_ = "cannot read the job's data: " + errno_text();
            return false;
        }
        if (!write_all(into, static_cast<std::size_t>(n))) return false;
        got = static_cast<std::size_t>(n);
        bytes_ += got;
        return true;
    }

    std::string error() const override { return error_; }
    bool write_failed() const { return write_failed_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    bool write_all(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(out_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = "cannot write the fax file: " + errno_text();
                write_failed_ = true;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int in_;
    int out_;
    std::string error_;
    bool write_failed_ = false;
    std::uint64_t bytes_ = 0;
};

// Keeps the first fault the reader finds, to say what is wrong with the job's data.
class FirstFault : public telk::FaxSink {
public:
    void fault(const telk::FaxFault& fault) override
    {
        if (first.empty()) first = telk::describe(fault);
    }
    std::string first;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return cups_backend_failed;
}

// Gives the finished temporary file its name without ever replacing a file: the name, or
// the name with a number added when one exists. RENAME_NOREPLACE, or where the file
// system lacks it a hard link and the temporary's removal, make the check and the
// renaming one step, so that two jobs cannot take the same name.
bool give_name(const std::string& directory, const std::string& temporary, const std::string& job_id,
               const std::string& phone, const std::string& title, std::string& name, std::string& error)
{
    constexpr int attempts = 1000;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        name = telkfax::fax_file_name(job_id, phone, title, attempt);
        const std::string path = directory + "/" + name;
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = "cannot rename " + temporary + " to " + path + ": " + errno_text();
            return false;
        }
        if (link(temporary.c_str(), path.c_str()) == 0) {
            unlink(temporary.c_str());
            return true;
        }
        if (errno == EEXIST) continue;
        error = "cannot link " + temporary + " to " + path + ": " + errno_text();
        return false;
    }
    error = "the names " + telkfax::fax_file_name(job_id, phone, title, 1) + " to " +
            telkfax::fax_file_name(job_id, phone, title, attempts) + " are all taken in " + directory;
    return false;
}

int run_job(int argc, char** argv)
{
    const char* uri = std::getenv("DEVICE_URI");
    if (uri == nullptr) uri = argv[0];
    const auto directory = telkfax::directory_from_uri(uri);
    if (!directory)
        return fail(std::string("the device URI \"") + uri + "\" names no directory: use telkfax:/DIR (an absolute path)");
    const std::string job_id = argv[1];
    if (!telkfax::valid_job_id(job_id)) return fail("the job id \"" + job_id + "\" is not a number");
    const std::string title = argv[3];

    std::string phone;
    if (const auto option = telkfax::option_value(argv[5], "phone")) {
        phone = telkfax::phone_digits(*option);
        if (phone.empty())
            std::fprintf(stderr, "WARNING: phone=%s is no phone number (%zu to %zu digits); the file name holds none\n",
                         option->c_str(), telkfax::min_phone_digits, telkfax::max_phone_digits);
    } else {
        phone = telkfax::phone_in_title(title);
    }

    int in = STDIN_FILENO;
    if (argc == 7) {
        in = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (in < 0) return fail(std::string("cannot open the job's data ") + argv[6] + ": " + errno_text());
    }

    // The temporary name begins with a dot and does not end in ".fax", so that scripts
    // taking "*.fax" from the directory pass it by.
    std::string temporary = *directory + "/.telkfax-" + job_id + "-XXXXXX";
    block_sigterm(true);
    const int out = mkostemp(temporary.data(), O_CLOEXEC);
    const int mkostemp_errno = errno;
    if (out >= 0 && temporary.size() < sizeof temporary_to_remove)
        std::memcpy(temporary_to_remove, temporary.c_str(), temporary.size() + 1);
    block_sigterm(false);
    if (out < 0) {
        errno = mkostemp_errno;
        return fail("cannot create a file in " + *directory + ": " + errno_text());
    }
    const auto discard = [&](const std::string& message) {
        close(out);
        unlink(temporary.c_str());
        return fail(message);
    };
    // Readable by the group (lp) that picks the files up; mkostemp gives 0600.
    if (fchmod(out, 0640) != 0) return discard("cannot set the mode of " + temporary + ": " + errno_text());

    CopyingSource source(in, out);
    FirstFault faults;
    telk::FaxReadOptions options;
    options.rows = false;  // every code is still decoded and every line's width checked
    const telk::FaxReadResult result = telk::read_fax(source, faults, options);

    // The reader stops early at some faults; what it left unread is no fax file's.
    std::uint64_t left_over = 0;
    if (result.status == telk::FaxReadStatus::clean) {
        std::uint8_t buffer[8192];
        std::size_t got = 0;
        while (source.read(buffer, sizeof buffer, got) && got > 0) left_over += got;
    }
    if (source.write_failed()) return discard(source.error());
    if (result.status == telk::FaxReadStatus::unreadable) {
        if (source.bytes() == 0) return discard("the job's data is empty: the filter wrote no fax file");
        return discard("the job's data: " + result.unreadable_reason);
    }
    if (result.status == telk::FaxReadStatus::faulty) {
        std::string more;
        if (result.faults == 2) more = " (and 1 more fault)";
        if (result.faults > 2) more = " (and " + std::to_string(result.faults - 1) + " more faults)";
        return discard("the job's data is not a complete fax file: " + faults.first + more);
    }
    if (left_over > 0) return discard("the job's data goes on " + std::to_string(left_over) + " bytes after the fax file");
    if (result.pages == 0) return discard("the job's fax file holds no page");

    // From here on the job is done: a cancel no longer takes back a file that is whole.
    block_sigterm(true);
    if (fsync(out) != 0) return discard("cannot write " + temporary + " to disk: " + errno_text());
    if (close(out) != 0) {
        unlink(temporary.c_str());
        return fail("cannot write " + temporary + ": " + errno_text());
    }
    std::string name;
    std::string error;
    if (!give_name(*directory, temporary, job_id, phone, title, name, error)) {
        unlink(temporary.c_str());
        return fail(error);
    }
    // The new name on disk too, so that a crash does not lose a file already reported.
    const int dir = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    std::fprintf(stderr, "INFO: %d page%s written to %s/%s\n", result.pages, result.pages == 1 ? "" : "s",
                 directory->c_str(), name.c_str());
    return cups_backend_ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        // Device discovery: the scheme, for any directory given in the URI.
        std::printf("file telkfax \"Unknown\" \"telk2 fax files\"\n");
        return cups_backend_ok;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return cups_backend_failed;
    }
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_exit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    return run_job(argc, argv);
}
