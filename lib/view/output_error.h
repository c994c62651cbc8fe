#pragma once
// An output file that cannot be written: thrown by the page writers, caught where the
// export is run.

#include <stdexcept>
#include <string>

namespace telk {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace telk
