/*
 * Opens the fax input and takes it through one streaming pass that collects page summaries and
 * faults, optionally copying the bytes on the way. survey_fax puts a CopyingSource between the
 * input and read_fax, and a SurveySink receives what read_fax finds, filling the FaxSurvey and
 * printing faults as they arrive. The FaxInput has to outlive the pass: the source reads its
 * stream and the sink refers to its path.
 */
#include "view/fax_survey.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace telk {

namespace {

class SurveySink : public FaxSink {
public:
    SurveySink(const std::string& path, std::FILE* err, int fault_lines, FaxSurvey& survey)
        : path_(path), err_(err), fault_lines_(fault_lines), survey_(survey)
    {
    }

    void page_end(const FaxPageSummary& summary) override
    {
        survey_.page_lines.push_back(summary.lines);
        survey_.pages.push_back(summary);
    }
    void fault(const FaxFault& fault) override
    {
        // The limit stops the printing but not the counting: shown_ runs on past it so that
        // close() can work out the remainder.
        if (shown_ < static_cast<std::uint64_t>(fault_lines_)) std::fprintf(err_, "telkview: %s: %s\n", path_.c_str(), describe(fault).c_str());
        ++shown_;
    }
    void faults_left_out(int, std::uint64_t count) override { shown_ += count; }
    void close()
    {
        // With fault_lines 10 and 13 faults counted, this line reports 3 more; with exactly 10 it
        // is not printed.
        if (shown_ > static_cast<std::uint64_t>(fault_lines_))
            std::fprintf(err_, "telkview: %s: %llu more faults (telkview info lists them)\n", path_.c_str(),
                         static_cast<unsigned long long>(shown_ - static_cast<std::uint64_t>(fault_lines_)));
    }

private:
    const std::string& path_;
    std::FILE* err_;
    int fault_lines_;
    std::uint64_t shown_ = 0;
    FaxSurvey& survey_;
};

// Reads the input and keeps a copy of every byte it hands on.
class CopyingSource : public FaxByteSource {
public:
    CopyingSource(std::FILE* input, std::FILE* copy) : input_(input), copy_(copy) {}
    bool read(std::uint8_t* into, std::size_t max, std::size_t& got) override
    {
        if (!input_.read(into, max, got)) return false;
        // A short write is passed on as a failed read: got returns to 0, and error() then gives
        // the copy's reason in place of the input's.
        if (copy_ != nullptr && got > 0 && std::fwrite(into, 1, got, copy_) != got) {
            copy_failed_ = true;
            copy_error_ = std::string("a copy of it for the second reading cannot be written: ") + std::strerror(errno);
            got = 0;
            return false;
        }
        return true;
    }
    std::string error() const override { return copy_failed_ ? copy_error_ : input_.error(); }
    bool copy_failed() const { return copy_failed_; }

private:
    FaxFileSource input_;
    std::FILE* copy_;
    bool copy_failed_ = false;
    std::string copy_error_;
};

}  // namespace

FaxInput::FaxInput(const std::string& path) : path_(path)
{
    if (path == "-") {
        file_ = stdin;
    } else {
        struct stat info {};
        // On Linux fopen can open a directory for reading and the failure comes only with the
        // first read, so directories are turned away beforehand.
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            reason_ = "is a directory, not a fax file";
            return;
        }
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            reason_ = std::string("cannot be opened: ") + std::strerror(errno);
            return;
        }
    }
    struct stat info {};
    // Asking the open descriptor, not the path, ties the identity to the file really being read
    // and covers standard input too. A pipe gets an identity but no size.
    if (fstat(fileno(file_), &info) == 0) {
        identity_ = FileIdentity{info.st_dev, info.st_ino};
        if (S_ISREG(info.st_mode)) size_ = static_cast<long long>(info.st_size);
    }
}

FaxInput::~FaxInput()
{
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
}

FaxSurvey survey_fax(FaxInput& input, std::FILE* err, std::FILE* copy, int fault_lines)
{
    FaxSurvey survey;
    if (input.file() == nullptr) {
        survey.result.status = FaxReadStatus::unreadable;
        survey.result.unreadable_reason = input.reason();
        std::fprintf(err, "telkview: %s %s\n", input.path().c_str(), input.reason().c_str());
        return survey;
    }
    CopyingSource source(input.file(), copy);
    SurveySink sink(input.path(), err, fault_lines, survey);
    FaxReadOptions options;
    options.rows = false;
    // Replaces the result member alone; the page lists, filled by the sink during this call, stay
    // as they are.
    survey.result = read_fax(source, sink, options);
    survey.copy_failed = source.copy_failed();
    if (survey.result.status == FaxReadStatus::unreadable) {
        std::fprintf(err, "telkview: %s: %s\n", input.path().c_str(), survey.result.unreadable_reason.c_str());
        return survey;
    }
    sink.close();
    return survey;
}

}  // namespace telk
