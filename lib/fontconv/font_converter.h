#pragma once
// Turns the companion product's "pelda.fnt" (three headerless blocks of 256 glyphs)
// into the converter's "telk.fnt", whose fonts 0, 1 and 2 are those blocks, unchanged,
// each behind a FontHeader.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "common/console.h"
#include "common/font_header.h"

namespace telk {

inline constexpr int glyph_slot_count = 256;
inline constexpr int glyph_slot_size = 96;     // the largest glyph: 3 bytes x 32 rows
inline constexpr long pelda_font_size = 49152;  // the three blocks; later bytes are not read

// Exit statuses of the run.
inline constexpr int exit_done = 0;
inline constexpr int exit_input_missing = 1;  // "pelda.fnt" not found or not readable
inline constexpr int exit_input_short = 2;    // "pelda.fnt" ends (or fails) before 49152 bytes
// "telk.fnt" could not be created, written or put in place, or is refused: it is the input,
// or an existing file that is not a font file
inline constexpr int exit_output_failed = 3;

// One conversion of "pelda.fnt" into "telk.fnt" (or of the files named). Messages go to
// the console's message stream, a line for each failure to its diagnostic stream.
class FontConverter {
public:
    explicit FontConverter(const Console& console) : console_(console) {}
    FontConverter(const FontConverter&) = delete;
    FontConverter& operator=(const FontConverter&) = delete;
    ~FontConverter();

    // The whole run over "pelda.fnt" and "telk.fnt" in the current directory (an existing
    // entry that matches "telk.fnt" ignoring case is the one replaced); returns the exit
    // status. An existing font file is replaced only by a complete new one, and a symbolic
    // link by that name keeps leading to it. Every failure is printed as a message and
    // described in a line on the console's diagnostic stream.
    int convert_fonts();
    // The same run from the file `input` (looked up as the converter looks up its inputs)
    // into the file `output` (written under the name as given); the messages name them.
    // Null for either stands for its default above.
    int convert_fonts(const char* input, const char* output);

    // Reads 256 glyphs of `rows` rows of `bytes_per_row` bytes from the current position
    // of input_file, glyph c into slot c. bytes_per_row x rows must fit a slot. False when
    // the file ends or fails first; the slots then hold what was read.
    bool read_glyphs(int bytes_per_row, int rows);

    // Prints "Converting <name> ..." and writes font_header, then cell_height rows of
    // (cell_width + 7) / 8 bytes from each of the 256 slots, to output_file. False when a
    // write fails.
    bool write_font();

    // The glyphs of the font being converted: slot c holds character c from its first byte.
    uint8_t glyph_slots[glyph_slot_count][glyph_slot_size]{};
    // The header written in front of the font being converted.
    FontHeader font_header{};
    // The open input ("pelda.fnt") and output (the temporary that becomes "telk.fnt").
    std::FILE* input_file = nullptr;
    std::FILE* output_file = nullptr;

private:
    // The files of one run and how messages name them.
    struct Names {
        const char* input_label;   // in the messages: "PELDA.FNT" by default, else as given
        const char* input;         // the input's name as given
        const char* output_label;  // in the messages: the output's name as given or found
        const char* path;          // the file actually replaced (a link's target)
        bool replacing;            // a file is there already
    };

    int convert(Names names);
    bool create_output(const char* path, bool straight, std::string& temp);
    bool close_output(bool sync);
    void report_short_input(const Names& names, long size);
    int output_failed(const Names& names, const char* action);
    int refuse_output(const Names& names, const struct stat& existing);
    int write_fonts(const Names& names);

    const Console& console_;
    long input_bytes_read_ = 0;
};

}  // namespace telk
