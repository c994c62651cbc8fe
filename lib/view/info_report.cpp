/*
 * Prints a report on a fax file while read_fax streams through it. InfoSink writes the header
 * fields at once but holds a page's faults back until page_end, because the page's own line, with
 * totals known only then, has to come before them. It also adds up the coded bits, from which
 * report_fax_info writes the closing totals once the reading is over. The outcome of read_fax
 * decides the returned status and whether a line goes to the error stream.
 */
#include "view/info_report.h"

#include <cstdint>
#include <sys/stat.h>
#include <vector>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"

namespace telk {

namespace {

// How long coded data take on the line at the rates of V.29 and V.17, the coded bits over
// the bit rate: "line time: 91760 bits, 9.6 s at 9600 bit/s, 6.4 s at 14400 bit/s".
// The call's set-up and each page's training come on top.
std::string line_time(std::uint64_t bits)
{
    // Even a 20-digit bit count gives a text of roughly 110 characters, so the fixed buffer holds
    // it without cutting.
    char text[160];
    const double b = static_cast<double>(bits);
    std::snprintf(text, sizeof text, "line time: %llu bits, %.1f s at 9600 bit/s, %.1f s at 14400 bit/s",
                  static_cast<unsigned long long>(bits), b / 9600.0, b / 14400.0);
    return text;
}

class InfoSink : public FaxSink {
public:
    InfoSink(const std::string& path, long long size, std::FILE* out, int fault_lines)
        : path_(path), size_(size), out_(out), fault_lines_(fault_lines)
    {
    }

    void header(const FaxHeader& h) override
    {
        std::fprintf(out_, "file: %s\n", path_.c_str());
        // A negative size stands for an input that is not a regular file, such as a pipe; the line
        // is then left out.
        if (size_ >= 0) std::fprintf(out_, "size: %lld bytes\n", size_);
        std::fprintf(out_, "version: %d\n", h.version);
        std::fprintf(out_, "line width: %d\n", h.line_width);
        std::fprintf(out_, "page count: %d\n", h.page_count);
        std::fprintf(out_, "resolution: %s\n", h.fine() ? "fine, 196 lines per inch" : "normal, 98 lines per inch");
        std::fprintf(out_, "coding: %s\n", h.mr() ? "MR, one-dimensional lines with a tag bit after each EOL" : "MH");
    }
    void page_begin(int) override
    {
        // The held faults and their overflow count belong to a single page, so both start empty
        // here.
        page_faults_.clear();
        more_ = 0;
    }
    void page_end(const FaxPageSummary& page) override
    {
        std::fprintf(out_, "page %d: %u scan line%s, ", page.page, page.lines, page.lines == 1 ? "" : "s");
        if (page.end_of_page_eols > 0)
            std::fprintf(out_, "end-of-page sequence of %d EOLs", page.end_of_page_eols);
        else
            std::fprintf(out_, "no end-of-page sequence");
        if (page.faulty_lines > 0) std::fprintf(out_, ", %u faulty", page.faulty_lines);
        std::fprintf(out_, "\n");
        for (const std::string& fault : page_faults_) std::fprintf(out_, "  fault: %s\n", fault.c_str());
        // With a limit of 50 and 53 faults passed to fault(), 50 lines are printed above and this
        // one says 3 more. Faults announced through faults_left_out are part of the same count.
        if (more_ > 0) std::fprintf(out_, "  fault: %llu more on page %d\n", static_cast<unsigned long long>(more_), page.page);
        std::fprintf(out_, "  %s\n", line_time(page.coded_bits).c_str());
        // Summed in bits, not in seconds, so the file's total time is rounded once rather than
        // page by page.
        coded_bits_ += page.coded_bits;
        page_faults_.clear();
        more_ = 0;
    }
    void faults_left_out(int, std::uint64_t count) override { more_ += count; }
    void fault(const FaxFault& fault) override
    {
        // Page 0 marks a fault of the file as a whole. It has no page line to wait for, so it is
        // printed immediately.
        if (fault.page == 0) {
            std::fprintf(out_, "fault: %s\n", describe(fault).c_str());
            return;
        }
        // Holding at most fault_lines_ descriptions also bounds the memory a badly damaged page
        // can take up; beyond that just the count grows.
        if (static_cast<int>(page_faults_.size()) < fault_lines_) {
            FaxFault local = fault;
            local.page = 0;  // the page line above says which
            page_faults_.push_back(describe(local));
        } else {
            ++more_;
        }
    }

    std::uint64_t coded_bits() const { return coded_bits_; }

private:
    const std::string& path_;
    long long size_;
    std::uint64_t coded_bits_ = 0;
    std::FILE* out_;
    int fault_lines_;
    std::vector<std::string> page_faults_;
    unsigned long long more_ = 0;
};

}  // namespace

ViewStatus report_fax_info(const std::string& path, std::FILE* out, std::FILE* err, int fault_lines_per_page)
{
    FaxInput input(path);
    if (input.file() == nullptr) {
        std::fprintf(err, "telkview: %s %s\n", path.c_str(), input.reason().c_str());
        return ViewStatus::unreadable;
    }
    FaxFileSource source(input.file());
    InfoSink sink(path, input.size().value_or(-1), out, fault_lines_per_page);
    FaxReadOptions options;
    options.rows = false;
    const FaxReadResult result = read_fax(source, sink, options);
    // Whatever the sink printed before the reading failed stays in the report, but the totals are
    // not added.
    if (result.status == FaxReadStatus::unreadable) {
        std::fprintf(err, "telkview: %s: %s\n", path.c_str(), result.unreadable_reason.c_str());
        return ViewStatus::unreadable;
    }
    // This is the number of pages the reader came across, which can differ from the header's "page
    // count" line.
    std::fprintf(out, "pages found: %d\n", result.pages);
    std::fprintf(out, "%s\n", line_time(sink.coded_bits()).c_str());
    std::fprintf(out, "faults: %llu\n", static_cast<unsigned long long>(result.faults));
    if (result.status == FaxReadStatus::faulty) {
        std::fprintf(err, "telkview: %s: %llu fault%s found\n", path.c_str(), static_cast<unsigned long long>(result.faults),
                     result.faults == 1 ? "" : "s");
        return ViewStatus::faulty;
    }
    return ViewStatus::clean;
}

}  // namespace telk
