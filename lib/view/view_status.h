#pragma once
// The exit statuses of telkview, from the best outcome to the worst.

namespace telk {

enum class ViewStatus : int {
    clean = 0,          // the fax file has no fault; every output was written
    faulty = 1,         // the fax file has faults
    unreadable = 2,     // the file cannot be read or is not a fax file of this format
    output_failed = 3,  // an output file cannot be written
    usage = 4,          // the command line is wrong
};

// The process exit code of a status.
inline int exit_code(ViewStatus status)
{
    return static_cast<int>(status);
}

}  // namespace telk
