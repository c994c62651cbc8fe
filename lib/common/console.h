#pragma once
// Where a run's words go: the messages users and scripts read (standard output in the
// programs, byte for byte as they have always been) and anything added for the user's
// eyes only (standard error).

#include <cstdarg>
#include <cstdio>

namespace telk {

class Console {
public:
    Console(std::FILE* messages, std::FILE* diagnostics) : messages_(messages), diagnostics_(diagnostics) {}

    // printf to the message stream.
    __attribute__((format(printf, 2, 3))) void print(const char* format, ...) const
    {
        std::va_list arguments;
        va_start(arguments, format);
        std::vfprintf(messages_, format, arguments);
        va_end(arguments);
    }

    // printf to the diagnostic stream.
    __attribute__((format(printf, 2, 3))) void diagnose(const char* format, ...) const
    {
        std::va_list arguments;
        va_start(arguments, format);
        std::vfprintf(diagnostics_, format, arguments);
        va_end(arguments);
    }

    std::FILE* messages() const { return messages_; }
    std::FILE* diagnostics() const { return diagnostics_; }

private:
    std::FILE* messages_;
    std::FILE* diagnostics_;
};

}  // namespace telk
