/*
 * Turns a fax file into a single PDF. export_pdf() surveys the file first and goes on only when it
 * is clean and has pages. It then hands the surveyed page positions to write_fax_pdf(), which
 * fetches the coded data through FileBytesAt and sends the PDF through a callback into an
 * OutputFile. A regular target is replaced only at commit(), and an InputError or OutputError
 * raised while writing becomes a message and a status.
 */
#include "view/pdf_export.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"
#include "view/output_error.h"
#include "view/output_file.h"
#include "view/surveyed_fax.h"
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
        // pread() may return less than asked, so the loop moves on by what came: 1000 bytes wanted
        // and 600 read leaves 400 to read at offset + 600. Zero means the file ended too early.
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
    // Held by reference, so the string given must outlive this object.
    const std::string& path_;
};

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ViewStatus export_pdf(const std::string& fax_path, const std::string& pdf_path, std::time_t created, std::FILE* err,
                      UnfinishedFiles* unfinished)
{
    SurveyedFax fax(fax_path);
    const ViewStatus surveyed = fax.survey(err);
    if (surveyed == ViewStatus::faulty)
        std::fprintf(err, "telkview: %s: the file has faults, so no PDF file is written\n", fax_path.c_str());
    if (surveyed != ViewStatus::clean) return surveyed;
    const FaxSurvey& survey = fax.result();
    // A clean survey can still have found no page, and that counts as faulty.
    if (survey.pages.empty()) {
        std::fprintf(err, "telkview: %s: no page to write\n", fax_path.c_str());
        return ViewStatus::faulty;
    }
    if (!fax.outputs_allowed({pdf_path}, err)) return ViewStatus::output_failed;
    std::vector<PdfFaxPage> pages;
    pages.reserve(survey.pages.size());
    for (const FaxPageSummary& summary : survey.pages)
        pages.push_back(PdfFaxPage{summary.first_byte, summary.first_bit, summary.lines_end, summary.lines});

    // Each page's bytes are read from the copy of the input as its image is written: the
    // copy begins at the input's first byte, so the survey's offsets hold in it.
    FileBytesAt input(fileno(fax.copy()), fax_path);
    PdfDocumentInfo info;
    info.title = base_name(fax_path);
    info.producer = "telkview " TELKVIEW_VERSION;
    info.created = created;

    // Unwinding destroys out before either handler runs, so an uncommitted temporary is removed
    // before the message is printed.
    try {
        OutputFile out(pdf_path, fax.input().identity(), OutputFile::Access::sequential, unfinished);
        auto write = [&](const unsigned char* data, std::size_t size) {
            // Throws through write_fax_pdf(), which passes an OutputError on unchanged.
            if (std::fwrite(data, 1, size, out.stream()) != size) out.fail("cannot be written", errno);
        };
        write_fax_pdf(pages, survey.result.header.fine(), survey.result.header.mr(), input, info, write);
        out.commit();
    } catch (const InputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::unreadable;
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
    return ViewStatus::clean;
}

}  // namespace telk
