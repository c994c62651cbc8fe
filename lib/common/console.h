#pragma once
// Where a run's words go: the messages users and scripts read (standard output in the
// programs, byte for byte as they have always been) and anything added for the user's
// eyes only (standard error): one line for every error, as Unix tools write them, and
// warnings about values that are taken as written but are surely not meant.
//
// A diagnostic line names the program, then the place being read when it was written
// (a line of a text file or of telk.cnf, or a switch of the command line), then what was
// wrong and what was done about it:
//
//     telk2: report.txt:12: ".5 items" matches no dot command; drawn as text (status 10)
//     telk2: warning: /PL:abc: no number, read as 0

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace telk {

// `format` filled in from `arguments`, as vprintf would print it.
std::string format_text(const char* format, std::va_list arguments);

class Console {
public:
    // `program` begins every diagnostic line; with none the lines begin with the place.
    Console(std::FILE* messages, std::FILE* diagnostics, std::string program = {})
        : messages_(messages), diagnostics_(diagnostics), program_(std::move(program))
    {
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // printf to the message stream.
    __attribute__((format(printf, 2, 3))) void print(const char* format, ...) const
    {
        std::va_list arguments;
        va_start(arguments, format);
        std::vfprintf(messages_, format, arguments);
        va_end(arguments);
    }

    // Sends the messages to the diagnostic stream from now on, for when the message
    // stream is the very file or pipe that the fax goes to.
    void divert_messages() { messages_ = diagnostics_; }

    // printf to the diagnostic stream.
    __attribute__((format(printf, 2, 3))) void diagnose(const char* format, ...) const
    {
        std::va_list arguments;
        va_start(arguments, format);
        std::vfprintf(diagnostics_, format, arguments);
        va_end(arguments);
    }

    // Writes "program: place: what (status code)" as one line to the diagnostic stream;
    // `what` is the printf text, which says what was wrong and what was done about it.
    __attribute__((format(printf, 3, 4))) void describe_error(int16_t code, const char* format, ...) const;
    void describe_error_v(int16_t code, const char* format, std::va_list arguments) const;

    // Writes "program: warning: place: what" as one line to the diagnostic stream.
    __attribute__((format(printf, 2, 3))) void warn(const char* format, ...) const;

    // A place that diagnostics name for as long as the object lives: a file being read,
    // with the line being read (`line`, counted from 1; 0 names the file as a whole), or
    // an argument of the command line. Places nest; the innermost is named. Readers keep
    // one on their stack while they read, so that whatever goes wrong below them, however
    // deep, is put where the user can find it.
    class Place {
    public:
        enum Kind { file, argument };
        Place(const Console& console, Kind kind, std::string text)
            : console_(console), outer_(console.innermost_), kind_(kind), text_(std::move(text))
        {
            console.innermost_ = this;
        }
        ~Place() { console_.innermost_ = outer_; }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        long line = 0;

    private:
        friend class Console;
        const Console& console_;
        const Place* outer_;
        Kind kind_;
        std::string text_;  // a copy: the buffers names are read from are used again
    };

    // True when the innermost place is an argument of the command line, which then names
    // the switch a diagnostic is about.
    bool at_argument() const { return innermost_ != nullptr && innermost_->kind_ == Place::argument; }

private:
    void write_line(const char* kind, const std::string& what) const;

    std::FILE* messages_;
    std::FILE* diagnostics_;
    std::string program_;
    // The innermost place being read. It changes what diagnostics say and nothing else,
    // so places can be entered through the const references the subsystems hold.
    mutable const Place* innermost_ = nullptr;
};

// Text of `bytes` for a diagnostic, in double quotes, with the control characters (and a
// quote or backslash) escaped, so that a line of a document shows as it is written.
std::string quoted(const char* bytes);

// True when `path` names the very file that `stream` writes to: a pipe or a regular file
// (a terminal or another device is never taken for it). A program whose output is its
// own message stream (standard output) then sends its messages to the diagnostic
// stream, so that the output holds nothing else.
bool names_stream(const std::string& path, std::FILE* stream);

}  // namespace telk
