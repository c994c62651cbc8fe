#pragma once
// Images as two-colour lines of the fax grid. The file is read a row at a time (through
// libpng, libtiff, libjpeg, each loaded when first needed, or from Ghostscript's rendering
// of a document page); every colour type and depth is brought to 8-bit grey (alpha laid
// over white); an image that states its resolution is scaled to the fax grid by
// averaging the pixels each fax pixel covers; then the binariser (binariser.h) makes it
// black and white, which leaves an image of black and white pixels exactly as it is.
// Memory stays at a few rows whatever the height, except for an image that must be held
// whole (an interlaced PNG, a JPEG to be turned upright, a document page).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/binariser.h"
#include "image/grey_rows.h"
#include "image/image_libraries.h"
#include "image/input_kind.h"

namespace telk {

// "PNG", "TIFF", "JPEG", "PDF" or "PostScript", for messages.
const char* raster_format_name(InputKind format);

// The pixels that interlaced PNG images, read whole, may take together.
inline constexpr long interlaced_png_pixel_limit = 16L * 1024 * 1024;
// What one image may be, far beyond any real page, so that a small file that claims a
// huge image is refused before the work: lines on the fax grid (32768 at 196 lines per
// inch are 4.2 metres of paper) and source pixels read (a 16384 x 16384 scan).
inline constexpr long raster_max_grid_lines = 32768;
inline constexpr long raster_max_source_pixels = 256L * 1024 * 1024;
inline constexpr int raster_max_line_width = 1728;        // pixels of a fax line
// A JPEG photo wider than this on the fax grid is scaled down to it: the pixels of a fax
// line after its 64-pixel border.
inline constexpr int photo_fit_width = 1664;

// The pixels that the interlaced images open at once (overlays) take together, each read
// whole: one budget for all of them, so that ten take no more memory than one. An image
// takes its share when it is opened and gives it back when it is closed, so the budget
// must outlive the images opened against it.
class HeldPixels {
public:
    explicit HeldPixels(long limit = interlaced_png_pixel_limit) : limit_(limit), left_(limit) {}
    HeldPixels(const HeldPixels&) = delete;
    HeldPixels& operator=(const HeldPixels&) = delete;

    long limit() const { return limit_; }
    long left() const { return left_; }
    // Takes `pixels`; false, taking nothing, when fewer are left.
    bool take(long pixels)
    {
        if (pixels > left_) return false;
        left_ -= pixels;
        return true;
    }
    void give_back(long pixels) { left_ += pixels; }

private:
    long limit_;
    long left_;
};

// Where an image's lines go: the grid it is scaled to, and the line it is placed in.
struct RasterPlacement {
    double lines_per_inch = fax_lines_per_inch;  // of the grid (98 or 196)
    int fit_width = 0;    // when above 0, an image wider than this is scaled down to it
    int line_width = 0;   // pixels of each line handed out; 0: the image's width
    int first_pixel = 0;  // where the image's first pixel lands in the line (may be < 0)
    int centre_in = 0;    // when above 0, the image is centred in a line this wide first
};

// A page of a document or a printed page: at 196 lines per inch (`fine`) or 98, scaled
// down to the fax line's 1728 pixels when wider, and centred in them.
inline RasterPlacement page_placement(bool fine)
{
    RasterPlacement placement;
    placement.lines_per_inch = fine ? fax_lines_per_inch : fax_lines_per_inch / 2;
    placement.fit_width = raster_max_line_width;
    placement.line_width = raster_max_line_width;
    placement.centre_in = raster_max_line_width;
    return placement;
}

// One image, opened, as lines of the fax grid.
class RasterImage {
public:
    // Takes the rows of an opened image; works out the size on the fax grid.
    explicit RasterImage(std::unique_ptr<GreyRows> rows, const RasterPlacement& placement = {});

    int width() const { return width_; }    // pixels of the image across (after scaling)
    long height() const { return height_; }  // lines (after scaling)
    const GreyRows& rows() const { return *rows_; }
    // Whether the source rows are scaled to fit the fax grid.
    bool scaled() const { return width_ != static_cast<int>(rows_->width) || height_ != static_cast<long>(rows_->height); }

    // The next line, as (line width + 7) / 8 bytes: most significant bit leftmost, 1 white, the
    // bits past the width white. False when the image has ended, or when a row could not
    // be read (failed() then tells).
    bool next_line(uint8_t* bits);
    bool failed() const { return failed_; }

private:
    bool next_grey_line();
    bool read_source_row();
    void sum_source_row();

    std::unique_ptr<GreyRows> rows_;
    int width_ = 0;
    int line_width_ = 0;
    int first_pixel_ = 0;
    long height_ = 0;
    long line_ = 0;  // lines handed out
    bool failed_ = false;

    // Scaling: source pixel i covers [i * width_, (i + 1) * width_) and fax pixel x covers
    // [x * source width, (x + 1) * source width) of one axis; rows alike.
    std::vector<uint8_t> source_row_;
    std::vector<int64_t> row_sums_;   // the current source row, summed over each fax pixel
    std::vector<int64_t> line_sums_;  // the fax line being built, summed over its rows
    uint32_t rows_read_ = 0;
    bool have_row_ = false;

    std::vector<uint8_t> grey_;  // the line of the fax grid being handed to the binariser
    Binariser binariser_;
};

// The readers of each format: the header read and checked, ready for the first row.
// An interlaced PNG takes its pixels from `held`, or from a budget of its own when null.
// The format's library comes from `libraries`, or is loaded for the image alone when
// null; when it cannot be loaded, the image is refused (refusal.library_missing).
std::unique_ptr<GreyRows> open_png_rows(std::FILE* file, RasterRefusal& refusal, HeldPixels* held = nullptr,
                                        ImageLibraries* libraries = nullptr);
std::unique_ptr<GreyRows> open_tiff_rows(std::FILE* file, RasterRefusal& refusal, ImageLibraries* libraries = nullptr);
std::unique_ptr<GreyRows> open_jpeg_rows(std::FILE* file, RasterRefusal& refusal, ImageLibraries* libraries = nullptr);

// Opens the image at the start of `file` (which stays the caller's) and reads its header;
// `format` is InputKind::png, InputKind::tiff or InputKind::jpeg. Null when it cannot be used, with
// `refusal` filled: among the reasons, an image of more than raster_max_source_pixels or
// raster_max_grid_lines (ERR_NOT_PCX). An interlaced PNG takes its pixels from `held`
// (see HeldPixels), or from a budget of its own when null. The format's library comes
// from `libraries` (see the readers above).
std::unique_ptr<RasterImage> open_raster_image(InputKind format, std::FILE* file, RasterRefusal& refusal,
                                               HeldPixels* held = nullptr, ImageLibraries* libraries = nullptr);

}  // namespace telk
