// telk: the converter as its 16-bit DOS build behaved, for output that matches it.

#include <cstdlib>
#include <string>
#include <vector>

#include "run/run.h"

int main(int argc, char** argv)
{
    telk::RunConfig config;
    config.variant = telk::Variant::dos;
    config.program = "telk";
    if (const char* pelda = std::getenv("PELDA")) config.pelda = pelda;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return telk::run_converter(config, args);
}
