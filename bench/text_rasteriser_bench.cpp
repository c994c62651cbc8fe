// How long a full text line takes to code: 16 scan lines of the built-in font, at
// vertical scale 1 and 4 (where three of every four lines are copies), and over an image.
// Beside each, the pixel-by-pixel model rasteriser of tests/ on the bit-at-a-time model
// coder, as the line was coded before; both are first checked to code the same bytes.
//
// Run from the bench build: text_rasteriser_bench (optionally --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_run.h"
#include "reference_coder.h"
#include "reference_rasteriser.h"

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
const std::string blocks = full_line("\xDB");          // full block: all ink
const std::string shades = full_line("\xB0\xB1\xB2");  // shades: a run every pixel or two
const std::string underlined = "\x1bU" + full_line("Underlined text, 16 pixels to a character. ").substr(0, 98);

// An image under the text: a white PCX image with a black frame, 1728 x 2000.
std::string framed_pcx()
{
    std::string file = full_width_pcx_header();
    for (int y = 0; y < 2000; ++y) {
        file += '\x00';
        for (int x = 1; x < 215; x += 63) file += {static_cast<char>(0xC0 | std::min(63, 215 - x)), '\xFF'};
        file += '\x00';
    }
    return file;
}

struct Line {
    explicit Line(const std::string& text) : bytes(text.begin(), text.end()), length(static_cast<int16_t>(text.size()))
    {
        bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;  // the text followed by a 0 byte
    int16_t length;
};

void finish(benchmark::State& state, int16_t first_error)
{
    if (first_error != 0) state.SkipWithError("drawing the line raised an error");
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void set_up(BenchRun& run, int scale_y, bool overlay)
{
    run.settings.scale_y = static_cast<int16_t>(scale_y);
    if (overlay) {
        run.write("under.pcx", framed_pcx());
        run.images.open_pcx("under.pcx");
    }
}

// The coded bytes of the line by the library and by the models agree.
bool codes_as_the_model(const Line& line, int scale_y, bool overlay)
{
    BenchRun run;
    set_up(run, scale_y, overlay);
    run.rasteriser.draw_text_line(line.bytes.data(), line.length);
    BenchRun images;
    set_up(images, 1, overlay);
    ReferenceCoder model(0);
    ReferenceRasteriser rasteriser(run.settings, run.font, model, [&]() -> const ScanLine& {
        images.images.fill_scan_line();
        return images.images.scan_line;
    });
    rasteriser.draw_text_line(line.bytes.data(), line.length, overlay);
    return run.coded() == model.stream();
}

void draw_line(benchmark::State& state, const std::string& text, int scale_y, bool overlay)
{
    const Line line(text);
    if (!codes_as_the_model(line, scale_y, overlay)) {
        state.SkipWithError("draw_text_line codes other bytes than the model");
        return;
    }
    BenchRun run;
    set_up(run, scale_y, overlay);
    for (auto _ : state) {
        if (overlay && run.images.open_pcx_count == 0) run.images.open_pcx("under.pcx");
        run.rasteriser.draw_text_line(line.bytes.data(), line.length);
        run.keep_in_buffer();
    }
    finish(state, run.first_error);
}

void draw_line_pixel_by_pixel(benchmark::State& state, const std::string& text, int scale_y, bool overlay)
{
    const Line line(text);
    BenchRun run;
    set_up(run, scale_y, overlay);
    ReferenceCoder model(0);
    ScanLine image;
    image.fill(0xFF);
    for (int x = 0; x < 1664; x += 8) image[x >> 3] = x == 0 || x == 1656 ? 0x7F : 0xFF;
    ReferenceRasteriser rasteriser(run.settings, run.font, model, [&]() -> const ScanLine& { return image; });
    for (auto _ : state) {
        rasteriser.draw_text_line(line.bytes.data(), line.length, overlay);
        keep_in_buffer(model);
    }
    finish(state, run.first_error);
}

BENCHMARK_CAPTURE(draw_line, prose, prose, 1, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, prose, prose, 1, false);
BENCHMARK_CAPTURE(draw_line, spaces, spaces, 1, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, spaces, spaces, 1, false);
BENCHMARK_CAPTURE(draw_line, full_blocks, blocks, 1, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, full_blocks, blocks, 1, false);
BENCHMARK_CAPTURE(draw_line, shades, shades, 1, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, shades, shades, 1, false);
BENCHMARK_CAPTURE(draw_line, underlined, underlined, 1, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, underlined, underlined, 1, false);
BENCHMARK_CAPTURE(draw_line, prose_scale_y_4, prose, 4, false);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, prose_scale_y_4, prose, 4, false);
BENCHMARK_CAPTURE(draw_line, prose_over_an_image, prose, 1, true);
BENCHMARK_CAPTURE(draw_line_pixel_by_pixel, prose_over_an_image, prose, 1, true);

}  // namespace
