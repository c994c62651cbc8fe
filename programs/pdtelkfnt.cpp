// pdtelkfnt: the companion product's "pelda.fnt" into the converter's "telk.fnt".

#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "fontconv/font_converter.h"

#ifndef TELK_VERSION
#define TELK_VERSION "(unknown version)"
#endif

namespace {

const char usage_text[] =
    "Usage: pdtelkfnt [INPUT [OUTPUT]]\n"
    "       pdtelkfnt --help | --version\n";

const char help_text[] =
    "\n"
    "Converts the font file of the companion fax product PELDA (three fonts of 256\n"
    "glyphs: 16x16, 16x32 and 24x32 pixels) into the font file of telk2 and telk, whose\n"
    "fonts 0, 1 and 2 they then are (/F1, /FN:2,telk.fnt). With no names it reads\n"
    "pelda.fnt and writes telk.fnt in the current directory; INPUT and OUTPUT name other\n"
    "files. An existing output is replaced only by a complete new one, and only when it\n"
    "is a font file or empty: the input, or any other file, is never overwritten.\n"
    "\n"
    "Exit status: 0 written; 1 the input not found; 2 the input too short or unreadable;\n"
    "3 the output cannot be written, is the input, or exists and is not a font file.\n"
    "More in README.md and the manual page pdtelkfnt(1).\n";

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails as a write (status 3, the temporary file
    // removed) instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A font file written to standard output gets nothing but the font.
    const bool output_is_stdout = argc == 3 && telk::names_stream(argv[2], stdout);
    const telk::Console console(output_is_stdout ? stderr : stdout, stderr, "pdtelkfnt");
    // The two options stand alone; any other argument is a name.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        console.print("%s%s", usage_text, help_text);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        console.print("pdtelkfnt %s\n", TELK_VERSION);
        return 0;
    }
    if (argc > 3) {
        console.diagnose("pdtelkfnt: %d names given, at most two (the input and the output) are taken\n%s", argc - 1,
                         usage_text);
        return 1;
    }
    console.print("PDTELKFNT                      \t  PELDA.FNT to TELK.FNT converter\n\n");
    telk::FontConverter converter(console);
    if (argc == 1) return converter.convert_fonts();
    return converter.convert_fonts(argv[1], argc == 3 ? argv[2] : nullptr);
}
