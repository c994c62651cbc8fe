// Fuzz target: switches and the configuration file. The input is a mode byte and text.
// Either the text is the configuration file "telk.cnf", read by read_configuration, or
// each of its lines is one switch for parse_switch, from the command line or as a dot
// command. Every switch with a plain effect is checked against the keyword table and the
// decimal rule (16-bit, modulo 65536). Then a page is made with the settings that result:
// one text line drawn and the page ended, and the fax file is checked whole. Font
// switches find a font file of two fonts under the names f.fnt and telk.fnt.
//
// mode bit 0: the text is telk.cnf; bit 1: switches come from dot commands (from_user 0);
// bit 2: no text line on the page.
//
// The vertical scale is held at 16 at most for the drawing, so that a run stays short;
// larger scales are drawn by the end-to-end tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>

#include "driver.h"
#include "fax_check.h"
#include "harness.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_input.h"

namespace {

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

// Applies one switch and checks what it did against the keyword table.
void apply_switch(const char* text, int16_t from_user)
{
    static const char* const keywords[] = {"hr", "2d", "sp", "sec", "nc", "pl:", "pi:", "q", "lm:", "fn:", "f", "sc:", "sx:", "sy:"};
    int index = 0;
    for (; index < 14; ++index)
        if (strncasecmp(text, keywords[index], std::strlen(keywords[index])) == 0) break;
    const Settings before = settings;
    const int16_t error_before = first_error;
    const int16_t result = parse_switch(text, from_user);
    settings.stop_on_error = 0;

    if (index == 14) {
        if (result != 0) invariant_broken(std::string("no keyword, yet accepted: ") + text);
        if (error_before == 0 && first_error != ERR_UNKNOWN_SWITCH) invariant_broken("unknown switch not recorded");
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
    default: break;
    }
    if (std::memchr(settings.font_file, '\0', sizeof settings.font_file) == nullptr) invariant_broken("font_file unterminated");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    harness_init();
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    disarm_stop_on_error(text);

    start_run();
    const std::string fonts = sample_font_file();
    write_scratch("f.fnt", fonts);
    write_scratch("telk.fnt", fonts);
    enter_scratch();
    if (mode & 1) {
        write_scratch("telk.cnf", text);
        read_configuration();
        settings.stop_on_error = 0;
    } else {
        const int16_t from_user = (mode >> 1) & 1 ? 0 : 1;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = std::min(text.find('\n', start), text.size());
            // A switch is a C string: a zero byte ends it.
            const std::string line = text.substr(start, end - start);
            apply_switch(line.c_str(), from_user);
            start = end + 1;
        }
    }

    settings.scale_y = std::min<int16_t>(settings.scale_y, 16);
    start_fax();
    blank_lines(8);
    if (!((mode >> 2) & 1)) {
        const char sample[] = "Fax \x1bUunderlined\x1bu text";
        std::memcpy(text_line, sample, sizeof sample);
        text_length = static_cast<int16_t>(sizeof sample - 1);
        put_text_line();
    }
    finish_fax();
    static const int16_t switch_errors[] = {ERR_LINE_TOO_LONG, ERR_FONT_FILE, ERR_FONT_NUMBER, ERR_FONT_TOO_LARGE, ERR_UNKNOWN_SWITCH, 0};
    check_first_error(switch_errors);
    leave_scratch();
    return 0;
}
