// TIFF images through libtiff, a scan line at a time: the first page, in strips, grey or
// bilevel (1 to 16 bits), palette, or RGB (8 or 16 bits, JPEG-coded YCbCr converted to
// RGB by libtiff), each with or without alpha. libtiff is loaded when the first TIFF image
// is opened (image_libraries.h); tiffio.h gives the types, and every call goes through
// the table of entry points of the image.

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "common/errors.h"
#include "image/image_libraries.h"
#include "image/raster_image.h"

namespace telk {

namespace {

// The entry points of libtiff that the reader calls.
struct TiffApi {
    decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) OpenOptionsSetErrorHandlerExtR;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) OpenOptionsSetWarningHandlerExtR;
    decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) OpenOptionsSetMaxSingleMemAlloc;
    decltype(&TIFFOpenOptionsFree) OpenOptionsFree;
    decltype(&TIFFClientOpenExt) ClientOpenExt;
    decltype(&TIFFClose) Close;
    decltype(&TIFFLastDirectory) LastDirectory;
    decltype(&TIFFGetField) GetField;
    decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted;
    decltype(&TIFFSetField) SetField;
    decltype(&TIFFIsTiled) IsTiled;
    decltype(&TIFFScanlineSize) ScanlineSize;
    decltype(&TIFFGetStrileOffset) GetStrileOffset;
    decltype(&TIFFGetStrileByteCount) GetStrileByteCount;
    decltype(&TIFFReadScanline) ReadScanline;

    // Fills the table from the loaded library; false, with the name of the first entry
    // point missing, when one is not there.
    bool resolve(void* library, std::string& missing)
    {
        resolve_entry(library, "TIFFOpenOptionsAlloc", OpenOptionsAlloc, missing);
        resolve_entry(library, "TIFFOpenOptionsSetErrorHandlerExtR", OpenOptionsSetErrorHandlerExtR, missing);
        resolve_entry(library, "TIFFOpenOptionsSetWarningHandlerExtR", OpenOptionsSetWarningHandlerExtR, missing);
        resolve_entry(library, "TIFFOpenOptionsSetMaxSingleMemAlloc", OpenOptionsSetMaxSingleMemAlloc, missing);
        resolve_entry(library, "TIFFOpenOptionsFree", OpenOptionsFree, missing);
        resolve_entry(library, "TIFFClientOpenExt", ClientOpenExt, missing);
        resolve_entry(library, "TIFFClose", Close, missing);
        resolve_entry(library, "TIFFLastDirectory", LastDirectory, missing);
        resolve_entry(library, "TIFFGetField", GetField, missing);
        resolve_entry(library, "TIFFGetFieldDefaulted", GetFieldDefaulted, missing);
        resolve_entry(library, "TIFFSetField", SetField, missing);
        resolve_entry(library, "TIFFIsTiled", IsTiled, missing);
        resolve_entry(library, "TIFFScanlineSize", ScanlineSize, missing);
        resolve_entry(library, "TIFFGetStrileOffset", GetStrileOffset, missing);
        resolve_entry(library, "TIFFGetStrileByteCount", GetStrileByteCount, missing);
        resolve_entry(library, "TIFFReadScanline", ReadScanline, missing);
        return missing.empty();
    }
};

// The largest block libtiff may allocate at once for one image: a strip or a table.
constexpr tmsize_t tiff_allocation_limit = 16 * 1024 * 1024;

// Samples per pixel read: colour, alpha and a few more that are skipped. A scan line of
// the widest image then takes at most 1 MB (65536 pixels of 8 samples of 16 bits).
constexpr uint16_t tiff_max_samples = 8;

// Red, green and blue weights of a grey value, out of 32768 (those of libpng, so that a
// colour image gives the same grey from either format).
constexpr uint32_t red_weight = 6968, green_weight = 23434, blue_weight = 2366;

uint8_t grey_of(unsigned red, unsigned green, unsigned blue)
{
    if (red == green && green == blue) return static_cast<uint8_t>(red);
    return static_cast<uint8_t>((red * red_weight + green * green_weight + blue * blue_weight + 16384) >> 15);
}

