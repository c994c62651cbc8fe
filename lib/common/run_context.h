#pragma once
// What every subsystem of a run is handed from above: which build it behaves as, where
// relative names lead, where messages go and where errors are recorded.

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/variant.h"

namespace telk {

struct RunContext {
    Variant variant;
    const Files& files;
    const Console& console;
    ErrorSink& errors;
};

}  // namespace telk
