// How long a full text line takes to code, and what the whole-byte step over paper bytes
// saves. The fax goes to /dev/null, so the coder's output costs only its buffer copies.
//
// Run from the bench build: text_rasteriser_bench (optionally --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/run_context.h"
#include "compose/font.h"
#include "compose/pcx_images.h"
#include "compose/settings.h"
#include "compose/text_rasteriser.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

using namespace telk;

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

// The parts of a run that drawing one text line uses, wired as the run wires them: the
// built-in font, the default settings, no image open, and a fax file in /dev/null.
class LineRun final : public ErrorSink {
public:
    explicit LineRun(const std::string& text)
        : line(text.begin(), text.end()),
          length(static_cast<int16_t>(text.size()))
    {
        line.push_back(0);
        set_builtin_font(*font, variant);
        init_font_tables(*font);
        fax.create_fax("/dev/null");
        fax.write_header(settings.high_resolution, settings.mr_coding);
    }
    ~LineRun() { fax.abandon(); }
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;

    // Drawing a line of text raises no error; one that does shows in the results.
    void raise_error(int16_t code) override
    {
        if (first_error == 0) first_error = code;
    }

    static constexpr Variant variant = Variant::telk2;
    Files files;
    Console console{stdout, stderr};
    RunContext context{variant, files, console, *this};
    Settings settings = default_settings(variant);
    FaxWriter fax{files, console};
    T4Coder coder{fax};
    std::unique_ptr<Font> font = std::make_unique<Font>();
    PcxImages images{settings, coder, fax, context};
    TextRasteriser rasteriser{settings, *font, coder, fax, images};
    std::vector<uint8_t> line;  // the text followed by a 0 byte
    int16_t length;
    int16_t first_error = 0;
};

// rasterise_row as it would be without the whole-byte step: every glyph pixel is looked
// at. Otherwise the same work: escapes, glyphless characters, the line-end limit.
void rasterise_row_pixel_by_pixel(LineRun& run, int8_t row)
{
    const Settings& settings = run.settings;
    const Font& font = *run.font;
    const uint8_t* line = run.line.data();
    const int16_t n = run.length;
    ++run.fax.scan_lines;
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
        position = run.coder.put_run(static_cast<int16_t>(length), position, colour, 0);
        white = pixel_white;
        length = count;
    };
    for (int16_t i = 0; i < n; ++i) {
        if (line[i] == 27) {
            ++i;
            run.rasteriser.underline_on = i < n && line[i] == 'U' ? 1 : 0;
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
        run.coder.put_run(static_cast<int16_t>(length), position, colour, 1);
    } else {
        position = run.coder.put_run(static_cast<int16_t>(length), position, colour, 0);
        run.coder.put_run(1, position, colour, 1);
    }
}

void finish(benchmark::State& state, const LineRun& run)
{
    if (run.first_error != 0) state.SkipWithError("drawing the line raised an error");
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void draw_text_line(LineRun& run)
{
    run.rasteriser.draw_text_line(run.line.data(), run.length);
}

// draw_text_line for one full line: 16 scan lines of the built-in font.
void draw_line(benchmark::State& state, const std::string& text)
{
    LineRun run(text);
    for (auto _ : state) draw_text_line(run);
    finish(state, run);
}

void code_rows_pixel_by_pixel(LineRun& run)
{
    for (int row = 0; row < run.font->cell_height; ++row) rasterise_row_pixel_by_pixel(run, static_cast<int8_t>(row));
}

// The coded bytes of one line, from a fresh fax file.
std::string coded_once(const std::string& text, void (*code)(LineRun&))
{
    LineRun run(text);
    code(run);
    return std::string(reinterpret_cast<const char*>(run.fax.buffer), static_cast<std::size_t>(run.fax.byte_count));
}

// The same 16 rows coded by the copy above, with no whole-byte step.
void draw_line_pixel_by_pixel(benchmark::State& state, const std::string& text)
{
    // The comparison only means something if both code the very same bits.
    if (coded_once(text, draw_text_line) != coded_once(text, code_rows_pixel_by_pixel)) {
        state.SkipWithError("the pixel-by-pixel copy codes other bits than draw_text_line");
        return;
    }
    LineRun run(text);
    for (auto _ : state) code_rows_pixel_by_pixel(run);
    finish(state, run);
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
