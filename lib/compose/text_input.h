#pragma once
// Text files become fax pages: lines read and trimmed, dot commands carried out, tabs
// expanded, lines cut to 200 characters and 1600 pixels, pages broken at form feeds and
// when full, and each line handed to the rasteriser.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "common/file_names.h"
#include "common/run_context.h"
#include "compose/font.h"
#include "compose/image_slots.h"
#include "compose/settings.h"
#include "compose/text_rasteriser.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

namespace telk {

inline constexpr int text_line_capacity = 200;
inline constexpr int text_read_size = 255;    // one read: up to 254 characters and a zero
inline constexpr int text_fit_pixels = 1600;  // text ends by scan_line pixel 1599
inline constexpr int max_include_depth = 64;

// Replaces each tab of `line` (a read buffer of text_read_size bytes) by spaces up to the
// next multiple of 8; stops once the line holds more than 200 characters.
void expand_tabs(char* line);

// What ".INCLUDE:" calls back into: the run converts the named file, PCX image or text,
// onto the current page.
class InputConverter {
public:
    // Returns non-zero when the file was handed to a converter, 0 when it was missing.
    virtual int16_t convert_input(const char* name) = 0;

protected:
    ~InputConverter() = default;
};

// Everything the text input works with, borrowed from the run.
struct TextInputParts {
    Settings& settings;
    Switches& switches;
    const Font& font;
    T4Coder& coder;
    FaxWriter& fax;
    ImageSlots& images;
    TextRasteriser& rasteriser;
    InputConverter& inputs;
    // The run's name of the input being converted (name_capacity bytes). A dot command
    // writes the file it names there; a name that cannot be read leaves it as it was.
    char* input_name;
};

class TextInput {
public:
    TextInput(const TextInputParts& parts, const RunContext& context) : parts_(parts), context_(context) {}

    // Converts the whole text file, open at its start as `file` (see rereadable_stream),
    // onto the current page and those after it; `identity` is fstat() of the file behind
    // it. A file that fails to be read, or that would include itself (under any name) or
    // nest more than 64 deep, records error 11 and converts nothing.
    void convert_text(const char* path, FileHandle file, const struct stat& identity);
    // Carries out a dot command. Returns 1 when the line is consumed, 0 when it is to be
    // drawn as text.
    int16_t handle_dot_command(char* line);
    // Breaks the page when it is full, counts the line and reports progress, fits the line
    // into 1600 pixels (error 2 when it is cut) and draws it.
    void put_text_line();

    char text_line[text_line_capacity + 1]{};
    int16_t text_length = 0;

private:
    // A text file open in the chain of includes.
    struct OpenText {
        dev_t device;
        ino_t inode;
    };

    const char* refuse_nesting(const struct stat& identity);
    void break_page();
    int measured_width(uint8_t c) const;
    int scaled_width(uint8_t c) const;
    // Wrapping (the "wrap" switch): the characters of a read, decoded, go onto the line
    // being filled, which is drawn and begun again whenever it would not fit; a line of
    // the file ends with end_wrapped_text().
    void wrap_text(const char* text);
    void add_wrapped_character(char c);
    void break_wrapped_line();
    void end_wrapped_text();
    void draw_line(const char* text, std::size_t length);

    TextInputParts parts_;
    const RunContext& context_;
    OpenText open_texts_[max_include_depth]{};
    int open_text_count_ = 0;

    // The wrapped line being filled (at most 201 characters: one more than a line holds
    // shows that it is full), its width in pixels with the left margin, whether its last
    // character is an escape that waits for the byte it switches with, whether a line of
    // the text being wrapped has been drawn, and whether the last read ended inside a line
    // of the file (the next read goes on with it: no dot command there).
    std::string wrap_line_;
    long wrap_width_ = 0;
    bool wrap_escape_open_ = false;
    bool wrap_drew_ = false;
    bool wrap_continues_ = false;
};

}  // namespace telk

