// Fuzz target: switches and the configuration file. The input is a mode byte and text.
// Either the text is the configuration file "telk.cnf", read by read_configuration, or
// each of its lines is one switch for parse_switch, from the command line or as a dot
// command. Every switch with a plain effect is checked against the keyword table and the
// decimal rule (16-bit, modulo 65536). Then a page is made with the settings that result:
// one text line drawn and the page ended, and the fax file is checked whole. Font
// switches find a font file of two fonts under the names f.fnt and telk.fnt.
//
// mode bit 0: the text is telk.cnf; bit 1: switches come from dot commands (from_user 0);
// bit 2: no text line on the page; bit 3: the DOS variant; bit 4: the wired run alone.
//
// The switches go to the settings of a wired run, which are checked after each one; "sec"
// may stop the run at the next error. Unless bit 4 says otherwise, switches from the
// command line or from telk.cnf are then given to the converter's run as the program
// calls it, with the text line in a file: the program must end with the wired run's first
// error and leave the same fax file, or none at all when the run stopped. (That run costs
// as much as the wired one; the fuzzer reaches both kinds of input by flipping the bit.)
//
// The vertical scale is held at 16 at most for the drawing, a page longer than long_page
// lines is not filled to its length (as /sp asks), and only the first line_budget lines of
// the text are taken (each may load a font file, twice), so that a run stays short;
// larger scales, long pages and long configuration files are run by the end-to-end tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "fax_check.h"
#include "harness.h"

