/*
 * Builds error and warning lines as complete strings and writes each to the diagnostic stream in
 * one call. Both kinds format their text first and then go through write_line, which adds the
 * program name and the innermost place. Two helpers stand apart: one escapes document bytes for
 * display, the other compares a path with an open stream by file identity.
 */
#include "common/console.h"

#include <sys/stat.h>

namespace telk {

std::string format_text(const char* format, std::va_list arguments)
{
    // Measuring uses up the list it reads, so it gets a copy and the second pass still finds
    // `arguments` at its start.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // Empty text and a formatting failure (a negative length) both give an empty string.
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void Console::write_line(const char* kind, const std::string& what) const
{
    std::string line;
    if (!program_.empty()) line += program_ + ": ";
    line += kind;
    if (const Place* place = innermost_) {
        line += place->text_;
        if (place->kind_ == Place::file && place->line > 0) {
            line += ':';
            line += std::to_string(place->line);
        }
        line += ": ";
    }
    line += what;
    line += '\n';
    // The messages so far go first, so that both streams read in order when they are
    // joined (2>&1); then the line in one write, so that it stays whole.
    std::fflush(messages_);
    std::fwrite(line.data(), 1, line.size(), diagnostics_);
    std::fflush(diagnostics_);
}

void Console::describe_error_v(int16_t code, const char* format, std::va_list arguments) const
{
    std::string what = format_text(format, arguments);
    what += " (status ";
    what += std::to_string(code);
    what += ')';
    write_line("", what);
}

void Console::describe_error(int16_t code, const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    describe_error_v(code, format, arguments);
    va_end(arguments);
}

void Console::warn(const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string what = format_text(format, arguments);
    va_end(arguments);
    write_line("warning: ", what);
}

std::string quoted(const char* bytes)
{
    std::string text = "\"";
    for (const char* p = bytes; *p != '\0'; ++p) {
        // Bytes from 128 up pass unchanged; as a signed char they would be negative and count as
        // controls.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 32 || c == 127) {
            // Holds the backslash, the x, two digits and the terminating zero: byte 27 becomes
            // \x1B.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

bool names_stream(const std::string& path, std::FILE* stream)
{
    const int descriptor = fileno(stream);
    struct stat open_file, named;
    if (descriptor < 0 || fstat(descriptor, &open_file) != 0 || S_ISCHR(open_file.st_mode)) return false;
    // Device and inode together identify a file, so a link or another spelling of the path matches
    // too.
    return stat(path.c_str(), &named) == 0 && named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

}  // namespace telk
