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
        if (shown_ < fault_lines_) std::fprintf(err_, "telkview: %s: %s\n", path_.c_str(), describe(fault).c_str());
        ++shown_;
    }
    void close()
    {
        if (shown_ > fault_lines_)
            std::fprintf(err_, "telkview: %s: %d more faults (telkview info lists them)\n", path_.c_str(),
                         shown_ - fault_lines_);
    }

private:
    const std::string& path_;
    std::FILE* err_;
    int fault_lines_;
    int shown_ = 0;
    FaxSurvey& survey_;
};

}  // namespace

std::FILE* open_fax_file(const std::string& path, std::string& reason)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = "is a directory, not a fax file";
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) reason = std::string("cannot be opened: ") + std::strerror(errno);
    return file;
}

FaxSurvey survey_fax(const std::string& path, std::FILE* err, int fault_lines)
{
    FaxSurvey survey;
    std::string reason;
    std::FILE* file = open_fax_file(path, reason);
    if (file == nullptr) {
        survey.result.status = FaxReadStatus::unreadable;
        survey.result.unreadable_reason = reason;
        std::fprintf(err, "telkview: %s %s\n", path.c_str(), reason.c_str());
        return survey;
    }
    FaxFileSource source(file);
    SurveySink sink(path, err, fault_lines, survey);
    FaxReadOptions options;
    options.rows = false;
    survey.result = read_fax(source, sink, options);
    std::fclose(file);
    sink.close();
    if (survey.result.status == FaxReadStatus::unreadable)
        std::fprintf(err, "telkview: %s: %s\n", path.c_str(), survey.result.unreadable_reason.c_str());
    return survey;
}

}  // namespace telk
