// JPEG images (photos) through libjpeg(-turbo), a row at a time. libjpeg is loaded when
// the first JPEG image is opened (image_libraries.h); jpeglib.h gives the types, and every
// call goes through the table of entry points of the image.
//
// libjpeg reports errors through error_exit, which must not return: it longjmps back into
// the small function that made the call, which holds nothing that needs destroying.
// The density of a JFIF header (or of an EXIF block) is the image's resolution; the EXIF
// orientation is applied, so that a phone photo taken upright comes out upright: such an
// image is read whole first (up to held_image_pixel_limit pixels).

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "image/image_libraries.h"
#include "image/raster_image.h"

namespace telk {

namespace {

// libjpeg's working memory for one image: a progressive image keeps its coefficients
// whole, 2 bytes a sample; beyond this it is refused before decoding.
constexpr long jpeg_memory_limit = 256L * 1024 * 1024;

// The entry points of libjpeg that the reader calls (jpeg_create_decompress is a macro
// over jpeg_CreateDecompress).
struct JpegApi {
    decltype(&jpeg_std_error) std_error;
    decltype(&jpeg_CreateDecompress) create_decompress;
    decltype(&jpeg_destroy_decompress) destroy_decompress;
    decltype(&jpeg_stdio_src) stdio_src;
    decltype(&jpeg_save_markers) save_markers;
    decltype(&jpeg_read_header) read_header;
    decltype(&jpeg_start_decompress) start_decompress;
    decltype(&jpeg_read_scanlines) read_scanlines;

    // Fills the table from the loaded library; false, with the name of the first entry
    // point missing, when one is not there.
    bool resolve(void* library, std::string& missing)
    {
        resolve_entry(library, "jpeg_std_error", std_error, missing);
        resolve_entry(library, "jpeg_CreateDecompress", create_decompress, missing);
        resolve_entry(library, "jpeg_destroy_decompress", destroy_decompress, missing);
        resolve_entry(library, "jpeg_stdio_src", stdio_src, missing);
        resolve_entry(library, "jpeg_save_markers", save_markers, missing);
        resolve_entry(library, "jpeg_read_header", read_header, missing);
        resolve_entry(library, "jpeg_start_decompress", start_decompress, missing);
        resolve_entry(library, "jpeg_read_scanlines", read_scanlines, missing);
        return missing.empty();
    }
};

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string message;
    bool damaged = false;  // libjpeg warned of corrupt data (and went on with grey)
};

void on_error(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    error->message = text;
    std::longjmp(error->jump, 1);
}

// A warning (level −1) is of damaged data, which libjpeg would paint grey and pass over.
void on_message(j_common_ptr info, int level)
{
    if (level >= 0) return;
    auto* error = reinterpret_cast<JpegError*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    error->message = text;
    error->damaged = true;
    // Damaged data is refused, so there is no use in letting libjpeg go on: past the end
    // of a cut file it would ask for more input (and warn) again for every block. Ended
    // as error_exit ends, back in the call that is waiting for it.
    std::longjmp(error->jump, 1);
}

uint16_t read16(const uint8_t* at, bool little)
{
    return little ? static_cast<uint16_t>(at[0] | at[1] << 8) : static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t read32(const uint8_t* at, bool little)
{
    return little ? static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24)
                  : static_cast<uint32_t>(static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]);
}

}  // namespace

// What an EXIF block (the APP1 marker's data, "Exif\0\0" and a TIFF structure) says about
// the image: its orientation (1 to 8; 1 upright) and its resolution. Every offset is
// checked against the block's length.
struct ExifFacts {
    int orientation = 1;
    double x_resolution = 0, y_resolution = 0;
};

