#pragma once
// PNG and TIFF images written by the tests themselves, sample by sample, so that every
// value a reader must hand over is known: layouts that netpbm and libtiff's tools do not
// write (alpha of either kind, many extra samples, rows at the readers' limits) among them.

#include <cstdint>
#include <functional>

#include "support.h"

// The value of sample `sample` (0 the first) of pixel (x, y), within the bit depth.
using SampleOf = std::function<unsigned(uint32_t x, uint32_t y, unsigned sample)>;

// A PNG image through libpng: `colour_type` and `bit_depth` as libpng names them
// (PNG_COLOR_TYPE_GRAY_ALPHA, 8, ...); interlaced (Adam7) when asked.
struct PngImage {
    uint32_t width = 1;
    uint32_t height = 1;
    int colour_type = 0;
    int bit_depth = 8;
    bool interlaced = false;
    SampleOf sample;
    uint32_t pixels_per_metre = 0;  // the resolution stated (pHYs) on both axes; 0: none
};
Bytes png_file(const PngImage& image);

// A TIFF in one strip, little-endian, written byte by byte (no libtiff): uncompressed,
// or the strip's bytes as given, compressed as `compression` says.
struct TiffImage {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t photometric = 1;  // 0 white is zero, 1 black is zero, 2 RGB
    uint16_t bits = 8;         // per sample: 8 or 16 (any when compressed)
    uint16_t samples = 1;      // per pixel
    // The kind of each sample after the colour (ExtraSamples): 0 unspecified, 1
    // associated (premultiplied) alpha, 2 unassociated alpha. Left out when empty.
    std::vector<uint16_t> extra_samples;
    SampleOf sample;
    uint16_t compression = 1;  // 1 none; otherwise `strip` holds the data so compressed
    Bytes strip = {};
};
Bytes tiff_file(const TiffImage& image);

// A JPEG stream of one grey component that claims `columns` x `rows` pixels: a frame
// header (progressive or baseline), the tables it needs and the start of a scan. Only the
// header is ever looked at: the image must be refused, or accepted, before decoding.
Bytes jpeg_stream(bool progressive, uint16_t columns, uint16_t rows);

// A Group 4 TIFF that claims `width` x `height` pixels and holds 8 bytes of data: only its
// header is ever read, by a reader that must refuse it before the work.
Bytes g4_claim(uint32_t width, uint32_t height);
