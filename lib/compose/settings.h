#pragma once
// The settings of a run, and the three ways of changing them: the configuration file,
// switches on the command line and dot commands in text files, all through parse_switch.

#include <cstdint>
#include <string>

#include "common/run_context.h"
#include "compose/font.h"

namespace telk {

// The settings of a run: one value, changed by the configuration file, then the command
// line, then dot commands while text is read; nothing resets it between inputs.
struct Settings {
    int16_t high_resolution;  // fine vertical resolution
    int16_t mr_coding;        // MR mode: the tag bit after every EOL
    int16_t short_page;       // pages are not padded to page_lines
    int16_t stop_on_error;    // the first error ends the run
    int16_t dot_commands;     // text lines beginning with "." are commands
    int16_t page_lines;       // page length in normal-resolution scan lines
    int16_t quiet;            // no progress messages
    int16_t left_margin;      // text margin in units of 16 pixels
    int16_t font_number;      // font to load from font_file, counted from 0
    char font_file[name_capacity];
    int16_t scale_x;
    int16_t scale_y;
    char companion_dir[name_capacity];  // from the environment variable "PELDA"
    int16_t utf8_text;        // text files read from now on are decoded as UTF-8
    int16_t wrap_lines;       // text lines wider than the page go on in the lines after

    // The page length in scan lines of the output resolution (16-bit, as it was always
    // computed).
    int16_t page_length() const
    {
        return high_resolution ? static_cast<int16_t>(2 * page_lines) : page_lines;
    }
};

// The settings a run of `variant` starts with.
Settings default_settings(Variant variant);

inline constexpr int switch_keyword_count = 18;
// Tried in this order; the first keyword that the text begins with (ignoring case) wins.
extern const char* const switch_keywords[switch_keyword_count];

// The three ways of changing the settings (the configuration file, the command line and
// dot commands) all go through one parse_switch; a font switch loads its font at once.
class Switches {
public:
    Switches(Settings& settings, Font& font, const RunContext& context)
        : settings_(settings), font_(font), context_(context)
    {
    }

    // Applies one switch text (without its "/" or "."). `from_user` is 1 for the command
    // line and the configuration file, 0 for dot commands, which may not change the
    // resolution or the coding. Returns 1 when a keyword matched, 0 (after recording
    // error 10) when none did. A number without digits or with text after it, a page
    // length that is not positive and a scale below 1 are taken as written and warned
    // about on the diagnostic stream.
    int16_t parse_switch(const char* text, int16_t from_user);

    // Sets companion_dir from the value of the environment variable "PELDA" (null when it
    // is not set).
    void init_companion_dir(const char* pelda);

    // Sets the directory of the fonts installed with the programs: the third place a font
    // file is looked for (see FontRequest). Empty: none.
    void set_data_dir(std::string dir) { data_dir_ = std::move(dir); }

    // Applies "telk.cnf" of the current directory, or else the one in companion_dir: one
    // switch per line, without its "/", read in pieces of at most 131 characters; "#"
    // starts a comment line and a blank ends the switch. CR LF line ends and a Ctrl-Z
    // that ends the file read as they did on the system such files were written on.
    // Diagnostics name the file found and the line.
    void read_configuration();

private:
    void set_font_file(const char* name);
    void select_font_file(const char* text, const char* argument, int16_t from_user);
    std::string subject(const char* text, int16_t from_user) const;
    int16_t read_number(const char* text, const char* argument, int16_t from_user) const;
    void check_page_length(const char* text, int16_t from_user) const;
    void check_scale(const char* text, int16_t from_user, int16_t scale) const;
    void load_current_font();
    bool is_regular_file(const char* name) const;

    Settings& settings_;
    Font& font_;
    const RunContext& context_;
    std::string data_dir_;
};

// Reads a decimal number as the switches take it: leading white space, an optional sign,
// digits up to the first non-digit, kept modulo 65536. `digits` (if given) tells whether
// any digit was found; none reads as 0. `end` (if given) receives the first unread byte.
int16_t parse_decimal(const char* text, bool* digits = nullptr, const char** end = nullptr);

// Reads "%hd,%s" the way the switches and dot commands take it: a number (as
// parse_decimal, but at least one digit), a comma, then a name that skips leading white
// space and ends at the first white space. Returns how many of the two were read; what is
// not read is left alone. A name too long for any path is reported on `console` and not
// read.
int scan_number_and_name(const char* text, int16_t& number, char* name, const Console& console);

// Removes the trailing characters whose codes (unsigned) are below 32.
void trim_line_end(char* line);

}  // namespace telk
