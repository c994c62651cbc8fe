// How long the coder takes for one scan line of each kind, and for repeating a line by
// copying its bytes; beside each, the bit-at-a-time model coder of tests/ on the same
// line, as the coder was before it appended whole codes.
//
// Run from the bench build: t4_coder_bench (optionally --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "bench_run.h"
#include "reference_coder.h"

using namespace telk;

namespace {

ScanLine white_line()
{
    ScanLine line;
    line.fill(0xFF);
    return line;
}

// Alternating runs of 1 to 2 * mean pixels over the 1664 codable pixels.
ScanLine runs_line(int mean)
{
    std::mt19937 random(static_cast<unsigned>(mean));
    std::uniform_int_distribution<int> length(1, 2 * mean);
    ScanLine line = white_line();
    bool black = false;
    for (int x = 0; x < 1664;) {
        const int end = std::min(1664, x + length(random));
        for (; x < end; ++x)
            if (black) line[x >> 3] = static_cast<uint8_t>(line[x >> 3] & ~(0x80 >> (x & 7)));
        black = !black;
    }
    return line;
}

ScanLine kind_of_line(int kind)
{
    switch (kind) {
    case 0: return white_line();
    case 1: return runs_line(40);  // a line of text: runs of a few pixels to a few dozen
    case 2: return runs_line(3);   // dense: a halftone
    default: return runs_line(1);  // every pixel a run, about
    }
}

// 4096 different lines like those of a page of small print: white gaps of 1 to 24 pixels
// between black strokes of 1 to 4, about 150 runs a line. The lines differ, so that the
// branch predictor cannot learn one of them by heart as it does in the single-line cases.
std::vector<ScanLine> print_lines()
{
    std::mt19937 random(1728);
    std::uniform_int_distribution<int> gap(1, 24);
    std::uniform_int_distribution<int> stroke(1, 4);
    std::vector<ScanLine> lines(4096, white_line());
    for (ScanLine& line : lines) {
        for (int x = gap(random); x < 1664;) {
            const int end = std::min(1664, x + stroke(random));
            for (; x < end; ++x) line[x >> 3] = static_cast<uint8_t>(line[x >> 3] & ~(0x80 >> (x & 7)));
            x += gap(random);
        }
    }
    return lines;
}

void finish(benchmark::State& state)
{
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void encode_scan_line(benchmark::State& state)
{
    BenchRun run;
    const ScanLine line = kind_of_line(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        run.coder.encode_scan_line(line);
        run.keep_in_buffer();
    }
    finish(state);
}

void encode_scan_line_bit_by_bit(benchmark::State& state)
{
    ReferenceCoder model(0);
    const ScanLine line = kind_of_line(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        model.encode_scan_line(line);
        keep_in_buffer(model);
    }
    finish(state);
}

void encode_print_lines(benchmark::State& state)
{
    BenchRun run;
    const std::vector<ScanLine> lines = print_lines();
    std::size_t next = 0;
    for (auto _ : state) {
        run.coder.encode_scan_line(lines[next]);
        next = (next + 1) % lines.size();
        run.keep_in_buffer();
    }
    finish(state);
}

// A line repeated by the vertical scale: copied rather than coded.
void repeat_scan_line(benchmark::State& state)
{
    BenchRun run;
    const ScanLine line = kind_of_line(static_cast<int>(state.range(0)));
    run.coder.encode_scan_line(line);
    for (auto _ : state) {
        if (!run.coder.repeat_scan_line()) run.coder.encode_scan_line(line);
        run.keep_in_buffer();
    }
    finish(state);
}

void blank_lines(benchmark::State& state)
{
    BenchRun run;
    for (auto _ : state) {
        run.coder.blank_lines(100);
        run.keep_in_buffer();
    }
    state.counters["lines/s"] =
        benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void blank_lines_bit_by_bit(benchmark::State& state)
{
    ReferenceCoder model(0);
    for (auto _ : state) {
        model.blank_lines(100);
        keep_in_buffer(model);
    }
    state.counters["lines/s"] =
        benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// 0 white, 1 text, 2 dense, 3 a run per pixel
BENCHMARK(encode_scan_line)->DenseRange(0, 3);
BENCHMARK(encode_scan_line_bit_by_bit)->DenseRange(0, 3);
BENCHMARK(encode_print_lines);
BENCHMARK(repeat_scan_line)->DenseRange(0, 3);
BENCHMARK(blank_lines);
BENCHMARK(blank_lines_bit_by_bit);

}  // namespace