ExifFacts read_exif(const uint8_t* data, std::size_t size)
{
    ExifFacts facts;
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return facts;
    const uint8_t* tiff = data + 6;
    const std::size_t length = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return facts;
    if (read16(tiff + 2, little) != 42) return facts;
    const uint32_t directory = read32(tiff + 4, little);
    if (directory > length || length - directory < 2) return facts;
    const unsigned entries = read16(tiff + directory, little);
    double x = 0, y = 0;
    int unit = 2;
    auto rational = [&](uint32_t offset) {
        if (offset > length || length - offset < 8) return 0.0;
        const uint32_t over = read32(tiff + offset + 4, little);
        return over == 0 ? 0.0 : static_cast<double>(read32(tiff + offset, little)) / over;
    };
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = directory + 2 + 12 * static_cast<std::size_t>(i);
        if (at + 12 > length) break;
        const uint16_t tag = read16(tiff + at, little), type = read16(tiff + at + 2, little);
        if (tag == 0x0112 && type == 3) {
            const int value = read16(tiff + at + 8, little);
            if (value >= 1 && value <= 8) facts.orientation = value;
        } else if (tag == 0x011A && type == 5) {
            x = rational(read32(tiff + at + 8, little));
        } else if (tag == 0x011B && type == 5) {
            y = rational(read32(tiff + at + 8, little));
        } else if (tag == 0x0128 && type == 3) {
            unit = read16(tiff + at + 8, little);
        }
    }
    if (unit == 2 || unit == 3) {
        const double per_inch = unit == 3 ? 2.54 : 1.0;
        facts.x_resolution = x * per_inch;
        facts.y_resolution = y * per_inch;
    }
    return facts;
}

namespace {

class JpegRows final : public GreyRows {
public:
    JpegRows(const JpegApi& api, std::FILE* file) : api_(api), file_(file)
    {
        info_.err = api_.std_error(&error_.manager);
        error_.manager.error_exit = on_error;
        error_.manager.emit_message = on_message;
    }
    ~JpegRows() override
    {
        if (created_) api_.destroy_decompress(&info_);
    }

    bool open(RasterRefusal& refusal);
    bool read_row(uint8_t* grey) override;

private:
    bool read_header();
    bool start();
    bool read_scanline(uint8_t* row);
    bool read_whole();
    // The pixel of the stored image that row r, column c of the upright image shows.
    std::size_t source_index(uint32_t r, uint32_t c) const;

