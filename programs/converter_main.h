#pragma once
// What telk2 and telk share as programs: the run takes the command line and the value of
// "PELDA" from the process, and its status becomes the exit status.

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "run/run.h"
#include "signal_cleanup.h"

// The directory of the installed font file, relative to the directory the program lies in
// (the build sets it from the install layout: ../share/telk2), so that a tree installed
// under any prefix, or moved, still finds its fonts.
#ifndef TELK_DATA_DIR_FROM_PROGRAM
#define TELK_DATA_DIR_FROM_PROGRAM "../share/telk2"
#endif

// The installed data directory of this program; empty when the program cannot tell where
// it lies.
inline std::string installed_data_dir()
{
    const std::string relative = TELK_DATA_DIR_FROM_PROGRAM;
    if (!relative.empty() && relative[0] == '/') return relative;
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return {};
    const std::string path(program, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1) + relative;
}

inline int converter_main(telk::Variant variant, const char* program, int argc, char** argv)
{
    // A write past the file-size limit then fails as a write, which the run reports and
    // cleans up after, instead of killing the process half way through the fax file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Interrupted (Ctrl-C, kill, a closed terminal), the run leaves no half fax file.
    telk::UnfinishedFiles unfinished;
    const signal_cleanup::Guard guard(unfinished);
    telk::RunConfig config;
    config.unfinished_files = &unfinished;
    config.variant = variant;
    config.program = program;
    if (const char* pelda = std::getenv("PELDA")) config.pelda = pelda;
    config.data_dir = installed_data_dir();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return telk::run_converter(config, args);
}
