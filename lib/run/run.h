#pragma once
// One conversion from start to end: the banner, the settings, the fax file, every input
// in order, and the exit status. A run owns one of each subsystem and hands them
// references; nothing of it outlives the run, so runs can follow one another or go on
// side by side in one process.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "common/unfinished_files.h"
#include "common/variant.h"

namespace telk {

// What a run takes from its caller instead of from the process.
struct RunConfig {
    Variant variant = Variant::telk2;
    // The value of the environment variable "PELDA", if it is set.
    std::optional<std::string> pelda;
    // The specified messages (progress, errors, page total): standard output in the
    // programs. Anything added for the user's eyes goes to `diagnostics`.
    std::FILE* messages = stdout;
    std::FILE* diagnostics = stderr;
    // The directory relative names are resolved against; "" is the current directory.
    std::string directory;
    // The program's name, which begins every line on `diagnostics` and --version's line.
    std::string program = "telk2";
    // Where the font file installed with the programs lies (share/telk2 of the
    // installation): looked in for a font file only when its own name and "PELDA" fail.
    // Empty: nowhere.
    std::string data_dir;
    // Where the fax file is held while it is unfinished, so that a signal that ends the
    // process removes it (the programs' main owns it); null: nowhere.
    UnfinishedFiles* unfinished_files = nullptr;
};

// Converts as the command line `args` (without the program's name) asks and returns the
// exit status: 0, the first error of the run, 1 after the usage text, or 12 when the fax
// file could not be made. Every error is also described in one line on `diagnostics`.
// "--help" or "--version" as the only argument prints the help text or the version on
// `messages` and returns 0. Never ends the process.
int run_converter(const RunConfig& config, std::span<const std::string> args);

}  // namespace telk
