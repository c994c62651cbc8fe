#pragma once
// Where the rows of an image come from, whatever its format: 8-bit grey, 0 black to 255
// white, a row at a time, with the resolution the file states. Each reader (PNG, TIFF,
// JPEG, a document page) is one GreyRows; scaling and binarising work on them alike.

#include <cstdint>
#include <string>

namespace telk {

inline constexpr uint32_t raster_max_width = 65536;       // source pixels across
inline constexpr uint32_t raster_max_height = 1u << 24;   // source rows
// An image held whole (an interlaced PNG, a JPEG to be turned upright, a document page)
// is held up to this many pixels and refused beyond: a page of 2 × 2 metres on the fax grid
// is about 64 M.
inline constexpr long held_image_pixel_limit = 64L * 1024 * 1024;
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
    bool library_missing = false;  // the format's library could not be loaded: not the file's fault
};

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

}  // namespace telk