    const JpegApi api_;
    std::FILE* file_;
    jpeg_decompress_struct info_{};
    JpegError error_{};
    bool created_ = false;
    int orientation_ = 1;
    uint32_t stored_width_ = 0, stored_height_ = 0;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> image_;  // the stored image, whole, when it must be turned
    uint32_t rows_done_ = 0;
};

bool JpegRows::read_header()
{
    if (setjmp(error_.jump)) return false;
    api_.create_decompress(&info_, JPEG_LIB_VERSION, sizeof info_);
    created_ = true;
    info_.mem->max_memory_to_use = jpeg_memory_limit;
    api_.stdio_src(&info_, file_);
    api_.save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    api_.read_header(&info_, TRUE);
    return true;
}

bool JpegRows::start()
{
    if (setjmp(error_.jump)) return false;
    info_.out_color_space = JCS_GRAYSCALE;
    api_.start_decompress(&info_);
    return true;
}

bool JpegRows::read_scanline(uint8_t* row)
{
    if (setjmp(error_.jump)) return false;
    JSAMPROW rows[1] = {row};
    return api_.read_scanlines(&info_, rows, 1) == 1 && !error_.damaged;
}

bool JpegRows::open(RasterRefusal& refusal)
{
    if (!read_header()) {
        refusal = {ERR_NOT_PCX, "libjpeg: " + error_.message};
        return false;
    }
    stored_width_ = info_.image_width;
    stored_height_ = info_.image_height;
    if (stored_width_ == 0 || stored_height_ == 0 || stored_width_ > raster_max_width || stored_height_ > raster_max_height) {
        refusal = {ERR_NOT_PCX, std::to_string(stored_width_) + " x " + std::to_string(stored_height_) +
                                    " pixels, more than the " + std::to_string(raster_max_width) + " x " +
                                    std::to_string(raster_max_height) + " that can be read"};
        return false;
    }
    // A progressive image holds its coefficients whole: refused before libjpeg asks for
    // that memory.
    const long coefficients = static_cast<long>(stored_width_) * stored_height_ * info_.num_components * 2;
    if (info_.progressive_mode && coefficients > jpeg_memory_limit) {
        refusal = {ERR_NOT_PCX, "progressive, " + std::to_string(stored_width_) + " x " + std::to_string(stored_height_) +
                                    " pixels; more than " + std::to_string(jpeg_memory_limit / (1024 * 1024)) +
                                    " MB would be needed to read it"};
        return false;
    }
    if (info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK) {
        refusal = {ERR_PCX_COLOURS, "a CMYK JPEG image; grey and colour (YCbCr, RGB) images can be converted"};
        return false;
    }
    ExifFacts exif;
    for (jpeg_saved_marker_ptr marker = info_.marker_list; marker != nullptr; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) exif = read_exif(marker->data, marker->data_length);
    orientation_ = exif.orientation;
    if (info_.saw_JFIF_marker && (info_.density_unit == 1 || info_.density_unit == 2)) {
        const double per_inch = info_.density_unit == 2 ? 2.54 : 1.0;
        x_resolution = info_.X_density * per_inch;
        y_resolution = info_.Y_density * per_inch;
    } else if (exif.x_resolution > 0 && exif.y_resolution > 0) {
        x_resolution = exif.x_resolution;
        y_resolution = exif.y_resolution;
    }
    const bool turned = orientation_ >= 5;
    width = turned ? stored_height_ : stored_width_;
    height = turned ? stored_width_ : stored_height_;
    if (turned) std::swap(x_resolution, y_resolution);
    if (orientation_ != 1 && static_cast<long>(stored_width_) * stored_height_ > held_image_pixel_limit) {
        refusal = {ERR_NOT_PCX, "turned by its EXIF orientation, " + std::to_string(stored_width_) + " x " +
                                    std::to_string(stored_height_) + " pixels; such an image is read whole, and at most " +
                                    std::to_string(held_image_pixel_limit) + " pixels can be"};
        return false;
    }
    if (!start()) {
        refusal = {ERR_NOT_PCX, "libjpeg: " + error_.message};
        return false;
    }
    if (info_.output_components != 1) {
        refusal = {ERR_PCX_COLOURS, "libjpeg gave " + std::to_string(info_.output_components) + " channels, not grey"};
        return false;
    }
    row_.resize(stored_width_);
    return true;
}

bool JpegRows::read_whole()
{
    image_.resize(static_cast<std::size_t>(stored_width_) * stored_height_);
    for (uint32_t y = 0; y < stored_height_; ++y)
        if (!read_scanline(image_.data() + static_cast<std::size_t>(y) * stored_width_)) return false;
    return true;
}

// Orientations (EXIF): 1 upright, 2 mirrored, 3 upside down, 4 upside down mirrored,
// 5 to 8 turned a quarter (6: the stored image must be turned clockwise to stand up).
std::size_t JpegRows::source_index(uint32_t r, uint32_t c) const
{
    const uint32_t w = stored_width_, h = stored_height_;
    uint32_t x = c, y = r;
    switch (orientation_) {
    case 2: x = w - 1 - c; break;
    case 3: x = w - 1 - c; y = h - 1 - r; break;
    case 4: y = h - 1 - r; break;
    case 5: x = r; y = c; break;
    case 6: x = r; y = h - 1 - c; break;
    case 7: x = w - 1 - r; y = h - 1 - c; break;
    case 8: x = w - 1 - r; y = c; break;
    default: break;
    }
    return static_cast<std::size_t>(y) * w + x;
}

bool JpegRows::read_row(uint8_t* grey)
{
    if (rows_done_ >= height) return false;
    if (orientation_ == 1) {
        if (!read_scanline(grey)) {
            failure = "libjpeg: " + (error_.message.empty() ? std::string("the data ends early") : error_.message);
            return false;
        }
    } else {
        if (rows_done_ == 0 && !read_whole()) {
            failure = "libjpeg: " + (error_.message.empty() ? std::string("the data ends early") : error_.message);
            return false;
        }
        for (uint32_t c = 0; c < width; ++c) grey[c] = image_[source_index(rows_done_, c)];
    }
    ++rows_done_;
    return true;
}

}  // namespace

std::unique_ptr<GreyRows> open_jpeg_rows(std::FILE* file, RasterRefusal& refusal, ImageLibraries* libraries)
{
    ImageLibraries own;
    void* library = (libraries != nullptr ? *libraries : own).load(ImageLibrary::jpeg, refusal);
    if (library == nullptr) return nullptr;
    JpegApi api{};
    std::string missing;
    if (!api.resolve(library, missing)) {
        refusal = missing_entry_refusal(ImageLibrary::jpeg, missing);
        return nullptr;
    }
    auto rows = std::make_unique<JpegRows>(api, file);
    if (!rows->open(refusal)) return nullptr;
    return rows;
}

}  // namespace telk
