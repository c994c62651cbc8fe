#pragma once
// A fax file read once for an export: surveyed as its bytes stream in, with a copy of
// them kept for the writing pass.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"
#include "view/output_error.h"
#include "view/output_file.h"
#include "view/view_status.h"

namespace telk {

// The fax file read once: the survey, taken as the bytes stream in, and a copy of those
// bytes in a file of our own for the writing pass, which therefore reads exactly what was
// surveyed, whatever the input is (a pipe, a FIFO, a file that changes meanwhile).
class SurveyedFax {
public:
    explicit SurveyedFax(const std::string& path) : input_(path) {}
    ~SurveyedFax()
    {
        if (copy_ != nullptr) std::fclose(copy_);
    }
    SurveyedFax(const SurveyedFax&) = delete;
    SurveyedFax& operator=(const SurveyedFax&) = delete;

    // Reads the input through. Anything but clean or faulty has been reported on `err`.
    ViewStatus survey(std::FILE* err)
    {
        if (input_.file() != nullptr) {
            const int fd = anonymous_temporary_file();
            copy_ = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
            if (copy_ == nullptr) {
                std::fprintf(err, "telkview: a temporary file for a copy of %s cannot be made: %s\n", input_.path().c_str(),
                             std::strerror(errno));
                if (fd >= 0) close(fd);
                return ViewStatus::output_failed;
            }
        }
        survey_ = survey_fax(input_, err, copy_);
        if (survey_.copy_failed) return ViewStatus::output_failed;
        if (survey_.result.status == FaxReadStatus::unreadable) return ViewStatus::unreadable;
        if (std::fflush(copy_) != 0 || std::fseek(copy_, 0, SEEK_SET) != 0) {
            std::fprintf(err, "telkview: the copy of %s cannot be read back: %s\n", input_.path().c_str(), std::strerror(errno));
            return ViewStatus::output_failed;
        }
        return survey_.result.status == FaxReadStatus::clean ? ViewStatus::clean : ViewStatus::faulty;
    }

    // The second pass over the copy, giving everything to `sink`; faults were reported by
    // the survey. Returns the status of the whole export.
    ViewStatus write(FaxSink& sink, const FaxReadOptions& options, std::FILE* err)
    {
        FaxFileSource source(copy_);
        FaxReadResult result;
        try {
            result = read_fax(source, sink, options);
        } catch (const OutputError& error) {
            std::fprintf(err, "telkview: %s\n", error.what());
            return ViewStatus::output_failed;
        }
        if (result.status == FaxReadStatus::unreadable || result.pages != survey_.result.pages ||
            result.faults != survey_.result.faults) {
            std::fprintf(err, "telkview: the copy of %s reads otherwise the second time%s%s\n", input_.path().c_str(),
                         result.unreadable_reason.empty() ? "" : ": ", result.unreadable_reason.c_str());
            return ViewStatus::output_failed;
        }
        return survey_.result.status == FaxReadStatus::clean ? ViewStatus::clean : ViewStatus::faulty;
    }

    // Refuses, before any output is opened, outputs that would overwrite the input; false
    // (reported on `err`) when one would.
    bool outputs_allowed(const std::vector<std::string>& outputs, std::FILE* err) const
    {
        try {
            for (const std::string& output : outputs) refuse_input_as_output(output, input_.identity());
        } catch (const OutputError& error) {
            std::fprintf(err, "telkview: %s\n", error.what());
            return false;
        }
        return true;
    }

    const FaxInput& input() const { return input_; }
    const FaxSurvey& result() const { return survey_; }
    // The copy of the input's bytes, from its first byte; null before survey().
    std::FILE* copy() const { return copy_; }

private:
    FaxInput input_;
    std::FILE* copy_ = nullptr;
    FaxSurvey survey_;
};

}  // namespace telk
