#include "compose/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace telk {

Settings default_settings(Variant variant)
{
    return Settings{
    .high_resolution = 0,
    .mr_coding = 0,
    .short_page = 0,
    .stop_on_error = 0,
    .dot_commands = 1,
    .page_lines = 1078,  // 11 inches of 98 lines
    .quiet = 0,
    .left_margin = 0,
    // The DOS build counts its default font from 1; it shows only when "fn:" gives a comma
    // but no readable number.
    .font_number = static_cast<int16_t>(variant == Variant::dos ? 1 : 0),
    .font_file = "TELK.FNT",
    .scale_x = 1,
    .scale_y = 1,
    .companion_dir = ".",
    .utf8_text = 0,
    .wrap_lines = 0,
    };
}

const char* const switch_keywords[switch_keyword_count] = {
    "hr", "2d", "sp", "sec", "nc", "pl:", "pi:", "q", "lm:", "fn:", "f", "sc:", "sx:", "sy:",
    // Added after the others, so that no text that matched a keyword before matches
    // another now.
    "utf8", "cp437", "wrap", "nowrap",
};

namespace {

enum SwitchIndex {
    SW_HR, SW_2D, SW_SP, SW_SEC, SW_NC, SW_PL, SW_PI, SW_Q, SW_LM, SW_FN, SW_F, SW_SC, SW_SX, SW_SY, SW_UTF8, SW_CP437, SW_WRAP,
    SW_NOWRAP,
};


bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// Stores `name` as the font file name; a name too long for any path is refused.
void Switches::set_font_file(const char* name)
{
    if (copy_name(settings_.font_file, name)) return;
    context_.console.print("File name too long: %s\n", name);
    context_.raise_error(ERR_FONT_FILE, "font file name of %zu characters: %s; not taken", std::strlen(name),
                         std::strerror(ENAMETOOLONG));
}

// How a warning names the switch it is about: not at all when it stands on the command
// line (the place names it already), else as written in the file, dot included.
std::string Switches::subject(const char* text, int16_t from_user) const
{
    if (context_.console.at_argument()) return {};
    return quoted((std::string(from_user ? "" : ".") + text).c_str()) + ": ";
}

// Reads the number of a numeric switch as parse_decimal does, and warns when it is surely
// not what was meant: no digits at all (read as 0), or text after the digits (ignored).
int16_t Switches::read_number(const char* text, const char* argument, int16_t from_user) const
{
    bool digits = false;
    const char* end = nullptr;
    const int16_t value = parse_decimal(argument, &digits, &end);
    if (!digits) {
        context_.console.warn("%sno number, read as 0", subject(text, from_user).c_str());
        return value;
    }
    const char* rest = end;
    while (is_space(*rest)) ++rest;
    if (*rest != '\0')
        context_.console.warn("%s%s after the number ignored", subject(text, from_user).c_str(), quoted(end).c_str());
    return value;
}

void Switches::check_page_length(const char* text, int16_t from_user) const
{
    if (settings_.page_lines > 0) return;
    context_.console.warn("%spage length of %d scan lines is not positive; every text line will begin a new page",
                          subject(text, from_user).c_str(), settings_.page_lines);
}

void Switches::check_scale(const char* text, int16_t from_user, int16_t scale) const
{
    if (scale > 0) return;
    context_.console.warn("%sscale %d is taken as 1", subject(text, from_user).c_str(), scale);
}

void Switches::load_current_font()
{
    load_font(font_, FontRequest{settings_.font_number, settings_.font_file, settings_.companion_dir, data_dir_.c_str()},
              context_);
}

// "fn:" with a comma: a number, the comma and a name; what cannot be read keeps its
// previous value, and the font is loaded in any case.
void Switches::select_font_file(const char* text, const char* argument, int16_t from_user)
{
    bool digits = false;
    const char* end = nullptr;
    parse_decimal(argument, &digits, &end);
    if (!digits)
        context_.console.warn("%sno number; the font number and the file name stay as they were",
                              subject(text, from_user).c_str());
    else if (*end != ',')
        context_.console.warn("%s%s after the number ignored; the file name stays as it was",
                              subject(text, from_user).c_str(), quoted(end).c_str());
    scan_number_and_name(argument, settings_.font_number, settings_.font_file, context_.console);
    load_current_font();
}

// True when `name` leads to a file that can hold settings: a directory of that name does
// not hide the configuration file of the next place.
bool Switches::is_regular_file(const char* name) const
{
    struct stat info;
    return context_.files.stat_file(name, info) && S_ISREG(info.st_mode);
}

int16_t parse_decimal(const char* text, bool* digits, const char** end)
{
    while (is_space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint16_t value = 0;
    const char* first = text;
    while (*text >= '0' && *text <= '9') value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text++ - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    if (digits != nullptr) *digits = text != first;
    if (end != nullptr) *end = text;
    return static_cast<int16_t>(value);
}

int scan_number_and_name(const char* text, int16_t& number, char* name, const Console& console)
{
    bool digits = false;
    const char* rest = nullptr;
    const int16_t value = parse_decimal(text, &digits, &rest);
    if (!digits) return 0;
    number = value;
    if (*rest != ',') return 1;
    ++rest;
    while (is_space(*rest)) ++rest;
    std::size_t length = 0;
    while (rest[length] != '\0' && !is_space(rest[length])) ++length;
    if (length == 0) return 1;
    if (length >= name_capacity) {
        console.print("File name too long: %.*s\n", static_cast<int>(length), rest);
        return 1;
    }
    std::memcpy(name, rest, length);
    name[length] = '\0';
    return 2;
}

int16_t Switches::parse_switch(const char* text, int16_t from_user)
{
    int index = 0;
    std::size_t length = 0;
    for (; index < switch_keyword_count; ++index) {
        length = std::strlen(switch_keywords[index]);
        if (strncasecmp(text, switch_keywords[index], length) == 0) break;
    }
    if (index == switch_keyword_count) {
        if (context_.console.at_argument())
            // An absolute path is the likeliest slip: say how to give one.
            context_.raise_error(ERR_UNKNOWN_SWITCH, "matches no switch; ignored%s",
                                 std::strchr(text, '/') != nullptr ? " (a name that begins with \"/\" must follow \"--\")"
                                                                   : "");
        else if (from_user)
            context_.raise_error(ERR_UNKNOWN_SWITCH, "%s matches no switch; ignored", quoted(text).c_str());
        else
            context_.raise_error(ERR_UNKNOWN_SWITCH, "%s matches no dot command; drawn as text",
                                 quoted((std::string(".") + text).c_str()).c_str());
        return 0;
    }
    const char* argument = text + length;
    switch (index) {
    case SW_HR: if (from_user) settings_.high_resolution = 1; break;
    case SW_2D: if (from_user) settings_.mr_coding = 1; break;
    case SW_SP: settings_.short_page = 1; break;
    case SW_SEC: settings_.stop_on_error = 1; break;
    case SW_NC: settings_.dot_commands = 0; break;
    case SW_PL:
        settings_.page_lines = static_cast<int16_t>(16 * read_number(text, argument, from_user) + 8);
        settings_.short_page = 0;
        check_page_length(text, from_user);
        break;
    case SW_PI:
        settings_.page_lines = static_cast<int16_t>(98 * read_number(text, argument, from_user));
        settings_.short_page = 0;
        check_page_length(text, from_user);
        break;
    case SW_Q: settings_.quiet = 1; break;
    case SW_LM: settings_.left_margin = read_number(text, argument, from_user); break;
    case SW_FN:
        if (std::strchr(argument, ',') != nullptr) select_font_file(text, argument, from_user);
        else set_font_file(argument);
        break;
    case SW_F:
        settings_.font_number = read_number(text, argument, from_user);
        load_current_font();
        break;
    case SW_SC:
        settings_.scale_x = settings_.scale_y = read_number(text, argument, from_user);
        check_scale(text, from_user, settings_.scale_x);
        break;
    case SW_SX:
        settings_.scale_x = read_number(text, argument, from_user);
        check_scale(text, from_user, settings_.scale_x);
        break;
    case SW_SY:
        settings_.scale_y = read_number(text, argument, from_user);
        check_scale(text, from_user, settings_.scale_y);
        break;
    case SW_UTF8: settings_.utf8_text = 1; break;
    case SW_CP437: settings_.utf8_text = 0; break;
    case SW_WRAP: settings_.wrap_lines = 1; break;
    case SW_NOWRAP: settings_.wrap_lines = 0; break;
    }
    return 1;
}

void Switches::init_companion_dir(const char* pelda)
{
    const char* value = pelda;
    if (value == nullptr) value = ".";
    // The DOS build takes an empty value for the current directory as well.
    if (context_.variant == Variant::dos && value[0] == '\0') value = ".";
    if (!copy_name(settings_.companion_dir, value)) {
        context_.console.print("Directory name too long: %s\n", value);
        std::strcpy(settings_.companion_dir, ".");
    }
}

void Switches::read_configuration()
{
    char path[name_capacity];
    bool composed = std::snprintf(path, sizeof path, "%s\\telk.cnf", settings_.companion_dir) < static_cast<int>(sizeof path);

    const char* name = nullptr;
    if (is_regular_file("telk.cnf")) name = "telk.cnf";
    else if (composed && is_regular_file(path)) name = path;
    if (name == nullptr) return;
    FileHandle file(context_.files.open_for_reading(name, "r"));
    if (file == nullptr) return;

    // Diagnostics name the file found and the line, counted as an editor counts it.
    std::string found;
    context_.files.find_file(name, found);
    Console::Place place(context_.console, Console::Place::file, found);
    long next_line = 1;
    char line[132];  // at most 131 characters a read; a longer line goes on in the next read
    int length = 0;
    while (read_text_line(file.get(), line, sizeof line, &length)) {
        place.line = next_line;
        if (line[length - 1] == '\n') ++next_line;
        trim_line_end(line);
        if (line[0] == '#') continue;
        if (char* blank = std::strchr(line, ' ')) *blank = '\0';
        parse_switch(line, 1);
    }
}

void trim_line_end(char* line)
{
    std::size_t length = std::strlen(line);
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) < 32) line[--length] = '\0';
}

}  // namespace telk
