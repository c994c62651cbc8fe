// Fuzz target: pdtelkfnt's conversion of the companion product's font file. The input is
// a mode byte and the file "pelda.fnt". Bits 0-1 of the mode say what lies where the
// output goes first: nothing, a font file of ours, some other file, or an empty file.
//
// Whatever the bytes: a file shorter than the three blocks writes nothing (status 2);
// another file there that is not a font file is left as it was (status 3); otherwise the
// output is the magic, the font count 3 and each block unchanged behind its 26-byte
// header, at its place (status 0). No temporary file is ever left beside it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/console.h"
#include "fax_check.h"
#include "fontconv/font_converter.h"
#include "harness.h"

namespace {

// Where each block of the input lies in the output, behind the file's 8 bytes and the
// headers before it.
struct Block {
    std::size_t input_offset;
    std::size_t size;
    std::size_t output_offset;
};
constexpr Block blocks[] = {{0, 8192, 8 + 26}, {8192, 16384, 8 + 26 + 8192 + 26}, {24576, 24576, 8 + 3 * 26 + 24576}};
constexpr std::size_t output_size = 8 + 3 * 26 + 49152;

void expect(bool holds, const std::string& what)
{
    if (!holds) invariant_broken("pdtelkfnt: " + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int before = data[0] & 3;
    const uint8_t* pelda = data + 1;
    const std::size_t pelda_size = size - 1;

    fuzz::Scratch scratch;
    scratch.write("pelda.fnt", pelda, pelda_size);
    const std::string old_font = "TELKFNT\x01 an older font file";
    const std::string other = "a letter that is no font file\n";
    std::optional<std::string> old;
    if (before == 1) old = old_font;
    if (before == 2) old = other;
    if (before == 3) old = "";
    if (old) scratch.write("telk.fnt", *old);

    const telk::Console console(scratch.messages(), scratch.diagnostics(), "pdtelkfnt");
    telk::FontConverter converter(console);
    const int status =
        converter.convert_fonts(scratch.path_of("pelda.fnt").c_str(), scratch.path_of("telk.fnt").c_str());
    const std::optional<std::string> output = scratch.read("telk.fnt");

    if (pelda_size < static_cast<std::size_t>(telk::pelda_font_size)) {
        expect(status == telk::exit_input_short, "a short file gave status " + std::to_string(status));
        expect(output == old, "a short file changed the output");
    } else if (before == 2) {
        expect(status == telk::exit_output_failed, "a file that is no font file was not refused");
        expect(output == old, "a file that is no font file was changed");
    } else {
        expect(status == telk::exit_done, "a complete file gave status " + std::to_string(status));
        expect(output.has_value() && output->size() == output_size, "the output is not three fonts long");
        expect(output->compare(0, 8, std::string("TELKFNT\x03", 8)) == 0, "the output does not begin with the magic");
        for (const Block& block : blocks)
            expect(std::memcmp(output->data() + block.output_offset, pelda + block.input_offset, block.size) == 0,
                   "a block was not copied unchanged to its place");
    }
    // Nothing beside the output: the directory holds the input and the output alone.
    scratch.remove("pelda.fnt");
    scratch.remove("telk.fnt");
    expect(scratch.empty(), "a temporary file was left beside the output");
    return 0;
}
