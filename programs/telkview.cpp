// telkview: shows, checks and hands on a fax file written by telk2 or telk.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "view/fax_export.h"
#include "view/info_report.h"
#include "view/pdf_export.h"
#include "view/view_status.h"
#include "signal_cleanup.h"

#ifndef TELKVIEW_VERSION
// Taken when the build defines no version, so that --version then prints "telkview ?".
#define TELKVIEW_VERSION "?"
#endif

namespace {

// Shared by two paths: usage_error() prints it to standard error after the message, and --help
// prints it to standard output ahead of help_text.
const char* const usage_text =
    "Usage: telkview info FILE\n"
    "       telkview pbm FILE PREFIX\n"
    "       telkview png FILE PREFIX\n"
    "       telkview tiff FILE OUT.tif\n"
    "       telkview pdf FILE OUT.pdf\n"
    "       telkview g3 FILE PREFIX [--msb-first]\n"
    "       telkview --help | --version\n";

// Begins with an empty line because --help prints it directly after usage_text. The commands and
// exit statuses described here have to be kept in step with main() by hand.
const char* const help_text =
    "\n"
    "Reads a fax file written by telk2 or telk (the 16-byte \"ZyXEL\" header, then T.4\n"
    "Modified Huffman scan lines of 1728 pixels, MH or MR-tagged, normal or fine\n"
    "resolution, pages of any length), checks it and writes its pages out.\n"
    "\n"
    "FILE may be \"-\" for standard input, a pipe or a FIFO: it is read once, as a stream.\n"
    "\n"
    "  info   prints the header's fields and, for each page, its scan lines and every\n"
    "         fault found, as \"name: value\" lines on standard output:\n"
    "           file, size, version, line width, page count (as the header says),\n"
    "           resolution, coding, then \"page N: L scan lines, end-of-page sequence\n"
    "           of E EOLs\" with the page's faults below it (\"  fault: ...\"), faults\n"
    "           of the file as a whole (\"fault: ...\"), then \"pages found\" and \"faults\".\n"
    "  pbm    writes PREFIX-1.pbm, PREFIX-2.pbm, ...: a raw PBM per page, one row per\n"
    "         scan line, exactly as coded.\n"
    "  png    writes PREFIX-1.png, ...: a PNG per page; at normal resolution each scan\n"
    "         line is shown twice, so that the page keeps its proportions.\n"
    "  tiff   writes one multi-page TIFF Class F file: Group 3 1-D as coded (fill order\n"
    "         2, EOLs ending their bytes), 204 x 98 or 196 pixels per inch, page numbers.\n"
    "  pdf    writes one PDF file (\"-\": standard output), a page for each fax page as\n"
    "         large as the paper it prints on, its coded lines as they stand\n"
    "         (CCITTFaxDecode); dated by SOURCE_DATE_EPOCH when that is set.\n"
    "  g3     writes PREFIX-1.g3, ...: a raw G3 page each, EOL-led, ended by six EOLs,\n"
    "         without tag bits, the first bit of each byte its least significant unless\n"
    "         --msb-first is given.\n"
    "\n"
    "Faults found: a bit pattern that is no code, a line that is not 1728 pixels, an EOL\n"
    "not ending its byte, an MR tag bit 0, a page without its end-of-page sequence or with\n"
    "one of other than 6 or 7 EOLs, a header page count other than the pages found, bytes\n"
    "after the last page, header fields other than this format's, a file cut short.\n"
    "pbm and png still write every page as far as it decodes (and report the faults on\n"
    "standard error); tiff, pdf and g3 hand the coded data on as it is, so they write nothing\n"
    "for a file with faults. A page is decoded and written a band of lines at a time.\n"
    "\n"
    "Outputs: an existing file is replaced only by a complete new one (written beside it,\n"
    "then renamed; through a symbolic link, the file it leads to); an output that is the\n"
    "fax file itself is refused; \"-\" (standard output: every page, one after the other),\n"
    "a FIFO or a device is written straight through. telkview never deletes a file it did\n"
    "not create.\n"
    "\n"
    "Messages: info's report goes to standard output; faults found by the other commands,\n"
    "and every error, go to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  the fax file has no fault (and every output file was written)\n"
    "  1  the fax file has faults\n"
    "  2  the file cannot be read or is not a fax file of this format\n"
    "  3  an output file cannot be written\n"
    "  4  the command line is wrong\n";

// Only prints and hands back the exit code; it does not end the process, so a caller in main() has
// to return its result.
int usage_error(const char* what)
{
    // The message can hold text from the command line, so it goes in as an argument and not as the
    // format: a "%" in it is printed as it stands.
    std::fprintf(stderr, "telkview: %s\n%s", what, usage_text);
    return telk::exit_code(telk::ViewStatus::usage);
}

// When the PDF is said to be made: SOURCE_DATE_EPOCH (seconds since 1970) when it is set,
// for builds that must give the same bytes every time, else now.
std::time_t creation_time()
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // An empty value counts as not set. Without this test strtoll would convert nothing, leave end
    // on the terminating 0 and give 0, which would pass the check below as 1970.
    if (epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        // strtoll reports overflow through errno and does not clear it on success, so a value left
        // from an earlier call would make a good number look bad.
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // The whole value must be one number: "1700000000" is taken, while "1700000000x" stops at
        // the "x", "-5" is negative and a number too large sets errno. Each of these falls through
        // to the current time without a message.
        if (*end == '\0' && errno == 0 && seconds >= 0) return static_cast<std::time_t>(seconds);
    }
    return std::time(nullptr);
}

}  // namespace

