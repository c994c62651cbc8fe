#include "image/binariser.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace telk {

Binariser::Binariser(int width) : width_(width < 1 ? 1 : width), ring_(window)
{
    const auto padded = static_cast<std::size_t>(width_ + 2 * fill_reach);
    for (Line& line : ring_) {
        line.grey.resize(padded);
        line.low.resize(static_cast<std::size_t>(width_));
        line.high.resize(static_cast<std::size_t>(width_));
    }
    low_.resize(static_cast<std::size_t>(width_));
    high_.resize(static_cast<std::size_t>(width_));
    marks_.resize(static_cast<std::size_t>((width_ + 7) / 8 * 8));
    for (std::vector<uint8_t>* scratch : {&pair_low_, &pair_high_, &four_low_, &four_high_})
        scratch->resize(static_cast<std::size_t>(width_ + window));
    error_this_.assign(static_cast<std::size_t>(width_) + 2, 0);
    error_next_.assign(static_cast<std::size_t>(width_) + 2, 0);
}

void Binariser::add_line(const uint8_t* grey)
{
    Line& line = ring(added_++);
    const auto n = static_cast<std::size_t>(width_);
    uint8_t* padded = line.grey.data();
    std::memcpy(padded + fill_reach, grey, n);
    std::memset(padded, grey[0], fill_reach);
    std::memset(padded + fill_reach + n, grey[n - 1], fill_reach);
    // The paper: the commonest light grey (give or take 8 levels) of the first four lines
    // and every fourth line after, when it is light (a scan of grey or yellowed paper) and
    // covers a quarter of what was seen. A photo's light tones seldom cover so much. The
    // first four lines are in before the first is taken.
    const auto first_lines = 4 * static_cast<long>(n);
    if (seen_ < first_lines || added_ % 4 == 1) {
        for (std::size_t x = 0; x < n; ++x) light_counts_[grey[x] >> 1 & 63] += grey[x] >> 7;
        seen_ += static_cast<long>(n);
        if (seen_ >= first_lines) {
            // The commonest grey within 8 levels either way: paper's noise spreads it.
            long best = -1;
            int centre = 63;
            for (int k = 63; k >= 0; --k) {
                long around = 0;
                for (int j = std::max(0, k - 4); j <= std::min(63, k + 4); ++j) around += light_counts_[static_cast<std::size_t>(j)];
                if (around > best) {
                    best = around;
                    centre = k;
                }
            }
            // Its grey: the mean of the pixels within those 8 levels.
            long weighted = 0;
            for (int j = std::max(0, centre - 4); j <= std::min(63, centre + 4); ++j)
                weighted += light_counts_[static_cast<std::size_t>(j)] * (128 + 2 * j + 1);
            const long level = best > 0 ? weighted / best : 255;
            if (level >= light_fill && 4 * best >= seen_)
                paper_ = std::min(paper_white, static_cast<int>(level) - paper_margin);
        }
    }
    // An all-white line (most of a page of text) needs no minima: the window's lines being
    // all white is enough to know the result.
    line.white = std::all_of(grey, grey + n, [](uint8_t v) { return v == 255; });
    if (line.white) return;
    uint8_t* __restrict low = line.low.data();
    uint8_t* __restrict high = line.high.data();
    const uint8_t* first = padded + (fill_reach - radius);
    // In two steps of 2 and one of 4 (pairs, then fours, then the 7 as two fours that
    // overlap), which the compiler turns into whole vectors of bytes.
    uint8_t* __restrict low2 = pair_low_.data();
    uint8_t* __restrict high2 = pair_high_.data();
    const std::size_t pairs = n + window - 2;
    for (std::size_t x = 0; x < pairs; ++x) {
        low2[x] = std::min(first[x], first[x + 1]);
        high2[x] = std::max(first[x], first[x + 1]);
    }
    uint8_t* __restrict low4 = four_low_.data();
    uint8_t* __restrict high4 = four_high_.data();
    const std::size_t fours = n + window - 4;
    for (std::size_t x = 0; x < fours; ++x) {
        low4[x] = std::min(low2[x], low2[x + 2]);
        high4[x] = std::max(high2[x], high2[x + 2]);
    }
    for (std::size_t x = 0; x < n; ++x) {
        low[x] = std::min(low4[x], low4[x + window - 4]);
        high[x] = std::max(high4[x], high4[x + window - 4]);
    }
}

bool Binariser::take_line(uint8_t* bits, int first_pixel, int line_pixels)
{
    if (taken_ == added_) return false;
    if (!finished_ && added_ <= taken_ + radius) return false;
    const long from = std::max(0L, taken_ - radius), to = std::min(added_, taken_ + radius + 1);
    const Line& line = ring(taken_);
    bool all_white = true;
    for (long j = from; j < to && all_white; ++j) all_white = ring(j).white;
    std::swap(error_this_, error_next_);
    std::fill(error_next_.begin(), error_next_.end(), 0);
    if (!all_white) {
        // The window's lines that are all white count as 255 throughout.
        const std::size_t n = low_.size();
        uint8_t* __restrict low = low_.data();
        uint8_t* __restrict high = high_.data();
        std::memset(low, 255, n);
        std::memset(high, 0, n);
        bool any_white = false;
        for (long j = from; j < to; ++j) {
            const Line& other = ring(j);
            if (other.white) {
                any_white = true;
                continue;
            }
            const uint8_t* __restrict other_low = other.low.data();
            const uint8_t* __restrict other_high = other.high.data();
            for (std::size_t x = 0; x < n; ++x) {
                low[x] = std::min(low[x], other_low[x]);
                high[x] = std::max(high[x], other_high[x]);
            }
        }
        if (any_white) std::memset(high, 255, n);
        binarise(line, bits, first_pixel, line_pixels);
    }
    ++taken_;
    return true;
}

