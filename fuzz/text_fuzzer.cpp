// Fuzz target: text conversion with dot commands. The input is a mode byte and then up
// to five files separated by the byte 0x1E: a.txt, b.txt, c.txt, img.pcx and f.fnt,
// written into the scratch directory, so that .INCLUDE:, .OVERLAY: and .fn: find them by
// their names. a.txt is converted as the run converts its first input (and b.txt as a
// second one when the mode asks), the images still open are coded, and the fax file is
// checked whole.
//
// mode bit 0: fine resolution (/hr); bit 1: MR coding (/2d); bit 2: short pages (/sp);
// bit 3: font (bits 4-5) of f.fnt loaded first (/fn:n,f.fnt); bit 6: b.txt as a second
// input; bit 7: the DOS variant.
//
// Each input is converted twice: by a wired run, whose image slots are
// checked after every input, and then by the converter's run as the program calls it with
// the same command line. The program must end with the wired run's first error and leave
// the same fax file, or none at all when a ".sec" stopped the run.
//
// A document can ask for a great deal of output with few bytes (a large vertical scale,
// long pages, includes of includes). Inputs whose estimated output exceeds a budget of
// scan lines are skipped, so that every run stays short; the large values themselves
// are exercised by the switch target and by the end-to-end tests. Inputs of which any
// file is a document are skipped too: converting, including or overlaying it would start
// Ghostscript (see harness.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fax_check.h"
#include "harness.h"

namespace {

constexpr char separator = 0x1E;
constexpr const char* file_names[] = {"a.txt", "b.txt", "c.txt", "img.pcx", "f.fnt"};
constexpr long scan_line_budget = 10000;

bool starts_with_ignoring_case(const std::string& text, std::size_t at, const char* word)
{
    for (std::size_t i = 0; word[i] != '\0'; ++i)
        if (at + i >= text.size() || (text[at + i] | 0x20) != word[i]) return false;
    return true;
}

// The scan lines that converting `all` could produce at most, roughly; -1 when a dot
// command could ask for a vertical scale above 16 or pages longer than 1200 lines.
long estimated_scan_lines(const std::string& all, bool fine)
{
    long includes = 0;
    long lines = 3;
    long form_feeds = 3;
    long scale = 1;
    long page = 1078;
    bool wraps = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\n') ++lines;
        if (all[i] == '\f') ++form_feeds;
        if (all[i] != '.') continue;
        if (starts_with_ignoring_case(all, i + 1, "include:")) ++includes;
        // A wrapped line can become as many lines as it has characters.
        if (starts_with_ignoring_case(all, i + 1, "wrap")) wraps = true;
        const bool scale_y = starts_with_ignoring_case(all, i + 1, "sc:") || starts_with_ignoring_case(all, i + 1, "sy:");
        const bool lines_per_inch = starts_with_ignoring_case(all, i + 1, "pi:");
        if (scale_y || lines_per_inch || starts_with_ignoring_case(all, i + 1, "pl:")) {
            const std::string argument = all.substr(i + 4, 32);
            const int16_t n = telk::parse_decimal(argument.c_str());
            if (scale_y) scale = std::max<long>(scale, n);
            else page = std::max<long>(page, static_cast<int16_t>(lines_per_inch ? 98 * n : 16 * n + 8));
        }
    }
    if (includes > 8 || scale > 16 || page > 1200) return -1;
    if (wraps) lines += static_cast<long>(all.size());
    const long copies = 1 + includes;
    const long height = all.find("TELKFNT") != std::string::npos ? 127 : 16;
    const long resolution = fine ? 2 : 1;
    return copies * (lines * height * scale * resolution + form_feeds * page * resolution + 16 * static_cast<long>(all.size()));
}

// The files of the input, in the order of file_names: as many as it holds.
std::vector<std::string> split_files(const std::string& all)
{
    std::vector<std::string> files;
    std::size_t start = 0;
    for (std::size_t i = 0; i < std::size(file_names) && start <= all.size(); ++i) {
        const std::size_t end = std::min(all.find(separator, start), all.size());
        files.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

void check_document(uint8_t mode, const std::vector<std::string>& files, telk::Variant variant)
{
    fuzz::Scratch scratch;
    for (std::size_t i = 0; i < files.size(); ++i) scratch.write(file_names[i], files[i]);
    std::vector<std::string> inputs = {"a.txt"};
    if ((mode >> 6) & 1) inputs.push_back("b.txt");
    std::vector<std::string> switches;
    if (mode & 1) switches.push_back("hr");
    if ((mode >> 1) & 1) switches.push_back("2d");
    if ((mode >> 2) & 1) switches.push_back("sp");
    if ((mode >> 3) & 1) switches.push_back("fn:" + std::to_string((mode >> 4) & 3) + ",f.fnt");

    fuzz::WiredOutcome wired;
    {
        fuzz::WiredRun run(scratch, variant);
        const bool finished = run.until_stopped([&] {
            for (const std::string& text : switches) run.switches.parse_switch(text.c_str(), 1);
            run.start_fax();
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                if (i > 0) run.end_page();
                run.coder.blank_lines(8);
                std::strcpy(run.input_name, inputs[i].c_str());
                run.convert_input(run.input_name);
                run.check_slots();
            }
            run.finish_fax();
        });
        run.check_first_error({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        wired = fuzz::take_outcome(scratch, run, finished);
    }

    std::vector<std::string> args = inputs;
    args.push_back(fuzz::fax_name);
    for (const std::string& text : switches) args.push_back("/" + text);
    fuzz::check_program_agrees(scratch, variant, args, wired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    const long estimate = estimated_scan_lines(all, mode & 1);
    if (estimate < 0 || estimate > scan_line_budget) return 0;
    const std::vector<std::string> files = split_files(all);
    for (const std::string& file : files)
        if (fuzz::rendered_by_ghostscript(file)) return 0;
    check_document(mode, files, fuzz::variant_of((mode >> 7) & 1));
    return 0;
}
