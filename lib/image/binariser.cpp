#include "image/binariser.h"

#include <algorithm>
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
    // An all-white line (most of a page of text) needs no minima: the window's lines being
    // all white is enough to know the result.
    line.white = std::all_of(grey, grey + n, [](uint8_t v) { return v == 255; });
    if (line.white) return;
    uint8_t* low = line.low.data();
    uint8_t* high = line.high.data();
    const uint8_t* first = padded + (fill_reach - radius);
    for (std::size_t x = 0; x < n; ++x) {
        uint8_t lo = first[x], hi = first[x];
        for (int k = 1; k < window; ++k) {
            lo = std::min(lo, first[x + static_cast<std::size_t>(k)]);
            hi = std::max(hi, first[x + static_cast<std::size_t>(k)]);
        }
        low[x] = lo;
        high[x] = hi;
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
        std::fill(low_.begin(), low_.end(), 255);
        std::fill(high_.begin(), high_.end(), 0);
        bool any_white = false;
        for (long j = from; j < to; ++j) {
            const Line& other = ring(j);
            if (other.white) {
                any_white = true;
                continue;
            }
            for (std::size_t x = 0; x < low_.size(); ++x) {
                low_[x] = std::min(low_[x], other.low[x]);
                high_[x] = std::max(high_[x], other.high[x]);
            }
        }
        if (any_white) std::fill(high_.begin(), high_.end(), 255);
        binarise(line, bits, first_pixel, line_pixels);
    }
    ++taken_;
    return true;
}

namespace {

// Whether a pixel out at fill_reach is of the same flat area as `value`, or of a sharply
// different thing beside it.
bool fill_side(int other, int value)
{
    const int difference = other > value ? other - value : value - other;
    return difference == 0 || difference >= Binariser::edge_range;
}

}  // namespace

void Binariser::binarise(const Line& line, uint8_t* bits, int first_pixel, int line_pixels)
{
    const uint8_t* grey = line.grey.data() + fill_reach;
    const int n = width_;
    const bool forward = taken_ % 2 == 0;
    const int step = forward ? 1 : -1;
    // error_*[x] belongs to pixel x; the ends have room for a neighbour outside.
    int* const error_this = error_this_.data() + 1;
    int* const error_next = error_next_.data() + 1;
    for (int k = 0; k < n; ++k) {
        const int x = forward ? k : n - 1 - k;
        const auto at = static_cast<std::size_t>(x);
        const int value = grey[at];
        const int low = low_[at], high = high_[at];
        // Flat: no change in the window, and out at fill_reach pixels on either side the
        // same grey or something sharply different (the letters of text on a fill); a step
        // of a ramp or a shading, a few pixels a grey level, is never flat.
        const bool flat = high == low && fill_side(grey[x - fill_reach], value) && fill_side(grey[x + fill_reach], value);
        bool black;
        if (high - low >= edge_range) {
            black = 2 * value < low + high;
        } else if (flat && value >= light_fill) {
            black = false;
        } else if (flat && value <= dark_fill) {
            black = true;
        } else if (value >= paper_white) {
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
        const int pixel = first_pixel + x;
        if (black && pixel >= 0 && pixel < line_pixels)
            bits[pixel / 8] = static_cast<uint8_t>(bits[pixel / 8] & ~(0x80 >> (pixel % 8)));
    }
}

}  // namespace telk
