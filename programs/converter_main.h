#pragma once
// What telk2 and telk share as programs: the run takes the command line and the value of
// "PELDA" from the process, and its status becomes the exit status.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/run.h"

inline int converter_main(telk::Variant variant, const char* program, int argc, char** argv)
{
    // A write past the file-size limit then fails as a write, which the run reports and
    // cleans up after, instead of killing the process half way through the fax file.
    std::signal(SIGXFSZ, SIG_IGN);
    telk::RunConfig config;
    config.variant = variant;
    config.program = program;
    if (const char* pelda = std::getenv("PELDA")) config.pelda = pelda;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return telk::run_converter(config, args);
}
