// PNG images through libpng, a row at a time.
//
// libpng is loaded when the first PNG image is opened (image_libraries.h); png.h gives the
// types, and every call goes through the table of entry points of the image.
//
// libpng reports errors by longjmp. Every call that can fail goes through a small function
// that sets the jump point and holds nothing that needs destroying, so the jump never
// skips a destructor.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/errors.h"
#include "image/image_libraries.h"
#include "image/raster_image.h"

namespace telk {

namespace {

// Bytes read from the file at a time; libpng asks for a chunk's header, data and CRC in
// separate reads.
constexpr std::size_t png_read_ahead = 65536;

// The entry points of libpng that the reader calls.
struct PngApi {
    decltype(&png_create_read_struct_2) create_read_struct_2;
    decltype(&png_create_info_struct) create_info_struct;
    decltype(&png_destroy_read_struct) destroy_read_struct;
    decltype(&png_set_longjmp_fn) set_longjmp_fn;
    decltype(&png_longjmp) longjmp;
    decltype(&png_error) error;
    decltype(&png_set_read_fn) set_read_fn;
    decltype(&png_set_user_limits) set_user_limits;
    decltype(&png_set_keep_unknown_chunks) set_keep_unknown_chunks;
    decltype(&png_read_info) read_info;
    decltype(&png_get_image_width) get_image_width;
    decltype(&png_get_image_height) get_image_height;
    decltype(&png_get_pHYs) get_pHYs;
    decltype(&png_get_interlace_type) get_interlace_type;
    decltype(&png_get_color_type) get_color_type;
    decltype(&png_get_channels) get_channels;
    decltype(&png_set_expand) set_expand;
    decltype(&png_set_scale_16) set_scale_16;
    decltype(&png_set_rgb_to_gray) set_rgb_to_gray;
    decltype(&png_set_interlace_handling) set_interlace_handling;
    decltype(&png_read_update_info) read_update_info;
    decltype(&png_read_row) read_row;

    // Fills the table from the loaded library; false, with the name of the first entry
    // point missing, when one is not there.
    bool resolve(void* library, std::string& missing)
    {
        resolve_entry(library, "png_create_read_struct_2", create_read_struct_2, missing);
        resolve_entry(library, "png_create_info_struct", create_info_struct, missing);
        resolve_entry(library, "png_destroy_read_struct", destroy_read_struct, missing);
        resolve_entry(library, "png_set_longjmp_fn", set_longjmp_fn, missing);
        resolve_entry(library, "png_longjmp", longjmp, missing);
        resolve_entry(library, "png_error", error, missing);
        resolve_entry(library, "png_set_read_fn", set_read_fn, missing);
        resolve_entry(library, "png_set_user_limits", set_user_limits, missing);
        resolve_entry(library, "png_set_keep_unknown_chunks", set_keep_unknown_chunks, missing);
        resolve_entry(library, "png_read_info", read_info, missing);
        resolve_entry(library, "png_get_image_width", get_image_width, missing);
        resolve_entry(library, "png_get_image_height", get_image_height, missing);
        resolve_entry(library, "png_get_pHYs", get_pHYs, missing);
        resolve_entry(library, "png_get_interlace_type", get_interlace_type, missing);
        resolve_entry(library, "png_get_color_type", get_color_type, missing);
        resolve_entry(library, "png_get_channels", get_channels, missing);
        resolve_entry(library, "png_set_expand", set_expand, missing);
        resolve_entry(library, "png_set_scale_16", set_scale_16, missing);
        resolve_entry(library, "png_set_rgb_to_gray", set_rgb_to_gray, missing);
        resolve_entry(library, "png_set_interlace_handling", set_interlace_handling, missing);
        resolve_entry(library, "png_read_update_info", read_update_info, missing);
        resolve_entry(library, "png_read_row", read_row, missing);
        return missing.empty();
    }
};

class PngRows;

// libpng's callbacks are handed only the png_struct, and the reader behind it could be
// asked for only through libpng's own png_get_error_ptr, which is in the table the reader
// holds. So libpng allocates through the reader's functions, which put this header in
// front of every block; the png_struct is one of them (png_create_read_struct_2 allocates
// it so), and its header names the reader once it is created.
struct alignas(std::max_align_t) BlockHeader {
    PngRows* owner;
};

png_voidp allocate_block(png_structp, png_alloc_size_t size)
{
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    void* block = std::malloc(sizeof(BlockHeader) + size);
    if (block == nullptr) return nullptr;
    return new (block) BlockHeader{nullptr} + 1;
}

void free_block(png_structp, png_voidp data)
{
    if (data != nullptr) std::free(static_cast<BlockHeader*>(data) - 1);
}

BlockHeader& header_of(png_const_structrp png)
{
    return *(reinterpret_cast<BlockHeader*>(const_cast<png_structp>(png)) - 1);
}

class PngRows final : public GreyRows {
public:
    PngRows(const PngApi& api, std::FILE* file, HeldPixels* held)
        : api_(api), file_(file), buffer_(new uint8_t[png_read_ahead]), held_(held != nullptr ? held : &own_held_)
    {
    }
    ~PngRows() override
    {
        if (png_ != nullptr) api_.destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
        held_->give_back(pixels_held_);
    }

