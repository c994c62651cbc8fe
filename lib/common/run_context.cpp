/*
 * Describes the error and ends the argument list before recording the code, since recording may
 * not return.
 */
#include "common/run_context.h"

#include <cstdarg>

namespace telk {

void RunContext::raise_error(int16_t code, const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    console.describe_error_v(code, format, arguments);
    va_end(arguments);
    errors.raise_error(code);
}

}  // namespace telk
