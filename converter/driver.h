#pragma once
// The spine of the converter: the command line, the error codes and the exit status,
// and the hand-over of each input file to the converter for its kind.

#include <cstdint>

#include "file_names.h"

// Error codes are also the exit statuses users see, so their numbers are fixed.
enum ErrorCode : int16_t {
    ERR_INPUT_NOT_FOUND = 1,  // an input cannot be opened ("File %s not found !")
    ERR_LINE_TOO_LONG = 2,    // a text line was cut
    ERR_FONT_FILE = 3,        // the font file is missing or not a font file
    ERR_FONT_NUMBER = 4,      // the font number is not in the font file
    ERR_FONT_TOO_LARGE = 5,   // the font's glyphs do not fit the glyph memory
    ERR_PCX_OPEN = 6,         // no free image slot, or the image cannot be opened
    ERR_NOT_PCX = 7,          // not a PCX file
    ERR_PCX_COLOURS = 8,      // not 1 bit per pixel in 1 plane
    ERR_PCX_WIDTH = 9,        // wider than 1728 pixels
    ERR_UNKNOWN_SWITCH = 10,  // a switch or dot command matches no keyword
    ERR_TEXT_OPEN = 11,       // a text file cannot be read
    ERR_FAX_FILE = 12,        // the fax file cannot be created or written; ends the run
};

enum InputKind : int16_t { INPUT_MISSING = 0, INPUT_PCX = 1, INPUT_TEXT = 2 };

extern int16_t first_error;
extern char input_name[name_capacity];   // the input being converted; dot commands reuse it
extern char output_name[name_capacity];  // the fax file

// Records `code` unless an error came first. Under stop-on-error the run ends here: the
// fax file (when there is one) is finished and deleted, and the status is the first error.
void raise_error(int16_t code);

// Prints the usage text and ends the run with status 1.
[[noreturn]] void print_usage();

// Applies the switches of the command line at once and counts its names; the last name
// is the fax file, copied into output_name. "--" ends the switches. Prints the usage text
// (and ends the run) unless there are at least two names.
int16_t scan_command_line(int argc, char** argv);

// Copies the i-th name (counting from 1, switches skipped) into `destination`
// (name_capacity bytes).
void pick_input_name(int16_t i, int argc, char** argv, char* destination);

// Opens the input to tell a PCX image (first byte 10) from a text file. A missing input
// is reported ("File %s not found !", error 1). An empty file counts as text.
InputKind probe_input(const char* name);

// Converts the named file onto the current page as the kind probe_input finds. Returns
// non-zero when it was handed to a converter, 0 when it was missing.
int16_t convert_input(const char* name);

// The whole run: banner, settings, fax file, every input, exit status.
int telk_main(int argc, char** argv);
