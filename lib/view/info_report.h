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
//     line time: 371032 bits, 38.6 s at 9600 bit/s, 25.8 s at 14400 bit/s
//   pages found: 1
//   line time: 371032 bits, 38.6 s at 9600 bit/s, 25.8 s at 14400 bit/s
//   faults: 0
//
// Each page's faults come right after its "page N:" line, its line time after them. A
// line time is the coded bits of a page (from the end of the page before it to the end
// of its end-of-page sequence) or of all pages, over the bit rate: the time the data take
// on the line, to which the call's set-up and each page's training add.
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
