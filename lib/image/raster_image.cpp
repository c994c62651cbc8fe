#include "image/raster_image.h"

#include <cmath>
#include <cstring>

#include "common/errors.h"

namespace telk {

namespace {

// The size on the fax grid of `pixels` at `resolution` pixels per inch, at least 1.
long grid_size(uint32_t pixels, double resolution, double grid)
{
    const double size = std::floor(pixels * grid / resolution + 0.5);
    return size < 1 ? 1 : static_cast<long>(size);
}

// Files store resolutions rounded: 25 pixels per inch as 984 per metre (24.994 per
// inch), 9600 as 377953 per metre (9600.006); a hair outside the range is within it.
constexpr double resolution_tolerance = 0.001;  // of the value

bool believable(double resolution)
{
    return resolution >= raster_min_resolution * (1 - resolution_tolerance) &&
           resolution <= raster_max_resolution * (1 + resolution_tolerance);
}

}  // namespace

const char* raster_format_name(InputKind format)
{
    switch (format) {
    case InputKind::png: return "PNG";
    case InputKind::tiff: return "TIFF";
    case InputKind::jpeg: return "JPEG";
    case InputKind::pdf: return "PDF";
    case InputKind::postscript: return "PostScript";
    default: return "image";
    }
}

namespace {

// The width of the image on the grid: the source's, scaled when a resolution is believed.
int grid_width(const GreyRows& r)
{
    if (!believable(r.x_resolution) || !believable(r.y_resolution)) return static_cast<int>(r.width);
    return static_cast<int>(std::min<long>(grid_size(r.width, r.x_resolution, fax_pixels_per_inch), 1L << 30));
}

}  // namespace

RasterImage::RasterImage(std::unique_ptr<GreyRows> rows, const RasterPlacement& placement)
    : rows_(std::move(rows)), binariser_(grid_width(*rows_))
{
    const GreyRows& r = *rows_;
    if (believable(r.x_resolution) && believable(r.y_resolution)) {
        width_ = grid_width(r);
        height_ = grid_size(r.height, r.y_resolution, placement.lines_per_inch);
    } else {
        width_ = static_cast<int>(r.width);
        height_ = r.height;
    }
    if (placement.fit_width > 0 && width_ > placement.fit_width) {
        // Scaled down as a whole, so that the letters keep their shape.
        height_ = std::max(1L, static_cast<long>(std::floor(static_cast<double>(height_) * placement.fit_width / width_ + 0.5)));
        width_ = placement.fit_width;
        binariser_ = Binariser(width_);
    }
    line_width_ = placement.line_width > 0 ? placement.line_width : width_;
    first_pixel_ = placement.first_pixel + (placement.centre_in > 0 ? (placement.centre_in - width_) / 2 : 0);
}

std::unique_ptr<RasterImage> open_raster_image(InputKind format, std::FILE* file, RasterRefusal& refusal,
                                               HeldPixels* held, ImageLibraries* libraries)
{
    std::unique_ptr<GreyRows> rows = format == InputKind::png    ? open_png_rows(file, refusal, held, libraries)
                                     : format == InputKind::jpeg ? open_jpeg_rows(file, refusal, libraries)
                                                                 : open_tiff_rows(file, refusal, libraries);
    if (rows == nullptr) return nullptr;
    // A photo is most often far larger than a page (a phone's 4000 pixels at 72 per inch):
    // it is scaled down to fit the width a fax line has after its border.
    RasterPlacement placement;
    if (format == InputKind::jpeg) placement.fit_width = photo_fit_width;
    const long source_pixels = static_cast<long>(rows->width) * rows->height;
    if (source_pixels > raster_max_source_pixels) {
        refusal.code = ERR_NOT_PCX;
        refusal.why = std::to_string(rows->width) + " x " + std::to_string(rows->height) + " pixels, more than the " +
                      std::to_string(raster_max_source_pixels) + " an image may have";
        return nullptr;
    }
    auto image = std::make_unique<RasterImage>(std::move(rows), placement);
    if (image->height() > raster_max_grid_lines) {
        refusal.code = ERR_NOT_PCX;
        refusal.why = std::to_string(image->height()) + " lines on the fax grid";
        if (image->scaled()) refusal.why += " (from " + std::to_string(image->rows().height) + " rows)";
        char metres[32];
        std::snprintf(metres, sizeof metres, "%.1f", raster_max_grid_lines / fax_lines_per_inch * 0.0254);
        refusal.why += ", more than the " + std::to_string(raster_max_grid_lines) + " (" + metres +
                       " metres of paper) an image may take";
        return nullptr;
    }
    if (image->width() > raster_max_line_width) {
        refusal.code = ERR_PCX_WIDTH;
        refusal.why = std::to_string(image->width()) + " pixels wide";
        if (image->scaled())
            refusal.why += " on the fax grid (" + std::to_string(image->rows().width) + " at " +
                           std::to_string(static_cast<long>(image->rows().x_resolution + 0.5)) + " pixels per inch)";
        refusal.why += ", more than the 1728 of a fax line";
        return nullptr;
    }
    return image;
}

bool RasterImage::read_source_row()
{
    if (rows_read_ == rows_->height || !rows_->read_row(source_row_.data())) {
        if (rows_read_ < rows_->height) failed_ = true;
        return false;
    }
    ++rows_read_;
    sum_source_row();
    return true;
}

// Sums source_row_ over each fax pixel into row_sums_: source pixel i covers
// [i * W, (i + 1) * W), fax pixel x covers [x * w, (x + 1) * w).
void RasterImage::sum_source_row()
{
    const int64_t w = rows_->width, W = width_;
    std::fill(row_sums_.begin(), row_sums_.end(), 0);
    int64_t x = 0;
    for (int64_t i = 0; i < w; ++i) {
        int64_t from = i * W;
        const int64_t to = from + W;
        while (from < to) {
            const int64_t end = std::min(to, (x + 1) * w);
            row_sums_[static_cast<std::size_t>(x)] += source_row_[static_cast<std::size_t>(i)] * (end - from);
            from = end;
            if (end == (x + 1) * w) ++x;
        }
    }
}

// Builds the next grey line of the fax grid in grey_; false when the image has ended.
bool RasterImage::next_grey_line()
{
    if (line_ == height_) return false;
    const std::size_t source_width = rows_->width;
    if (grey_.empty()) {
        source_row_.resize(source_width);
        grey_.resize(static_cast<std::size_t>(width_));
        if (scaled()) {
            row_sums_.resize(static_cast<std::size_t>(width_));
            line_sums_.resize(static_cast<std::size_t>(width_));
        }
    }
    if (!scaled()) {
        // The rows are the grid's lines: read straight into the line.
        if (!rows_->read_row(grey_.data())) {
            failed_ = true;
            return false;
        }
        ++rows_read_;
        ++line_;
        return true;
    }
    // Source row j covers [j * H, (j + 1) * H), fax line y covers [y * h, (y + 1) * h).
    const int64_t h = rows_->height, H = height_;
    const int64_t low = line_ * h, high = low + h;
    std::fill(line_sums_.begin(), line_sums_.end(), 0);
    for (;;) {
        if (!have_row_ || int64_t{rows_read_} * H <= low) {
            if (!read_source_row()) return false;
            have_row_ = true;
        }
        const int64_t row_low = (int64_t{rows_read_} - 1) * H, row_high = row_low + H;
        const int64_t weight = std::min(high, row_high) - std::max(low, row_low);
        for (std::size_t x = 0; x < line_sums_.size(); ++x) line_sums_[x] += row_sums_[x] * weight;
        if (row_high >= high) break;
        have_row_ = false;
    }
    const int64_t area = static_cast<int64_t>(source_width) * h;
    for (std::size_t x = 0; x < grey_.size(); ++x) grey_[x] = static_cast<uint8_t>((line_sums_[x] + area / 2) / area);
    ++line_;
    return true;
}

bool RasterImage::next_line(uint8_t* bits)
{
    // The binariser looks a few lines ahead: lines go in until the one wanted comes out.
    // After the last line, or a row that cannot be read, the lines read before come out.
    for (;;) {
        std::memset(bits, 0xFF, static_cast<std::size_t>((line_width_ + 7) / 8));
        if (binariser_.take_line(bits, first_pixel_, line_width_)) return true;
        if (binariser_.finished()) return false;
        if (!failed_ && next_grey_line())
            binariser_.add_line(grey_.data());
        else
            binariser_.finish();
    }
}

}  // namespace telk
