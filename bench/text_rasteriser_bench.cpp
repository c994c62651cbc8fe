// How long a full text line takes to code, and what the whole-byte step over paper bytes
// saves. The fax goes to /dev/null, so the coder's output costs only its buffer copies.
//
// Run from the bench build: text_rasteriser_bench (optionally --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver.h"
#include "fax_writer.h"
#include "font.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_input.h"
#include "text_rasteriser.h"

namespace {

// 100 characters, the most a line of the built-in font holds at margin 0.
std::string full_line(const std::string& pattern)
{
    std::string line;
    while (line.size() < 100) line += pattern;
    line.resize(100);
    return line;
}

const std::string prose = full_line("The quick brown fox jumps over the lazy dog; 0123456789 (TELEFAX) ");
const std::string spaces = full_line(" ");
const std::string blocks = full_line("\xDB");                  // full block: all ink
const std::string shades = full_line("\xB0\xB1\xB2");          // shades: no whole byte at all

// The built-in font, the default settings and a fax file in /dev/null.
void start_fax()
{
    font = builtin_font();
    init_font_tables();
    std::snprintf(output_name, sizeof output_name, "%s", "/dev/null");
    create_fax();
    write_header();
}

void set_line(const std::string& text)
{
    std::memcpy(text_line, text.data(), text.size());
    text_line[text.size()] = '\0';
    text_length = static_cast<int16_t>(text.size());
}

// rasterise_row as it would be without the whole-byte step: every glyph pixel is looked
// at. Otherwise the same work: escapes, glyphless characters, the line-end limit.
void rasterise_row_pixel_by_pixel(const uint8_t* line, int16_t n, int8_t row)
{
    ++fax.scan_lines;
    const int scale = settings.scale_x > 0 ? settings.scale_x : 1;
    int16_t position = 0;
    int16_t colour = 1;
    int16_t white = 1;
    int length = 64 + (settings.left_margin > 0 ? 16 * settings.left_margin : 0);
    if (length > fax_line_width) length = fax_line_width;
    auto add = [&](int16_t pixel_white, int count) {
        const int room = fax_line_width - position - length;
        if (count > room) count = room;
        if (count <= 0) return;
        if (pixel_white == white) {
            length += count;
            return;
        }
        position = put_run(static_cast<int16_t>(length), position, colour, 0);
        white = pixel_white;
        length = count;
    };
    for (int16_t i = 0; i < n; ++i) {
        if (line[i] == 27) {
            ++i;
            underline_on = i < n && line[i] == 'U' ? 1 : 0;
            continue;
        }
        int c = line[i];
        if (font.glyph_bits[c] == nullptr) c = ' ';
        if (font.glyph_bits[c] == nullptr) continue;
        const int w = static_cast<int8_t>(font.glyph_width[c]);
        const uint8_t* bits = font.glyph_bits[c] + font.glyph_stride[c] * row;
        for (int x = 0; x < w; ++x) add(static_cast<int16_t>((bits[x >> 3] >> (7 - (x & 7))) & 1), scale);
    }
    if (white) {
        put_run(static_cast<int16_t>(length), position, colour, 1);
    } else {
        position = put_run(static_cast<int16_t>(length), position, colour, 0);
        put_run(1, position, colour, 1);
    }
}

void finish(benchmark::State& state)
{
    std::fclose(fax.file);
    fax.file = nullptr;
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// draw_text_line for one full line: 16 scan lines of the built-in font.
void draw_line(benchmark::State& state, const std::string& text)
{
    start_fax();
    set_line(text);
    for (auto _ : state) draw_text_line();
    finish(state);
}

void code_rows_pixel_by_pixel()
{
    const uint8_t* line = reinterpret_cast<const uint8_t*>(text_line);
    for (int row = 0; row < font.cell_height; ++row) rasterise_row_pixel_by_pixel(line, text_length, static_cast<int8_t>(row));
}

// The coded bytes of one line, from a fresh fax file.
std::string coded_once(void (*code)())
{
    start_fax();
    code();
    const std::string bytes(reinterpret_cast<const char*>(fax.buffer), static_cast<std::size_t>(fax.byte_count));
    std::fclose(fax.file);
    fax.file = nullptr;
    return bytes;
}

// The same 16 rows coded by the copy above, with no whole-byte step.
void draw_line_pixel_by_pixel(benchmark::State& state, const std::string& text)
{
    set_line(text);
    // The comparison only means something if both code the very same bits.
    if (coded_once(draw_text_line) != coded_once(code_rows_pixel_by_pixel)) {
        state.SkipWithError("the pixel-by-pixel copy codes other bits than draw_text_line");
        return;
    }
    start_fax();
    for (auto _ : state) code_rows_pixel_by_pixel();
    finish(state);
}

BENCHMARK_CAPTURE(draw_line, prose, prose);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, prose, prose);
BENCHMARK_CAPTURE(draw_line, spaces, spaces);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, spaces, spaces);
BENCHMARK_CAPTURE(draw_line, full_blocks, blocks);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, full_blocks, blocks);
BENCHMARK_CAPTURE(draw_line, shades, shades);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, shades, shades);

}  // namespace
