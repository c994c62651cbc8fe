#pragma once
// Grey lines to black and white for a fax: text solid and sharp, paper and light fills
// white, pictures keeping their tone.
//
// Each pixel is judged by the 7 × 7 pixels around it (range = brightest − darkest there):
// - the border of a light fill on paper (the darkest there a light grey, the brightest
//   white, a step between them of 16 to 79 levels) is white, as the fill is, rather than
//   a dotted or black frame round it;
// - an edge (range of 64 or more: a letter's stroke, a line, the border of a box) is
//   thresholded halfway between the darkest and the brightest pixel near it, so that grey
//   text on white comes out solid black, black text on a grey fill keeps a white halo
//   instead of a stipple, and white text on black stays white;
// - a flat area (range 0, and 8 pixels to either side the same grey, paper, or something
//   sharply different, as letters on a fill are: a vector fill, paper)
//   is white when light (a fill of up to about 30 % grey), black when dark (75 % or
//   more), halftoned in between;
// - anything else (a photo, a ramp, a scan) is halftoned by error diffusion
//   (Floyd–Steinberg, serpentine), except paper, which is white: near-white (248 on), or
//   within 12 levels of the paper's own grey when the image is a scan of grey paper (the
//   commonest light grey, when it covers a quarter of the image seen so far).
// Error is carried only between halftoned pixels: a thresholded pixel neither takes nor
// passes any, so text never drags dots into the picture beside it nor the other way.
// A line of pixels that are all 0 or 255 comes out exactly as it is (every such pixel is
// an edge or flat), so black-and-white images stay exact.

#include <array>
#include <cstdint>
#include <vector>

namespace telk {

class Binariser {
public:
    // Lines of `width` pixels (at least 1).
    explicit Binariser(int width);

    // Takes the next grey line, `width` values, 0 black to 255 white.
    void add_line(const uint8_t* grey);
    // No more lines come: the last lines can be taken.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }
    // The next line in black and white, when the lines it looks at have come (the three
    // after it, or finish()): its black pixels cleared in `bits` (most significant bit
    // leftmost, pixel x at bit first_pixel + x; bits outside 0 .. line_pixels − 1 are not
    // touched), the rest left as they are. False when that line is not ready yet or every
    // line has been taken.
    bool take_line(uint8_t* bits, int first_pixel, int line_pixels);

    static constexpr int radius = 3;
    static constexpr int fill_reach = 8;
    static constexpr int edge_range = 64;
    static constexpr int light_step = 16;   // a light fill's border: a step this high...
    static constexpr int strong_step = 80;  // ...and lower than this (lighter grey text)
    static constexpr int light_fill = 176;   // a flat area this light or lighter is white
    static constexpr int dark_fill = 64;     // a flat area this dark or darker is black
    static constexpr int paper_white = 248;  // elsewhere, this light or lighter is white
    static constexpr int paper_margin = 12;  // or this close to the paper's grey, or lighter

private:
    struct Line {
        std::vector<uint8_t> grey;  // width + 2 fill_reach, the ends repeated outwards
        std::vector<uint8_t> low;   // the darkest of the 2 radius + 1 pixels around each
        std::vector<uint8_t> high;  // the brightest
        bool white = false;         // every pixel 255
    };
    Line& ring(long index) { return ring_[static_cast<std::size_t>(index % window)]; }
    void binarise(const Line& line, uint8_t* bits, int first_pixel, int line_pixels);

    static constexpr int window = 2 * radius + 1;
    int width_;
    std::vector<Line> ring_;
    long added_ = 0;
    long taken_ = 0;
    bool finished_ = false;
    std::vector<uint8_t> low_, high_;  // over the whole window, for the line being taken
    // Scratch of add_line: the darkest and brightest of each 2 and each 4 pixels.
    std::vector<uint8_t> pair_low_, pair_high_, four_low_, four_high_;
    std::vector<int> error_this_, error_next_;
    std::array<long, 64> light_counts_{};  // pixels of each light grey, 128 + 2 k and 1 more
    long seen_ = 0;                          // pixels counted
    int paper_ = paper_white;                // halftoned pixels this light are white
    std::vector<uint8_t> marks_;  // what binarise found of each pixel, whole blocks of eight
    std::vector<uint8_t> slow_;   // the blocks of eight pixels that binarise does one by one
};

}  // namespace telk
