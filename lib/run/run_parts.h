#pragma once
// The subsystems of one conversion, wired to one another as a run needs them. The owner
// (the run, or a test or fuzz harness standing in for it) supplies the context and what
// ".INCLUDE:" calls back into; a second conversion is a second RunParts.

#include "common/file_names.h"
#include "common/run_context.h"
#include "compose/font.h"
#include "compose/image_slots.h"
#include "compose/settings.h"
#include "compose/text_input.h"
#include "compose/text_rasteriser.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

namespace telk {

struct RunParts : InputConverter {
    // `context` says which variant this is, where names lead, where messages go and where
    // errors are recorded. The settings start at the variant's defaults and the font as
    // its built-in font, whose tables init_font_tables lays out (the first thing a run
    // does).
    explicit RunParts(const RunContext& context);
    RunParts(const RunParts&) = delete;
    RunParts& operator=(const RunParts&) = delete;

    // Converts the named file onto the current page, for ".INCLUDE:": a PCX, PNG, TIFF or
    // JPEG image, or a document's first page, when its first bytes say so (input_kind);
    // a file of a binary format that cannot be converted is refused (error 7); anything
    // else (an empty file too) is text. A file that cannot be read, or the fax file being
    // written, is reported ("File %s not found !", error 1). Returns non-zero when the
    // file was converted.
    int16_t convert_input(const char* name) override { return convert_file(name, false); }
    // The same for an input of the command line: a document's pages become pages of the
    // fax, where ".INCLUDE:" takes its first page as an image.
    int16_t convert_command_line_input(const char* name) { return convert_file(name, true); }

    // Ends the current page as the run does between inputs and at the end of the run.
    void end_page() { coder.end_page(1, settings.page_length(), settings.short_page); }

    Settings settings;
    FaxWriter fax;
    T4Coder coder;
    Font font;
    Switches switches;
    ImageSlots images;
    TextRasteriser rasteriser;
    char input_name[name_capacity]{};  // the input being converted; dot commands reuse it
    TextInput text;

private:
    int16_t convert_file(const char* name, bool command_line);

    const RunContext& context_;
};

}  // namespace telk
