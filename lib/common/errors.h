#pragma once
// The numbered error conditions of a conversion, the interface through which every
// subsystem records them, and the two ways a run ends early.

#include <cstdint>

namespace telk {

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

// Where subsystems record errors; the run implements it. A caller prints its message
// first, then records the code, then skips the work that failed.
class ErrorSink {
public:
    // Records `code` unless an error came first. Under stop-on-error it does not return:
    // it throws RunStopped, which unwinds to the top of the run.
    virtual void raise_error(int16_t code) = 0;

protected:
    ~ErrorSink() = default;
};

// Thrown by the run's raise_error under stop-on-error; the top finishes the fax file,
// deletes it and ends with the first error.
struct RunStopped {};

// Thrown when the fax file cannot be created, written or completed, after its message
// has been printed; the top deletes what was written and ends with the first error, or
// with ERR_FAX_FILE when there was none.
struct FaxFileFailed {};

}  // namespace telk