uint8_t over_white(unsigned value, unsigned alpha, bool premultiplied)
{
    if (premultiplied) return static_cast<uint8_t>(std::min(255u, value + 255 - alpha));
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The file as libtiff reads it (the caller keeps it open), through a block read ahead:
// libtiff reads the header, a directory's entries and each tag's values in small reads,
// mostly of bytes next to each other, and each read of the file is a system call. Reads
// as large as the block (strips, most often) go straight to libtiff's buffer.
constexpr std::size_t tiff_block_size = 16384;

struct TiffFile {
    explicit TiffFile(std::FILE* f) : file(f), block(new uint8_t[tiff_block_size]) {}

    std::FILE* file;
    uint64_t position = 0;     // where libtiff reads next
    uint64_t block_start = 0;  // the file offset of block[0]
    std::size_t held = 0;      // bytes of the file in the block
    std::unique_ptr<uint8_t[]> block;
};

// Reads up to `size` bytes at `at` into `data` (0 when `at` cannot be sought).
std::size_t read_at(std::FILE* file, uint64_t at, uint8_t* data, std::size_t size)
{
    if (at > static_cast<uint64_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return 0;
    return std::fread(data, 1, size, file);
}

tmsize_t read_file(thandle_t handle, void* data, tmsize_t size)
{
    auto& f = *static_cast<TiffFile*>(handle);
    auto* into = static_cast<uint8_t*>(data);
    std::size_t wanted = static_cast<std::size_t>(size), done = 0;
    while (done < wanted) {
        // Compared as a distance from block_start, so that no sum can wrap.
        if (f.position >= f.block_start && f.position - f.block_start < f.held) {
            const std::size_t from = static_cast<std::size_t>(f.position - f.block_start);
            const std::size_t n = std::min(wanted - done, f.held - from);
            std::memcpy(into + done, f.block.get() + from, n);
            done += n;
            f.position += n;
            continue;
        }
        if (wanted - done >= tiff_block_size) {
            const std::size_t n = read_at(f.file, f.position, into + done, wanted - done);
            done += n;
            f.position += n;
            break;
        }
        f.block_start = f.position;
        f.held = read_at(f.file, f.position, f.block.get(), tiff_block_size);
        if (f.held == 0) break;
    }
    return static_cast<tmsize_t>(done);
}

tmsize_t write_file(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t file_size(thandle_t handle)
{
    struct stat info;
    if (fstat(fileno(static_cast<TiffFile*>(handle)->file), &info) != 0) return 0;
    return static_cast<toff_t>(info.st_size);
}

toff_t seek_file(thandle_t handle, toff_t offset, int whence)
{
    auto& f = *static_cast<TiffFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = f.position;
    else if (whence == SEEK_END) base = file_size(handle);
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    if (offset > static_cast<toff_t>(INT64_MAX) - base) return static_cast<toff_t>(-1);
    f.position = base + offset;
    return static_cast<toff_t>(f.position);
}

int close_file(thandle_t)
{
    return 0;
}

int map_file(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_file(thandle_t, void*, toff_t) {}

class TiffRows final : public GreyRows {
public:
    TiffRows(const TiffApi& api, std::FILE* file) : api_(api), file_(file) {}
    ~TiffRows() override
    {
        if (tiff_ != nullptr) api_.Close(tiff_);
    }
    bool open(RasterRefusal& refusal);
    bool read_row(uint8_t* grey) override;

private:
    static int on_error(TIFF*, void* self, const char* module, const char* format, va_list arguments);
    static int on_warning(TIFF*, void* self, const char* module, const char* format, va_list arguments);
    bool check_layout(RasterRefusal& refusal);
    bool check_jpeg_strip(uint32_t strip, std::string& why);
    unsigned sample(const uint8_t* line, uint32_t index) const;
    void convert_row(uint8_t* grey) const;

    const TiffApi api_;
    TiffFile file_;  // before tiff_, which reads through it until it is closed
    TIFF* tiff_ = nullptr;
    std::string message_;  // the first error libtiff reported, or the first warning of damage
    bool reading_ = false;  // the header is read: warnings of damaged data count
    bool jpeg_ = false;     // JPEG-coded strips, each checked before it is decoded
    uint32_t rows_per_strip_ = 0;
    uint16_t photometric_ = 0, bits_ = 1, samples_ = 1;
    bool alpha_ = false;
    bool premultiplied_ = false;
    uint16_t* red_map_ = nullptr;  // the palette, owned by libtiff
    uint16_t* green_map_ = nullptr;
    uint16_t* blue_map_ = nullptr;
    std::vector<uint8_t> palette_grey_;
    std::vector<uint8_t> line_;
    uint32_t row_ = 0;
};

int TiffRows::on_error(TIFF*, void* self, const char* module, const char* format, va_list arguments)
{
    auto* rows = static_cast<TiffRows*>(self);
    if (!rows->message_.empty()) return 1;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    rows->message_ = std::string("libtiff: ") + (module != nullptr ? std::string(module) + ": " : "") + text;
    return 1;
}

// libtiff's fax decoders report data that ends early or a line of the wrong length only
// as a warning, and hand over the line filled in: the image is damaged all the same.
// Other warnings (an unknown tag, say) are of no harm to the pixels.
int TiffRows::on_warning(TIFF*, void* self, const char* module, const char* format, va_list arguments)
{
    auto* rows = static_cast<TiffRows*>(self);
    if (!rows->reading_ || !rows->message_.empty()) return 1;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    for (const char* damage : {"Premature EOF", "Premature EOL", "Line length mismatch"})
        if (std::strstr(text, damage) != nullptr) {
            rows->message_ = std::string("libtiff: ") + (module != nullptr ? std::string(module) + ": " : "") + text;
            break;
        }
    return 1;
}

bool TiffRows::open(RasterRefusal& refusal)
{
    TIFFOpenOptions* options = api_.OpenOptionsAlloc();
    api_.OpenOptionsSetErrorHandlerExtR(options, on_error, this);
    api_.OpenOptionsSetWarningHandlerExtR(options, on_warning, this);
    api_.OpenOptionsSetMaxSingleMemAlloc(options, tiff_allocation_limit);
    // "m": no memory mapping, every byte through read_file.
    tiff_ = api_.ClientOpenExt("image", "rm", &file_, read_file, write_file, seek_file, close_file, file_size, map_file,
                              unmap_file, options);
    api_.OpenOptionsFree(options);
    if (tiff_ == nullptr) {
        refusal = {ERR_NOT_PCX, message_.empty() ? "libtiff could not read it" : message_};
        return false;
    }
    if (!check_layout(refusal)) return false;
    if (!api_.LastDirectory(tiff_)) note = "it holds more than one page; only the first is converted";
    std::string why;
    if (jpeg_ && !check_jpeg_strip(0, why)) {
        refusal = {ERR_NOT_PCX, why};
        return false;
    }
    // From here on an error or a warning of damage is about the rows read.
    message_.clear();
    reading_ = true;
    return true;
}

bool TiffRows::check_layout(RasterRefusal& refusal)
{
    uint32_t w = 0, h = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    if (!api_.GetField(tiff_, TIFFTAG_IMAGEWIDTH, &w) || !api_.GetField(tiff_, TIFFTAG_IMAGELENGTH, &h) ||
        !api_.GetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric_)) {
        refusal = {ERR_NOT_PCX, message_.empty() ? "no width, height or colour interpretation" : message_};
        return false;
    }
    api_.GetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
    api_.GetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
    api_.GetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    api_.GetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    api_.GetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (w == 0 || h == 0 || w > raster_max_width || h > raster_max_height) {
        refusal = {ERR_NOT_PCX, std::to_string(w) + " x " + std::to_string(h) + " pixels, outside what can be read"};
        return false;
    }
    width = w;
    height = h;
    jpeg_ = compression == COMPRESSION_JPEG;
    api_.GetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip_);
    if (rows_per_strip_ == 0 || rows_per_strip_ > h) rows_per_strip_ = h;

    // JPEG-coded YCbCr is handed over as RGB by libtiff itself.
    if (photometric_ == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        api_.SetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric_ = PHOTOMETRIC_RGB;
    }
    uint16_t colour_samples = 0;
    const bool grey = photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK;
    if (grey && (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8 || bits_ == 16)) colour_samples = 1;
    else if (photometric_ == PHOTOMETRIC_PALETTE && (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8))
        colour_samples = 1;
    else if (photometric_ == PHOTOMETRIC_RGB && (bits_ == 8 || bits_ == 16))
        colour_samples = 3;
    const char* unsupported = nullptr;
    if (colour_samples == 0) unsupported = "a colour interpretation or bit depth";
    else if (samples_ < colour_samples) unsupported = "too few samples per pixel";
    else if (samples_ > tiff_max_samples) unsupported = "too many samples per pixel";
    else if (api_.IsTiled(tiff_)) unsupported = "tiles";
    else if (planar != PLANARCONFIG_CONTIG && samples_ > 1) unsupported = "separate colour planes";
    else if (format != SAMPLEFORMAT_UINT) unsupported = "a sample format";
    if (unsupported != nullptr) {
        refusal = {ERR_PCX_COLOURS, std::string("it has ") + unsupported +
                                        " that cannot be converted (photometric " + std::to_string(photometric_) +
                                        ", " + std::to_string(bits_) + " bits, " + std::to_string(samples_) +
                                        " samples per pixel); bilevel, grey, palette and RGB images in strips can"};
        return false;
    }
    // An extra sample after the colour is alpha when it says so.
    if (samples_ > colour_samples) {
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (api_.GetField(tiff_, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 && kinds != nullptr)
        {
            alpha_ = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
            premultiplied_ = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    if (photometric_ == PHOTOMETRIC_PALETTE) {
        if (!api_.GetField(tiff_, TIFFTAG_COLORMAP, &red_map_, &green_map_, &blue_map_)) {
            refusal = {ERR_NOT_PCX, message_.empty() ? "a palette image without its palette" : message_};
            return false;
        }
        palette_grey_.resize(std::size_t{1} << bits_);
        // Old writers stored 8-bit palettes; a palette with no entry above 255 is one.
        unsigned shift = 0;
        for (std::size_t i = 0; i < palette_grey_.size(); ++i)
            if (red_map_[i] > 255 || green_map_[i] > 255 || blue_map_[i] > 255) shift = 8;
        for (std::size_t i = 0; i < palette_grey_.size(); ++i)
            palette_grey_[i] = grey_of(red_map_[i] >> shift, green_map_[i] >> shift, blue_map_[i] >> shift);
    }

    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    api_.GetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (api_.GetField(tiff_, TIFFTAG_XRESOLUTION, &x) && api_.GetField(tiff_, TIFFTAG_YRESOLUTION, &y) &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        const double per_inch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        x_resolution = x * per_inch;
        y_resolution = y * per_inch;
    }
    const tmsize_t line_size = api_.ScanlineSize(tiff_);
    if (line_size <= 0 || static_cast<uint64_t>(line_size) > uint64_t{raster_max_width} * tiff_max_samples * 2) {
        refusal = {ERR_NOT_PCX, !message_.empty() ? message_
                                : line_size <= 0 ? "no scan line size"
                                                 : "scan lines of " + std::to_string(line_size) + " bytes, more than can be read"};
        return false;
    }
    line_.resize(static_cast<std::size_t>(line_size));
    return true;
}

// A JPEG-coded strip is decoded by libjpeg, whose memory libtiff does not limit: a
// progressive frame is held whole, 2 bytes a sample, and the frame of the last strip may
// claim more rows than the strip has (libtiff only warns). So the frame header at the
// start of each strip is read first, and a progressive frame that would take more than
// this is refused before libjpeg sees it.
constexpr uint64_t tiff_jpeg_memory_limit = 256L * 1024 * 1024;
// Bytes at the start of a strip in which its frame header must be: room for a few
// segments of the largest size before it.
constexpr std::size_t tiff_jpeg_header_bytes = 4 * 65536;

bool TiffRows::check_jpeg_strip(uint32_t strip, std::string& why)
{
    const uint64_t offset = api_.GetStrileOffset(tiff_, strip), size = api_.GetStrileByteCount(tiff_, strip);
    std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(size, tiff_jpeg_header_bytes)));
    head.resize(read_at(file_.file, offset, head.data(), head.size()));
    // Not a JPEG stream at all: libtiff says so when it reads the strip.
    if (head.size() < 2 || head[0] != 0xFF || head[1] != 0xD8) return true;
    const std::string which = "JPEG strip " + std::to_string(strip);
    std::size_t at = 2;
    while (at + 4 <= head.size()) {
        if (head[at] != 0xFF) return true;  // not a marker: libjpeg reports it
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return true;  // a scan or the end before a frame: libjpeg refuses it
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 10 > head.size()) break;
            const uint32_t rows = head[at + 5] << 8 | head[at + 6], columns = head[at + 7] << 8 | head[at + 8];
            const unsigned components = head[at + 9];
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (progressive && uint64_t{rows} * columns * components * 2 > tiff_jpeg_memory_limit) {
                why = which + " is progressive, " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " pixels; more than " + std::to_string(tiff_jpeg_memory_limit / (1024 * 1024)) +
                      " MB would be needed to read it";
                return false;
            }
            return true;
        }
        at += 2 + (std::size_t{head[at + 2]} << 8 | head[at + 3]);
    }
    why = which + " has no frame header in its first " + std::to_string(head.size()) + " bytes";
    return false;
}

// Sample `index` of a line, as an unsigned number of bits_ bits.
unsigned TiffRows::sample(const uint8_t* line, uint32_t index) const
{
    switch (bits_) {
    case 16: {
        uint16_t value;
        std::memcpy(&value, line + 2 * std::size_t{index}, 2);  // libtiff hands over native byte order
        return value;
    }
    case 8: return line[index];
    default: {
        const std::size_t bit = std::size_t{index} * bits_;
        return (line[bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
    }
    }
}

bool TiffRows::read_row(uint8_t* grey)
{
    if (jpeg_ && row_ % rows_per_strip_ == 0 && !check_jpeg_strip(row_ / rows_per_strip_, failure)) return false;
    if (api_.ReadScanline(tiff_, line_.data(), row_, 0) < 0 || !message_.empty()) {
        failure = message_.empty() ? "libtiff could not read row " + std::to_string(row_) : message_;
        return false;
    }
    ++row_;
    convert_row(grey);
    return true;
}

// The scan line read into line_, as grey values.
void TiffRows::convert_row(uint8_t* grey) const
{
    const uint8_t* line = line_.data();
    const unsigned top = (1u << bits_) - 1;
    // A sample brought to 8 bits.
    auto eight = [&](unsigned value) { return bits_ == 16 ? value >> 8 : value * 255 / top; };
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t first = x * samples_;
        unsigned value;
        if (photometric_ == PHOTOMETRIC_RGB)
            value = grey_of(eight(sample(line, first)), eight(sample(line, first + 1)), eight(sample(line, first + 2)));
        else if (photometric_ == PHOTOMETRIC_PALETTE)
            value = palette_grey_[sample(line, first)];
        else {
            value = eight(sample(line, first));
            if (photometric_ == PHOTOMETRIC_MINISWHITE) value = 255 - value;
        }
        if (alpha_) {
            const uint16_t colour = photometric_ == PHOTOMETRIC_RGB ? 3 : 1;
            value = over_white(value, eight(sample(line, first + colour)), premultiplied_);
        }
        grey[x] = static_cast<uint8_t>(value);
    }
}

}  // namespace

std::unique_ptr<GreyRows> open_tiff_rows(std::FILE* file, RasterRefusal& refusal, ImageLibraries* libraries)
{
    ImageLibraries own;
    void* library = (libraries != nullptr ? *libraries : own).load(ImageLibrary::tiff, refusal);
    if (library == nullptr) return nullptr;
    TiffApi api{};
    std::string missing;
    if (!api.resolve(library, missing)) {
        refusal = missing_entry_refusal(ImageLibrary::tiff, missing);
        return nullptr;
    }
    auto rows = std::make_unique<TiffRows>(api, file);
    if (!rows->open(refusal)) return nullptr;
    return rows;
}

}  // namespace telk
