#pragma once
// What every subsystem of a run is handed from above: which build it behaves as, where
// relative names lead, where messages go and where errors are recorded.

#include <cstdint>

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

    // The one way a subsystem reports an error: describes it on the diagnostic stream
    // (the place being read, then the printf text: what was wrong and what was done about
    // it, then the status), then records `code`. Under stop-on-error it does not return.
    __attribute__((format(printf, 3, 4))) void raise_error(int16_t code, const char* format, ...) const;
};

}  // namespace telk
