#pragma once
// `telkview info`: the header's fields and, page by page, the scan lines and every fault.
//
// The report goes to `out`, one "name: value" line each:
//
//   file: letter.fax
//   size: 52311 bytes
//   version: 2
//   line width: 1728
//   page count: 1
//   resolution: fine, 196 lines per inch
//   coding: MR, one-dimensional lines with a tag bit after each EOL
//   page 1: 2296 scan lines, end-of-page sequence of 6 EOLs
//   pages found: 1
//   faults: 0
//
// A fault is a line "fault: <where>: <what>": those of a page follow its "page N:" line,
// indented by two spaces (at most fault_lines_per_page of them, then a line that counts
// the rest); those of the file as a whole stand on their own. When the file has faults,
// a line on `err` says how many; when it cannot be read or is not a fax file, a line on
// `err` says why and `out` gets nothing more.

#include <cstdio>
#include <string>

#include "view/view_status.h"

namespace telk {

// Reports on the fax file at `path`: clean, faulty or unreadable (see view_status.h).
ViewStatus report_fax_info(const std::string& path, std::FILE* out, std::FILE* err, int fault_lines_per_page = 50);

}  // namespace telk