namespace {

// Whether a pixel out at fill_reach is of the same flat area as `value`, of a sharply
// different thing beside it, or the paper round it.
bool fill_side(int other, int value)
{
    const int difference = other > value ? other - value : value - other;
    return difference == 0 || difference >= Binariser::edge_range || other >= Binariser::paper_white;
}

}  // namespace

// Clears pixel `pixel` of `bits` (black) when it lies in the line.
inline void set_black(uint8_t* bits, int pixel, int line_pixels)
{
    if (pixel >= 0 && pixel < line_pixels) bits[pixel / 8] = static_cast<uint8_t>(bits[pixel / 8] & ~(0x80 >> (pixel % 8)));
}

void Binariser::binarise(const Line& line, uint8_t* bits, int first_pixel, int line_pixels)
{
    const uint8_t* grey = line.grey.data() + fill_reach;
    const uint8_t* low = low_.data();
    const uint8_t* high = high_.data();
    const int n = width_;
    // First, blocks of eight pixels that are each white paper (a window all white) or an
    // edge (thresholded): they take no error and pass none, so they can be done in any
    // order, eight at a time. Most of a page of text is such blocks. The rest are marked
    // for the pass below. (Byte k of a block, read little-endian, is pixel 8 b + k.)
    // Each pixel marked first, a vector at a time: bit 0 black (an edge's dark side),
    // bit 1 neither paper nor an edge. 2 × grey < low + high is grey − low < high − grey.
    uint8_t* __restrict marks = marks_.data();
    for (int x = 0; x < n; ++x) {
        const uint8_t g = grey[x], lo = low[x], hi = high[x];
        const bool step = lo >= light_fill && hi >= paper_white && static_cast<uint8_t>(hi - lo) >= light_step &&
                          static_cast<uint8_t>(hi - lo) < strong_step;
        const bool edge = !step && static_cast<uint8_t>(hi - lo) >= edge_range;
        const bool paper = lo == 255 || step;
        marks[x] = static_cast<uint8_t>((edge && static_cast<uint8_t>(g - lo) < static_cast<uint8_t>(hi - g)) |
                                        (!edge && !paper) << 1);
    }
    std::memset(marks + n, 0, marks_.size() - static_cast<std::size_t>(n));
    const int blocks = (n + 7) / 8;
    slow_.assign(static_cast<std::size_t>(blocks), 0);
    bool any_slow = false;
    constexpr uint64_t slow_bits = 0x0202020202020202, black_bits = 0x0101010101010101;
    for (int b = 0; b < blocks; ++b) {
        uint64_t block;
        std::memcpy(&block, marks + 8 * b, sizeof block);
        if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
        if ((block & slow_bits) != 0) {
            slow_[static_cast<std::size_t>(b)] = 1;
            any_slow = true;
            continue;
        }
        for (uint64_t black = block & black_bits; black != 0; black &= black - 1)
            set_black(bits, first_pixel + 8 * b + std::countr_zero(black) / 8, line_pixels);
    }
    if (!any_slow) return;

    // Then the marked blocks, a pixel at a time, left to right on even lines and right to
    // left on odd ones, carrying the error of the halftoned pixels.
    const bool forward = taken_ % 2 == 0;
    const int step = forward ? 1 : -1;
    // error_*[x] belongs to pixel x; the ends have room for a neighbour outside.
    int* const error_this = error_this_.data() + 1;
    int* const error_next = error_next_.data() + 1;
    for (int k = 0; k < blocks; ++k) {
        const int b = forward ? k : blocks - 1 - k;
        if (slow_[static_cast<std::size_t>(b)] == 0) continue;
        const int from = 8 * b, to = std::min(n, from + 8);
        for (int i = 0; i < to - from; ++i) {
            const int x = forward ? from + i : to - 1 - i;
            const int value = grey[x];
            const int lo = low[x], hi = high[x];
            // Flat: no change in the window, and out at fill_reach pixels on either side
            // the same grey or something sharply different (the letters of text on a
            // fill); a step of a ramp or a shading, a few pixels a grey level, is never flat.
            const bool flat = hi == lo && fill_side(grey[x - fill_reach], value) && fill_side(grey[x + fill_reach], value);
            bool black;
            if (lo >= light_fill && hi >= paper_white && hi - lo >= light_step && hi - lo < strong_step) {
                black = false;
            } else if (hi - lo >= edge_range) {
                black = 2 * value < lo + hi;
            } else if (flat && value >= light_fill) {
                black = false;
            } else if (flat && value <= dark_fill) {
                black = true;
            } else if (value >= paper_) {
                black = false;
            } else {
                const int carried = value + error_this[x];
                black = carried < 128;
                const int error = carried - (black ? 0 : 255);
                error_this[x + step] += error * 7 / 16;
                error_next[x - step] += error * 3 / 16;
                error_next[x] += error * 5 / 16;
                error_next[x + step] += error / 16;
            }
            if (black) set_black(bits, first_pixel + x, line_pixels);
        }
    }
}

}  // namespace telk
