#pragma once
// The exporting commands of telkview. Each reads the fax file ("-": standard input) once,
// as a stream, finding its pages' lengths and its faults (reported on `err`) and keeping
// a copy of its bytes in a temporary file of its own; then it decodes that copy to write.
// Outputs follow the rules of OutputFile: none may be the fax file, a regular file is
// replaced only by a complete new one, anything else is written straight through.
//
// pbm and png write every page, faulty or not, as decoded (a damaged line shows what
// could be decoded of it); tiff and g3 hand the coded data on unchanged and so write
// nothing when the file has faults.

#include <cstdio>
#include <string>

#include "common/unfinished_files.h"
#include "view/view_status.h"

namespace telk {

// PREFIX-1.pbm, PREFIX-2.pbm, ...: a raw PBM per page, a row per scan line.
ViewStatus export_pbm(const std::string& fax_path, const std::string& prefix, std::FILE* err,
                      UnfinishedFiles* unfinished = nullptr);
// PREFIX-1.png, ...: a PNG per page; normal-resolution scan lines shown twice.
ViewStatus export_png(const std::string& fax_path, const std::string& prefix, std::FILE* err,
                      UnfinishedFiles* unfinished = nullptr);
// One multi-page TIFF Class F file.
ViewStatus export_tiff(const std::string& fax_path, const std::string& tiff_path, std::FILE* err,
                       UnfinishedFiles* unfinished = nullptr);
// PREFIX-1.g3, ...: a raw G3 page each, EOL-led, ended by six EOLs, without tag bits;
// the first transmitted bit in the least significant bit unless `msb_first`.
ViewStatus export_g3(const std::string& fax_path, const std::string& prefix, bool msb_first, std::FILE* err,
                     UnfinishedFiles* unfinished = nullptr);

// The name of page `page`'s file: PREFIX-<page>.<extension>; "-" (standard output, every
// page one after the other) for the prefix "-".
std::string page_file_name(const std::string& prefix, int page, const char* extension);

}  // namespace telk
