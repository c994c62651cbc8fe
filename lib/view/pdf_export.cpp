#include "view/pdf_export.h"

#include <cerrno>
#include <cstring>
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

    const bool to_stdout = pdf_path == "-";
    std::FILE* out = to_stdout ? stdout : std::fopen(pdf_path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(err, "telkview: %s: cannot be created: %s\n", pdf_path.c_str(), std::strerror(errno));
        std::fclose(fax);
        return ViewStatus::output_failed;
    }
    auto write = [&](const unsigned char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, out) != size)
            throw OutputError(pdf_path + ": cannot be written: " + std::strerror(errno));
    };
    ViewStatus status = ViewStatus::clean;
    try {
        write_fax_pdf(pages, survey.result.header.fine(), survey.result.header.mr(), input, info, write);
        if (std::fflush(out) != 0) throw OutputError(pdf_path + ": cannot be written: " + std::strerror(errno));
    } catch (const InputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        status = ViewStatus::unreadable;
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        status = ViewStatus::output_failed;
    }
    std::fclose(fax);
    if (!to_stdout) {
        if (std::fclose(out) != 0 && status == ViewStatus::clean) {
            std::fprintf(err, "telkview: %s: cannot be written: %s\n", pdf_path.c_str(), std::strerror(errno));
            status = ViewStatus::output_failed;
        }
        if (status != ViewStatus::clean) std::remove(pdf_path.c_str());
    }
    return status;
}

}  // namespace telk
