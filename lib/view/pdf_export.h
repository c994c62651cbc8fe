#pragma once
// `telkview pdf`: the fax file as one PDF, a page for each fax page, each page's coded
// lines handed on as they stand (pdf_fax_writer.h). Like tiff, it writes nothing for a
// fax file with faults.

#include <cstdio>
#include <ctime>
#include <string>

#include "common/unfinished_files.h"
#include "view/view_status.h"

namespace telk {

// Writes the PDF of the fax file at `fax_path` to `pdf_path` ("-": standard output),
// dated `created`. Faults and failures are described on `err`.
ViewStatus export_pdf(const std::string& fax_path, const std::string& pdf_path, std::time_t created, std::FILE* err,
                      UnfinishedFiles* unfinished = nullptr);

}  // namespace telk
