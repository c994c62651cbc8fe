#pragma once
// PNG and TIFF images as two-colour lines for the image slots. The file is read a row at
// a time through libpng or libtiff; every colour type and depth is brought to 8-bit grey
// (alpha laid over white); an image that states its resolution is scaled to the fax grid
// by averaging the pixels each fax pixel covers; then error diffusion (Floyd–Steinberg,
// serpentine) reduces it to black and white, which leaves an image of black and white
// pixels exactly as it is. Memory stays at a few rows whatever the height, except for an
// interlaced PNG, which libpng can only hand over whole: it is held up to
// interlaced_png_pixel_limit pixels and refused beyond.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compose/input_kind.h"

namespace telk {

// "PNG" or "TIFF", for messages.
const char* raster_format_name(InputKind format);

inline constexpr long interlaced_png_pixel_limit = 16L * 1024 * 1024;
inline constexpr uint32_t raster_max_width = 65536;       // source pixels across
inline constexpr uint32_t raster_max_height = 1u << 24;   // source rows
inline constexpr int raster_max_line_width = 1728;        // pixels of a fax line
// The resolutions believed, in pixels per inch; an image that states one outside this
// range (on either axis) is taken pixel for pixel.
inline constexpr double raster_min_resolution = 25.0;
inline constexpr double raster_max_resolution = 9600.0;
// The fax grid in fine resolution: pixels per inch across, lines per inch down.
inline constexpr double fax_pixels_per_inch = 204.0;
inline constexpr double fax_lines_per_inch = 196.0;

// Why an image could not be opened: the error code of the image slots (ERR_NOT_PCX for a
// file that is damaged or not of its format, ERR_PCX_COLOURS for a layout that cannot be
// read, ERR_PCX_WIDTH for one wider than a fax line) and what the library found.
struct RasterRefusal {
    int16_t code = 0;
    std::string why;
};

// Where the rows of an image come from: 8-bit grey, 0 black to 255 white.
class GreyRows {
public:
    virtual ~GreyRows() = default;
    // Reads the next row, `width` values. False when it cannot be read; `failure` then
    // says why.
    virtual bool read_row(uint8_t* grey) = 0;

    uint32_t width = 0;
    uint32_t height = 0;
    double x_resolution = 0;  // pixels per inch; 0 when not stated
    double y_resolution = 0;
    std::string failure;
    std::string note;  // something the user should know, such as pages left out
};

// One image, opened, as lines of the fax grid.
class RasterImage {
public:
    // Takes the rows of an opened image; works out the size on the fax grid.
    explicit RasterImage(std::unique_ptr<GreyRows> rows);

    int width() const { return width_; }    // pixels of each line (after scaling)
    long height() const { return height_; }  // lines (after scaling)
    const GreyRows& rows() const { return *rows_; }
    // Whether the source rows are scaled to fit the fax grid.
    bool scaled() const { return width_ != static_cast<int>(rows_->width) || height_ != static_cast<long>(rows_->height); }

    // The next line, as (width + 7) / 8 bytes: most significant bit leftmost, 1 white, the
    // bits past the width white. False when the image has ended, or when a row could not
    // be read (failed() then tells).
    bool next_line(uint8_t* bits);
    bool failed() const { return failed_; }

private:
    bool next_grey_line();
    bool read_source_row();
    void sum_source_row();
    void dither(uint8_t* bits);

    std::unique_ptr<GreyRows> rows_;
    int width_ = 0;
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

    // Error diffusion: the grey line, and the error carried to this line and the next.
    std::vector<int> grey_;
    std::vector<int> error_this_;
    std::vector<int> error_next_;
};

// The readers of each format: the header read and checked, ready for the first row.
std::unique_ptr<GreyRows> open_png_rows(std::FILE* file, RasterRefusal& refusal);
std::unique_ptr<GreyRows> open_tiff_rows(std::FILE* file, RasterRefusal& refusal);

// Opens the image at the start of `file` (which stays the caller's) and reads its header;
// `format` is InputKind::png or InputKind::tiff. Null when it cannot be used, with
// `refusal` filled.
std::unique_ptr<RasterImage> open_raster_image(InputKind format, std::FILE* file, RasterRefusal& refusal);

}  // namespace telk