namespace {

constexpr int long_page = 256;
constexpr std::size_t line_budget = 32;

// The decimal rule, written out again: white space, a sign, digits; kept modulo 65536.
int16_t reference_decimal(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = (value * 10 + static_cast<uint32_t>(*text++ - '0')) & 0xFFFF;
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The keywords in the order they are tried, written out again.
constexpr const char* keywords[] = {"hr", "2d", "sp",  "sec", "nc",  "pl:",  "pi:", "q",
                                    "lm:", "fn:", "f", "sc:", "sx:", "sy:", "utf8", "cp437", "wrap", "nowrap"};
constexpr int keyword_count = sizeof keywords / sizeof keywords[0];

// Applies one switch to the wired run and checks what it did against the keyword table.
// Under stop-on-error an error stops it (telk::RunStopped): a switch that matches no
// keyword must have been recorded first.
void apply_switch(fuzz::WiredRun& run, const char* text, int16_t from_user)
{
    int index = 0;
    for (; index < keyword_count; ++index)
        if (strncasecmp(text, keywords[index], std::strlen(keywords[index])) == 0) break;
    telk::Settings& settings = run.settings;
    const telk::Settings before = settings;
    const std::size_t errors_before = run.errors.size();
    int16_t result = -1;
    try {
        result = run.switches.parse_switch(text, from_user);
    } catch (const telk::RunStopped&) {
        if (index == keyword_count && (run.errors.size() != errors_before + 1 || run.errors.back() != telk::ERR_UNKNOWN_SWITCH))
            invariant_broken(std::string("stopped, but not by the unknown switch: ") + text);
        throw;
    }

    if (index == keyword_count) {
        if (result != 0) invariant_broken(std::string("no keyword, yet accepted: ") + text);
        if (run.errors.size() != errors_before + 1 || run.errors.back() != telk::ERR_UNKNOWN_SWITCH)
            invariant_broken("unknown switch not recorded");
        return;
    }
    if (result != 1) invariant_broken(std::string("keyword refused: ") + text);
    const char* argument = text + std::strlen(keywords[index]);
    const int16_t n = reference_decimal(argument);
    auto expect = [&](bool holds, const char* what) {
        if (!holds) invariant_broken(std::string(what) + " after switch: " + text);
    };
    switch (index) {
    case 0: expect(settings.high_resolution == (from_user ? 1 : before.high_resolution), "high_resolution"); break;
    case 1: expect(settings.mr_coding == (from_user ? 1 : before.mr_coding), "mr_coding"); break;
    case 2: expect(settings.short_page == 1, "short_page"); break;
    case 3: expect(settings.stop_on_error == 1, "stop_on_error"); break;
    case 4: expect(settings.dot_commands == 0, "dot_commands"); break;
    case 5:
        expect(settings.page_lines == static_cast<int16_t>(16 * n + 8), "page_lines");
        expect(settings.short_page == 0, "short_page");
        break;
    case 6:
        expect(settings.page_lines == static_cast<int16_t>(98 * n), "page_lines");
        expect(settings.short_page == 0, "short_page");
        break;
    case 7: expect(settings.quiet == 1, "quiet"); break;
    case 8: expect(settings.left_margin == n, "left_margin"); break;
    case 10: expect(settings.font_number == n, "font_number"); break;
    case 11: expect(settings.scale_x == n && settings.scale_y == n, "scale"); break;
    case 12: expect(settings.scale_x == n && settings.scale_y == before.scale_y, "scale_x"); break;
    case 13: expect(settings.scale_y == n && settings.scale_x == before.scale_x, "scale_y"); break;
    case 14: expect(settings.utf8_text == 1, "utf8_text"); break;
    case 15: expect(settings.utf8_text == 0, "utf8_text"); break;
    case 16: expect(settings.wrap_lines == 1, "wrap_lines"); break;
    case 17: expect(settings.wrap_lines == 0, "wrap_lines"); break;
    default: break;
    }
    if (std::memchr(settings.font_file, '\0', sizeof settings.font_file) == nullptr) invariant_broken("font_file unterminated");
}

void check_switches(uint8_t mode, const std::string& text, telk::Variant variant)
{
    fuzz::Scratch scratch;
    // Only a switch that begins with "f" loads a font: the files cost every other input
    // two writes and are left out there.
    if (text.find_first_of("fF") != std::string::npos) {
        const std::string& fonts = fuzz::sample_font_file();
        scratch.write("f.fnt", fonts);
        scratch.write("telk.fnt", fonts);
    }
    const bool configuration = mode & 1;
    const int16_t from_user = (mode >> 1) & 1 ? 0 : 1;
    const std::string line = (mode >> 2) & 1 ? "" : "Fax \x1bUunderlined\x1bu text";
    // The program reads the text line from here; a font switch may name it too.
    scratch.write("in.txt", line.empty() ? line : line + "\n");
    std::vector<std::string> lines;
    if (configuration) {
        scratch.write("telk.cnf", text);
    } else {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    fuzz::WiredOutcome wired;
    std::optional<int16_t> scale_y;  // once every switch is taken
    bool held_short = false;         // a long page not filled
    bool wraps = false;              // the line would be wrapped, which the wired run does not model
    {
        fuzz::WiredRun run(scratch, variant);
        const bool finished = run.until_stopped([&] {
            if (configuration) run.switches.read_configuration();
            // A switch is a C string: a zero byte ends it.
            for (const std::string& each : lines) apply_switch(run, each.c_str(), from_user);

            run.settings.scale_y = std::min<int16_t>(run.settings.scale_y, 16);
            scale_y = run.settings.scale_y;
            held_short = run.settings.page_length() > long_page;
            wraps = run.settings.wrap_lines != 0;
            if (held_short) run.settings.short_page = 1;
            run.start_fax();
            run.coder.blank_lines(8);
            if (!line.empty()) {
                std::memcpy(run.text.text_line, line.c_str(), line.size() + 1);
                run.text.text_length = static_cast<int16_t>(line.size());
                run.text.put_text_line();
            }
            run.finish_fax();
        });
        run.check_first_error({telk::ERR_LINE_TOO_LONG, telk::ERR_FONT_FILE, telk::ERR_FONT_NUMBER,
                               telk::ERR_FONT_TOO_LARGE, telk::ERR_UNKNOWN_SWITCH});
        wired = fuzz::take_outcome(scratch, run, finished);
    }
    // Dot commands read from a text file take other paths (includes, "nc" ending them),
    // so only the program's own ways of taking switches are compared. The wired run draws
    // its line as it stands; a wrapped line is the text target's to compare.
    if ((!configuration && from_user == 0) || (mode >> 4) & 1 || wraps) return;

    std::vector<std::string> args = {"in.txt", fuzz::fax_name};
    for (const std::string& each : lines) args.push_back("/" + each);
    if (scale_y.has_value()) args.push_back("/sy:" + std::to_string(*scale_y));
    if (held_short) args.push_back("/sp");
    fuzz::check_program_agrees(scratch, variant, args, wired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t end = 0;
    for (std::size_t line = 0; line < line_budget && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    if (end != std::string::npos) text.resize(end);
    check_switches(mode, text, fuzz::variant_of((mode >> 3) & 1));
    return 0;
}