// Reads the whole command line first, then checks it, and only then touches files. Options may
// stand before or after the operands, as in "g3 in.fax out --msb-first".
int main(int argc, char** argv)
{
    // A write past the file-size limit fails as a write (status 3) instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args;
    bool msb_first = false;
    bool names_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!names_only && arg == "--") {
            // Only the first "--" is dropped; from here on every argument is an operand, even
            // "--help" or a second "--".
            names_only = true;
        } else if (!names_only && (arg == "--help" || arg == "-h")) {
            std::printf("%s%s", usage_text, help_text);
            return 0;
        } else if (!names_only && arg == "--version") {
            std::printf("telkview %s\n", TELKVIEW_VERSION);
            return 0;
        } else if (!names_only && arg == "--msb-first") {
            msb_first = true;
        } else if (!names_only && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here, as it is one character long: it is an operand,
            // standing for standard input or output.
            return usage_error(("unknown option " + arg).c_str());
        } else {
            args.push_back(arg);
        }
    }
    // Has to come before args[0] is read.
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    // An unknown command gets 2 here too, but the next check turns it away before the count is
    // used.
    const std::size_t operands = command == "info" ? 1 : 2;
    if (command != "info" && command != "pbm" && command != "png" && command != "tiff" && command != "pdf" &&
        command != "g3")
        return usage_error(("unknown command " + command).c_str());
    // args holds the command as well, so info needs 2 entries and the others 3.
    if (args.size() != operands + 1)
        return usage_error((command + (operands == 1 ? " takes one fax file" : " takes a fax file and an output name")).c_str());
    // Can be checked only now, since the option may have come before the command.
    if (msb_first && command != "g3") return usage_error("--msb-first belongs to the g3 command");

    // Interrupted, telkview leaves no temporary beside the file it was to replace.
    telk::UnfinishedFiles unfinished;
    // Declared after unfinished and so destroyed before it.
    const signal_cleanup::Guard guard(unfinished);
    telk::ViewStatus status;
    if (command == "info") {
        status = telk::report_fax_info(args[1], stdout, stderr);
        // Output is buffered, so a full disk may show only at the flush; ferror catches a write
        // that failed earlier. Either one replaces the report's own status, even that of a file
        // with faults.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "telkview: standard output cannot be written\n");
            status = telk::ViewStatus::output_failed;
        }
    } else if (command == "pbm") {
        status = telk::export_pbm(args[1], args[2], stderr, &unfinished);
    } else if (command == "png") {
        status = telk::export_png(args[1], args[2], stderr, &unfinished);
    } else if (command == "tiff") {
        status = telk::export_tiff(args[1], args[2], stderr, &unfinished);
    } else if (command == "pdf") {
        status = telk::export_pdf(args[1], args[2], creation_time(), stderr, &unfinished);
    } else {
        // Only g3 is left here, thanks to the command check above. A new command needs its name
        // there and a branch of its own, or it would run as g3.
        status = telk::export_g3(args[1], args[2], msb_first, stderr, &unfinished);
    }
    return telk::exit_code(status);
}