    // Reads the header and sets up the transformations to 8-bit grey with or without
    // alpha. False when the file cannot be used; refusal filled.
    bool open(RasterRefusal& refusal);
    bool read_row(uint8_t* grey) override;

private:
    static void on_error(png_structp png, png_const_charp message);
    static void on_warning(png_structp, png_const_charp) {}
    static void on_read(png_structp png, png_bytep data, std::size_t length);

    bool read_header();
    bool read_interlaced();
    bool read_next_row(uint8_t* row);
    // libpng's jump point, set before each call that can fail.
    std::jmp_buf& jump_point() { return *api_.set_longjmp_fn(png_, longjmp, sizeof(std::jmp_buf)); }

    const PngApi api_;
    std::FILE* file_;
    std::unique_ptr<uint8_t[]> buffer_;  // png_read_ahead bytes
    std::size_t next_ = 0, end_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int channels_ = 1;                // after the transformations: grey, or grey and alpha
    bool interlaced_ = false;
    std::vector<uint8_t> row_;        // one row as libpng hands it over
    std::vector<uint8_t> image_;      // an interlaced image, whole
    HeldPixels own_held_;             // the budget when no other is given
    HeldPixels* held_;                // the budget image_ is counted against
    long pixels_held_ = 0;            // taken from it
    uint32_t rows_done_ = 0;
    std::string message_;             // what libpng found
};

void PngRows::on_error(png_structp png, png_const_charp message)
{
    // Only a warning can come before the png_struct is created and its header names the
    // reader; an error then is left to libpng's own handling.
    PngRows* self = header_of(png).owner;
    if (self == nullptr) return;
    self->message_ = message;
    self->api_.longjmp(png, 1);
}

void PngRows::on_read(png_structp png, png_bytep data, std::size_t length)
{
    PngRows* self = header_of(png).owner;
    while (length > 0) {
        if (self->next_ == self->end_) {
            self->next_ = 0;
            self->end_ = std::fread(self->buffer_.get(), 1, png_read_ahead, self->file_);
            if (self->end_ == 0) self->api_.error(png, std::ferror(self->file_) ? "read error" : "the file ends early");
        }
        const std::size_t n = std::min(length, self->end_ - self->next_);
        std::memcpy(data, self->buffer_.get() + self->next_, n);
        self->next_ += n;
        data += n;
        length -= n;
    }
}

bool PngRows::read_header()
{
    if (setjmp(jump_point())) return false;
    api_.set_read_fn(png_, this, on_read);
    api_.set_user_limits(png_, raster_max_width, raster_max_height);
    // Text, colour profiles and the like are not wanted; skipping them keeps their memory
    // and their faults away.
    static constexpr png_byte skipped[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0hIST\0tIME\0sBIT\0sCAL\0pCAL\0";
    api_.set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    api_.set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, skipped, 11);
    api_.read_info(png_, info_);

    width = api_.get_image_width(png_, info_);
    height = api_.get_image_height(png_, info_);
    png_uint_32 x_ppu = 0, y_ppu = 0;
    int unit = 0;
    if (api_.get_pHYs(png_, info_, &x_ppu, &y_ppu, &unit) && unit == PNG_RESOLUTION_METER) {
        x_resolution = x_ppu * 0.0254;
        y_resolution = y_ppu * 0.0254;
    }
    interlaced_ = api_.get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;

    // Palette to RGB, grey below 8 bits to 8, a transparent colour to alpha; 16 bits to
    // 8; colour to grey (a grey pixel, with red, green and blue equal, keeps its value).
    api_.set_expand(png_);
    api_.set_scale_16(png_);
    const int colour = api_.get_color_type(png_, info_);
    if (colour & PNG_COLOR_MASK_COLOR) api_.set_rgb_to_gray(png_, PNG_ERROR_ACTION_NONE, -1, -1);
    if (interlaced_) api_.set_interlace_handling(png_);
    api_.read_update_info(png_, info_);
    channels_ = api_.get_channels(png_, info_);
    return true;
}

bool PngRows::open(RasterRefusal& refusal)
{
    png_ = api_.create_read_struct_2(PNG_LIBPNG_VER_STRING, this, on_error, on_warning, this, allocate_block,
                                     free_block);
    if (png_ != nullptr) {
        header_of(png_).owner = this;
        info_ = api_.create_info_struct(png_);
    }
    if (info_ == nullptr) {
        refusal = {ERR_NOT_PCX, "libpng could not be set up"};
        return false;
    }
    if (!read_header()) {
        refusal = {ERR_NOT_PCX, "libpng: " + message_};
        return false;
    }
    if (channels_ != 1 && channels_ != 2) {
        refusal = {ERR_PCX_COLOURS, "libpng gave " + std::to_string(channels_) + " channels, not grey"};
        return false;
    }
    const long pixels = static_cast<long>(width) * height;
    if (interlaced_ && !held_->take(pixels)) {
        const std::string what = "interlaced, " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels; an interlaced image is read whole, and ";
        if (pixels > held_->limit())
            refusal = {ERR_NOT_PCX, what + "at most " + std::to_string(held_->limit()) +
                                        " pixels can be (save it without interlacing)"};
        else
            refusal = {ERR_NOT_PCX, what + "the interlaced images open with it leave room for " +
                                        std::to_string(held_->left()) + " more of the " +
                                        std::to_string(held_->limit()) + " pixels (save it without interlacing)"};
        return false;
    }
    if (interlaced_) pixels_held_ = pixels;
    row_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels_));
    return true;
}

