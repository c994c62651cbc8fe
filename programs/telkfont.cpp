// telkfont: bitmap and outline fonts into one font file of telk2 and telk.

#include <string>
#include <vector>

#include "common/console.h"
#include "fontconv/font_tool.h"

#ifndef TELK_VERSION
#define TELK_VERSION "(unknown version)"
#endif

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A font file written to standard output gets nothing but the font.
    const telk::Console console(telk::output_is_stream(args, stdout) ? stderr : stdout, stderr, "telkfont");
    return telk::FontTool(console, TELK_VERSION).run(args);
}
