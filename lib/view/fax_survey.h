#pragma once
// The first of two passes over a fax file for the exporters: the header, each page's
// number of scan lines (an output file needs its height before its rows) and the faults,
// which are reported on the error stream as they are found.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fax/fax_reader.h"

namespace telk {

struct FaxSurvey {
    FaxReadResult result;
    std::vector<std::uint32_t> page_lines;  // scan lines of each page found
    std::vector<FaxPageSummary> pages;      // each page found: where its lines lie
};

// Reads the fax file at `path` once, without decoding pixels. Each fault goes to `err` as
// "telkview: PATH: <fault>", the first `fault_lines` of them; then a line counts the rest.
// An unreadable file gets one line with the reason.
FaxSurvey survey_fax(const std::string& path, std::FILE* err, int fault_lines = 10);

// Opens `path` for reading; null with `reason` set when it cannot be.
std::FILE* open_fax_file(const std::string& path, std::string& reason);

}  // namespace telk