// Grey and alpha pairs, laid over white.
void lay_over_white(const uint8_t* pairs, uint8_t* grey, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x) {
        const unsigned value = pairs[2 * x], alpha = pairs[2 * x + 1];
        grey[x] = static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
    }
}

bool PngRows::read_next_row(uint8_t* row)
{
    if (setjmp(jump_point())) return false;
    api_.read_row(png_, row, nullptr);
    return true;
}

// All passes of an interlaced image into image_.
bool PngRows::read_interlaced()
{
    const std::size_t row_bytes = row_.size();
    image_.assign(row_bytes * height, 0);
    const int passes = PNG_INTERLACE_ADAM7_PASSES;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            if (!read_next_row(image_.data() + y * row_bytes)) return false;
    return true;
}

bool PngRows::read_row(uint8_t* grey)
{
    const uint8_t* row = row_.data();
    if (interlaced_) {
        if (rows_done_ == 0 && !read_interlaced()) {
            failure = "libpng: " + message_;
            return false;
        }
        row = image_.data() + static_cast<std::size_t>(rows_done_) * row_.size();
    } else if (!read_next_row(row_.data())) {
        failure = "libpng: " + message_;
        return false;
    }
    ++rows_done_;
    if (channels_ == 1) std::memcpy(grey, row, width);
    else lay_over_white(row, grey, width);
    return true;
}

}  // namespace

std::unique_ptr<GreyRows> open_png_rows(std::FILE* file, RasterRefusal& refusal, HeldPixels* held,
                                        ImageLibraries* libraries)
{
    ImageLibraries own;
    void* library = (libraries != nullptr ? *libraries : own).load(ImageLibrary::png, refusal);
    if (library == nullptr) return nullptr;
    PngApi api{};
    std::string missing;
    if (!api.resolve(library, missing)) {
        refusal = missing_entry_refusal(ImageLibrary::png, missing);
        return nullptr;
    }
    auto rows = std::make_unique<PngRows>(api, file, held);
    if (!rows->open(refusal)) return nullptr;
    return rows;
}

}  // namespace telk
