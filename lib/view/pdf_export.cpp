#include "view/pdf_export.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"
#include "view/output_error.h"
#include "view/pdf_fax_writer.h"

#ifndef TELKVIEW_VERSION
#define TELKVIEW_VERSION "?"
#endif

namespace telk {

namespace {

// The fax file read again where each page lies.
class FileBytesAt : public FaxBytesAt {
public:
    FileBytesAt(int fd, const std::string& path) : fd_(fd), path_(path) {}

    void read(std::uint64_t offset, std::uint8_t* into, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t got = pread(fd_, into, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw InputError(path_ + ": cannot be read again: " + std::strerror(errno));
            if (got == 0) throw InputError(path_ + ": the file changed while it was read");
            into += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
    }

private:
    int fd_;
    const std::string& path_;
};

// The PDF's file. A regular file (or a new name) is written as a new file beside it and
// renamed over it only when complete, so a failure leaves the old one whole and nothing
// of ours behind; "-" (standard output), a device or a FIFO is written straight through
// and never removed; the fax file itself is refused.
class PdfOutput {
public:
    explicit PdfOutput(const std::string& path) : path_(path) {}
    ~PdfOutput()
    {
        if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
        if (!temporary_.empty()) unlink(temporary_.c_str());
    }
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    void open(const std::string& input)
    {
        if (path_ == "-") {
            stream_ = stdout;
            return;
        }
        struct stat in {};
        struct stat out {};
        const bool exists = stat(path_.c_str(), &out) == 0;
        if (exists && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw OutputError(path_ + ": is the fax file itself; not written");
        if (exists && !S_ISREG(out.st_mode)) {
            stream_ = std::fopen(path_.c_str(), "ab");
            if (stream_ == nullptr) fail("cannot be opened");
            return;
        }
        std::string beside = path_ + ".XXXXXX";
        const int fd = mkstemp(beside.data());
        if (fd < 0) fail("cannot be created");
        temporary_ = beside;
        fchmod(fd, exists ? (out.st_mode & 07777) : 0666 & ~current_umask());
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            close(fd);
            fail("cannot be created");
        }
    }
    std::FILE* stream() const { return stream_; }
    void commit()
    {
        if (std::fflush(stream_) != 0) fail("cannot be written");
        if (stream_ == stdout) return;
        std::FILE* stream = stream_;
        stream_ = nullptr;
        if (std::fclose(stream) != 0) fail("cannot be written");
        if (temporary_.empty()) return;
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot be put in place");
        temporary_.clear();
    }

private:
    [[noreturn]] void fail(const char* what) const { throw OutputError(path_ + ": " + what + ": " + std::strerror(errno)); }
    static mode_t current_umask()
    {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
    }

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ViewStatus export_pdf(const std::string& fax_path, const std::string& pdf_path, std::time_t created, std::FILE* err)
{
    const FaxSurvey survey = survey_fax(fax_path, err);
    if (survey.result.status == FaxReadStatus::unreadable) return ViewStatus::unreadable;
    if (survey.result.status == FaxReadStatus::faulty) {
        std::fprintf(err, "telkview: %s: the file has faults, so no PDF file is written\n", fax_path.c_str());
        return ViewStatus::faulty;
    }
    if (survey.pages.empty()) {
        std::fprintf(err, "telkview: %s: no page to write\n", fax_path.c_str());
        return ViewStatus::faulty;
    }
    std::vector<PdfFaxPage> pages;
    pages.reserve(survey.pages.size());
    for (const FaxPageSummary& summary : survey.pages)
        pages.push_back(PdfFaxPage{summary.first_byte, summary.first_bit, summary.lines_end, summary.lines});

    std::string reason;
    std::FILE* fax = open_fax_file(fax_path, reason);
    if (fax == nullptr) {
        std::fprintf(err, "telkview: %s %s\n", fax_path.c_str(), reason.c_str());
        return ViewStatus::unreadable;
    }
    FileBytesAt input(fileno(fax), fax_path);
    PdfDocumentInfo info;
    info.title = base_name(fax_path);
    info.producer = "telkview " TELKVIEW_VERSION;
    info.created = created;

    PdfOutput out(pdf_path);
    ViewStatus status = ViewStatus::clean;
    try {
        out.open(fax_path);
        auto write = [&](const unsigned char* data, std::size_t size) {
            if (std::fwrite(data, 1, size, out.stream()) != size)
                throw OutputError(pdf_path + ": cannot be written: " + std::strerror(errno));
        };
        write_fax_pdf(pages, survey.result.header.fine(), survey.result.header.mr(), input, info, write);
        out.commit();
    } catch (const InputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        status = ViewStatus::unreadable;
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        status = ViewStatus::output_failed;
    }
    std::fclose(fax);
    return status;
}

}  // namespace telk
