// telk2: text and two-colour PCX images into one ZyXEL fax file.

#include <cstdlib>
#include <string>
#include <vector>

#include "run/run.h"

int main(int argc, char** argv)
{
    telk::RunConfig config;
    config.variant = telk::Variant::telk2;
    config.program = "telk2";
    if (const char* pelda = std::getenv("PELDA")) config.pelda = pelda;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return telk::run_converter(config, args);
}
