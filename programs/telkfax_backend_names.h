#pragma once
// What the CUPS backend telkfax reads from its command line and environment, and the name
// it gives each job's fax file: the directory of the device URI, an option of the job, the
// phone number of a job, the job title made safe for a file name. Inline in a header of
// their own, so that the unit tests take them exactly as the backend does.
//
// The file name is "<job-id>-<title>.fax", or "<job-id>-<digits>-<title>.fax" when the job
// carries a phone number. Scripts that pass the files on to a fax program read both parts,
// so neither may ever hold a "/" or begin a hidden or relative name of its own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace telkfax {

// The title part of a file name holds at most this many characters.
inline constexpr std::size_t max_title_chars = 64;
// A phone number has this many digits or more: fewer is no number anyone dials, and the
// bound keeps "1" or "22" in a title from being taken for one.
inline constexpr std::size_t min_phone_digits = 3;
// And at most this many: E.164 numbers have up to 15, with dialling prefixes and
// extensions some more; a longer run of digits is no phone number, and the file name
// stays short.
inline constexpr std::size_t max_phone_digits = 32;
// The title part of a job whose title leaves nothing usable.
inline constexpr std::string_view untitled = "untitled";

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_safe_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '.' || c == '_' || c == '-';
}

// The job title as the file name's title part: letters, digits, ".", "_" and "-" kept,
// every run of other bytes (a blank, a "/", each byte of a UTF-8 character) one "_", cut
// to max_title_chars; a title that leaves nothing, "." or ".." is "untitled".
inline std::string safe_title(std::string_view title)
{
    std::string safe;
    bool in_replaced_run = false;
    for (const char c : title) {
        if (safe.size() == max_title_chars) break;
        if (is_safe_name_char(c)) {
            safe += c;
            in_replaced_run = false;
        } else if (!in_replaced_run) {
            safe += '_';
            in_replaced_run = true;
        }
    }
    if (safe.empty() || safe == "." || safe == "..") return std::string(untitled);
    return safe;
}

// The digits of a phone number as written by people ("+49 30 1234-567", "555-1234"), when
// it has between min_phone_digits and max_phone_digits of them; empty otherwise.
inline std::string phone_digits(std::string_view number)
{
    std::string digits;
    for (const char c : number) {
        if (is_ascii_digit(c)) digits += c;
    }
    if (digits.size() < min_phone_digits || digits.size() > max_phone_digits) return {};
    return digits;
}

// The phone number that a job title carries, as fax front ends set it ("lp -t 5551234",
// "Fax to +49 30 1234-567"): the first run of digits, "+", blanks and dashes in the title
// that holds a phone number's count of digits. Its digits, or empty when there is none.
inline std::string phone_in_title(std::string_view title)
{
    const auto in_number = [](char c) { return is_ascii_digit(c) || c == '+' || c == ' ' || c == '-'; };
    std::size_t i = 0;
    while (i < title.size()) {
        if (!in_number(title[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < title.size() && in_number(title[end])) ++end;
        std::string digits = phone_digits(title.substr(i, end - i));
        if (!digits.empty()) return digits;
        i = end;
    }
    return {};
}

// The value of option `name` in the options argument that CUPS gives filters and
// backends: "name=value" pairs separated by blanks, a value quoted with ' or " or
// escaped with \ where it holds blanks (as cupsParseOptions reads it). The last
// occurrence counts; nothing when the option is not given. A name without "=" has no
// value here.
inline std::optional<std::string> option_value(std::string_view options, std::string_view name)
{
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::optional<std::string> found;
    std::size_t i = 0;
    while (i < options.size()) {
        while (i < options.size() && is_blank(options[i])) ++i;
        const std::size_t name_begin = i;
        while (i < options.size() && !is_blank(options[i]) && options[i] != '=') ++i;
        const std::string_view this_name = options.substr(name_begin, i - name_begin);
        if (i >= options.size() || options[i] != '=') continue;  // a name alone: no value
        ++i;
        std::string value;
        char quote = 0;
        while (i < options.size() && (quote != 0 || !is_blank(options[i]))) {
            const char c = options[i++];
            if (c == '\\' && i < options.size()) {
                value += options[i++];
            } else if (quote == 0 && (c == '\'' || c == '"')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else {
                value += c;
            }
        }
        if (this_name == name) found = value;
    }
    return found;
}

// The directory that a device URI "telkfax:/DIR" or "telkfax:///DIR" (also
// "telkfax://localhost/DIR") names, with %XX escapes decoded; nothing when the URI is of
// another scheme, names another host, is not an absolute path, holds a query or fragment,
// a malformed escape or a 0 byte.
inline std::optional<std::string> directory_from_uri(std::string_view uri)
{
    constexpr std::string_view scheme = "telkfax:";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/' || rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hex(rest[i + 1]);
        const int low = hex(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

// A job id as CUPS gives it: 1 to 10 decimal digits.
inline bool valid_job_id(std::string_view job_id)
{
    if (job_id.empty() || job_id.size() > 10) return false;
    for (const char c : job_id) {
        if (!is_ascii_digit(c)) return false;
    }
    return true;
}

// The name of the job's fax file in the directory: "<job-id>-<title>.fax", with the
// phone number's digits, when there are any, after the job id. `attempt` 1 is the name
// itself; later attempts, when a file of that name exists, add "-2", "-3", ... before
// ".fax". `job_id` is a valid_job_id(), `phone` digits or empty.
inline std::string fax_file_name(std::string_view job_id, std::string_view phone, std::string_view title, int attempt)
{
    std::string name(job_id);
    if (!phone.empty()) {
        name += '-';
        name += phone;
    }
    name += '-';
    name += safe_title(title);
    if (attempt > 1) name += '-' + std::to_string(attempt);
    name += ".fax";
    return name;
}

}  // namespace telkfax
