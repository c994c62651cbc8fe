// How long the PCX reader takes to merge the lines of an image into scan lines, decoding
// from the bytes it reads ahead; beside it, the fgetc model reader of tests/, as the
// reader was before.
//
// Run from the bench build: image_slots_bench (optionally --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "bench_run.h"
#include "reference_pcx_reader.h"

using namespace telk;

namespace {

constexpr int image_lines = 2000;

// A PCX image 1728 pixels wide of lines like those of a page of text: runs of paper bytes
// and bytes of ink, some of them long runs.
std::string text_like_pcx()
{
    std::string file = full_width_pcx_header();
    std::mt19937 random(216);
    for (int y = 0; y < image_lines; ++y) {
        for (int x = 0; x < 216;) {
            if (y % 4 == 3 || random() % 3 == 0) {
                const int count = std::min<int>(1 + static_cast<int>(random() % 40), 216 - x);
                file += static_cast<char>(0xC0 | count);
                file += static_cast<char>(0xFF);
                x += count;
            } else {
                const uint8_t ink = static_cast<uint8_t>(random());
                if (ink >= 0xC0) file += static_cast<char>(0xC1);
                file += static_cast<char>(ink);
                ++x;
            }
        }
    }
    return file;
}

void fill_scan_line(benchmark::State& state)
{
    BenchRun run;
    run.settings.high_resolution = 1;
    run.write("image.pcx", text_like_pcx());
    for (auto _ : state) {
        if (run.images.open_pcx_count == 0) {
            state.PauseTiming();
            run.images.open_pcx("image.pcx");
            state.ResumeTiming();
        }
        run.images.fill_scan_line();
        benchmark::DoNotOptimize(run.images.scan_line);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void fill_scan_line_byte_by_byte(benchmark::State& state)
{
    BenchRun run;
    run.write("image.pcx", text_like_pcx());
    std::unique_ptr<ReferencePcxReader> model;
    ScanLine line;
    for (auto _ : state) {
        if (model == nullptr || !model->is_open()) {
            state.PauseTiming();
            model = std::make_unique<ReferencePcxReader>(run.path_of("image.pcx"), 0, 216, 1728, true, Variant::telk2);
            state.ResumeTiming();
        }
        line.fill(0xFF);
        model->read_line(line);
        benchmark::DoNotOptimize(line);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(fill_scan_line);
BENCHMARK(fill_scan_line_byte_by_byte);

}  // namespace
