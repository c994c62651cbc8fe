#pragma once
// The fax file telkview reads, and the first look at it that the exporters take: the
// header, each page's number of scan lines (an output file needs its height before its
// rows) and the faults, which are reported on the error stream as they are found.
//
// The input is read once, front to back, as a stream, so that a pipe, a FIFO or standard
// input ("-") serves as well as a file. An exporter that needs a second look keeps what
// it reads in a copy of its own (see survey_fax) and reads that again.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fax/fax_reader.h"
#include "view/output_file.h"

namespace telk {

// The fax file named on the command line, open for reading; "-" is standard input.
class FaxInput {
public:
    explicit FaxInput(const std::string& path);
    ~FaxInput();
    FaxInput(const FaxInput&) = delete;
    FaxInput& operator=(const FaxInput&) = delete;

    // Null when it cannot be read; reason() then says why ("cannot be opened: ...").
    std::FILE* file() const { return file_; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }
    // What an output must not be.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // Its size in bytes when it is a regular file.
    std::optional<long long> size() const { return size_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string reason_;
    std::optional<FileIdentity> identity_;
    std::optional<long long> size_;
};

struct FaxSurvey {
    FaxReadResult result;
    std::vector<std::uint32_t> page_lines;  // scan lines of each page found (at most 65535)
    std::vector<FaxPageSummary> pages;      // each page found: where its lines lie
    bool copy_failed = false;               // the copy for a second look could not be written
};

// Reads `input` to its end without decoding pixels. Each fault goes to `err` as
// "telkview: PATH: <fault>", the first `fault_lines` of them; then a line counts the rest.
// An unreadable file gets one line with the reason. When `copy` is given, every byte read
// goes into it as well (a failure to write it ends the reading, with copy_failed set and
// a line on `err`).
FaxSurvey survey_fax(FaxInput& input, std::FILE* err, std::FILE* copy = nullptr, int fault_lines = 10);

}  // namespace telk
