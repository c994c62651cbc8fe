#pragma once
// telkfont: fonts (BDF, PCF, PSF, TrueType, OpenType, ...; files or installed fonts named
// as fontconfig knows them) into one font file of ours, a record per font in the order
// given, each placed on code page 437 and checked against what the converters load.

#include <cstdio>
#include <span>
#include <string>

#include "common/console.h"

namespace telk {

// Exit statuses of telkfont.
inline constexpr int font_tool_done = 0;
inline constexpr int font_tool_usage = 1;       // a wrong command line, or --help asked for it
inline constexpr int font_tool_bad_input = 2;   // a font cannot be found or read, is damaged or does not fit the format
inline constexpr int font_tool_bad_output = 3;  // the output is refused or cannot be written

// True when the output that `args` name (-o, --output) is the file `stream` writes to
// (see names_stream): the report then goes to the diagnostic stream.
bool output_is_stream(std::span<const std::string> args, std::FILE* stream);

class FontTool {
public:
    FontTool(const Console& console, std::string version) : console_(console), version_(std::move(version)) {}

    // One run over the command line `args` (without the program's name); returns the exit
    // status. The report of each font goes to the console's message stream, every failure
    // as a line to its diagnostic stream. Nothing is written unless every font converts.
    int run(std::span<const std::string> args);

private:
    const Console& console_;
    std::string version_;
};

}  // namespace telk
