#pragma once
// Text files become fax pages: lines read and trimmed, dot commands carried out, tabs
// expanded, lines cut to 200 characters and 1600 pixels, pages broken at form feeds and
// when full, and each line handed to the rasteriser.

#include <cstdint>

inline constexpr int text_line_capacity = 200;
inline constexpr int text_read_size = 255;    // one read: up to 254 characters and a zero
inline constexpr int text_fit_pixels = 1600;  // text ends by scan_line pixel 1599
inline constexpr int max_include_depth = 64;

extern char text_line[text_line_capacity + 1];
extern int16_t text_length;

// Converts the whole text file onto the current page and those after it. A file that
// cannot be read, or that would include itself (under any name) or nest more than 64
// deep, records error 11 and converts nothing.
void convert_text(const char* path);
// Carries out a dot command. Returns 1 when the line is consumed, 0 when it is to be
// drawn as text.
int16_t handle_dot_command(char* line);
// Replaces each tab of `line` (a read buffer of text_read_size bytes) by spaces up to the
// next multiple of 8; stops once the line holds more than 200 characters.
void expand_tabs(char* line);
// Breaks the page when it is full, counts the line and reports progress, fits the line
// into 1600 pixels (error 2 when it is cut) and draws it.
void put_text_line();
