/*
 * Builds image files in memory from a description and a per-sample callback, and returns them as
 * bytes. PNG output packs the samples into rows and leaves the encoding to libpng, while TIFF
 * output is laid out by hand, with offsets taken from the size of the buffer as it grows. The JPEG
 * stream is a fixed sequence of segments into which only the claimed size and the frame kind are
 * put, and the Group 4 claim reuses the TIFF writer's compressed path.
 */
#include "image_files.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <string>

namespace {

// libpng's samples per pixel of a colour type.
unsigned channels_of(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Palette images end here too. png_file calls this first, so the throw comes before there is a
    // libpng structure to free.
    default: throw std::invalid_argument("png_file: colour type " + std::to_string(colour_type));
    }
}

// libpng calls this for each piece of output; the io pointer is the Bytes that write_png
// registered.
void append(png_structp png, png_bytep data, std::size_t size)
{
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

// Holds nothing that needs destroying, so that libpng's longjmp skips no destructor.
bool write_png(png_structp png, png_infop info, const PngImage& image, png_bytepp rows, Bytes* out)
{
    // A libpng error in the calls below jumps back here and becomes false, which leaves the
    // freeing to png_file.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, append, nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.colour_type,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Has to precede png_write_info, which writes the chunks recorded in info.
    if (image.pixels_per_metre > 0)
        png_set_pHYs(png, info, image.pixels_per_metre, image.pixels_per_metre, PNG_RESOLUTION_METER);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, rows);  // every pass of an interlaced image
    png_write_end(png, nullptr);
    return true;
}

// Low byte first, as the "II" header of the TIFF promises: 258 becomes 2, 1. Bits above the 16th
// are dropped.
void put16(Bytes& bytes, unsigned value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

void put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes png_file(const PngImage& image)
{
    const unsigned channels = channels_of(image.colour_type);
    // Rounds up to whole bytes: 10 grey pixels of 1 bit give (10 + 7) / 8 = 2.
    const std::size_t row_bytes = (std::size_t{image.width} * channels * static_cast<unsigned>(image.bit_depth) + 7) / 8;
    // The zeros matter below 8 bits, where samples are ORed in. The rows are not resized
    // afterwards, so the pointers taken to them hold until libpng has read them.
    std::vector<Bytes> rows(image.height, Bytes(row_bytes, 0));
    std::vector<png_bytep> pointers;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = rows[y].data();
        for (uint32_t x = 0; x < image.width; ++x)
            for (unsigned s = 0; s < channels; ++s) {
                const unsigned value = image.sample(x, y, s);
                const std::size_t index = std::size_t{x} * channels + s;
                if (image.bit_depth == 16) {
                    row[2 * index] = static_cast<uint8_t>(value >> 8);  // PNG is big-endian
                    row[2 * index + 1] = static_cast<uint8_t>(value & 0xFF);
                } else if (image.bit_depth == 8) {
                    row[index] = static_cast<uint8_t>(value);
                } else {
                    const std::size_t bit = index * static_cast<unsigned>(image.bit_depth);
                    // The leftmost sample takes the highest bits. At depth 2, index 5 starts at
                    // bit 10: byte 1, shifted by 8 - 2 - 2 = 4. A value wider than the depth would
                    // spill into its neighbour.
                    row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | value << (8 - image.bit_depth - bit % 8));
                }
            }
        pointers.push_back(row);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    Bytes out;
    const bool written = info != nullptr && write_png(png, info, image, pointers.data(), &out);
    // Runs on success and failure alike, before the throw, and copes with either pointer being
    // null.
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("png_file: libpng could not write the image");
    return out;
}

Bytes tiff_file(const TiffImage& image)
{
    const bool compressed = image.compression != 1;
    if (!compressed && image.bits != 8 && image.bits != 16) throw std::invalid_argument("tiff_file: 8 or 16 bits a sample");
    // Counted without the padding byte that may follow the strip: 3 x 2 pixels of three 16-bit
    // samples make 36.
    const std::size_t data_size =
        compressed ? image.strip.size() : std::size_t{image.width} * image.height * image.samples * (image.bits / 8);

    // Header, then the strip, then the arrays that do not fit in a directory entry, then
    // the directory.
    Bytes bytes = {'I', 'I', 42, 0};
    put32(bytes, 0);  // the directory's offset, set below
    const uint32_t strip_offset = static_cast<uint32_t>(bytes.size());
    if (compressed) bytes.insert(bytes.end(), image.strip.begin(), image.strip.end());
    // No rows are visited for a compressed image, so its `sample` may stay unset, as g4_claim
    // leaves it.
    for (uint32_t y = 0; y < (compressed ? 0 : image.height); ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (unsigned s = 0; s < image.samples; ++s) {
                const unsigned value = image.sample(x, y, s);
                if (image.bits == 16) put16(bytes, value);
                else bytes.push_back(static_cast<uint8_t>(value));
            }
    // TIFF wants offsets to be even. The arrays that follow consist of 2- or 4-byte values, so the
    // directory stays even as well.
    if (bytes.size() % 2 != 0) bytes.push_back(0);

    struct Entry {
        uint16_t tag;
        std::vector<uint32_t> values;
        bool long_values = false;  // LONG, else SHORT
    };
    // TIFF requires ascending tags, which is why 338 is appended last.
    std::vector<Entry> entries = {
        {256, {image.width}, true},
        {257, {image.height}, true},
        {258, std::vector<uint32_t>(image.samples, image.bits)},
        {259, {image.compression}},
        {262, {image.photometric}},
        {273, {strip_offset}, true},
        {277, {image.samples}},
        {278, {image.height}, true},
        {279, {static_cast<uint32_t>(data_size)}, true},
        {284, {1}},  // samples of a pixel together
    };
    if (!image.extra_samples.empty()) entries.push_back({338, {image.extra_samples.begin(), image.extra_samples.end()}});

    // Values that take more than the entry's 4 bytes go before the directory.
    std::vector<uint32_t> value_offsets;
    for (const Entry& entry : entries) {
        const std::size_t size = entry.values.size() * (entry.long_values ? 4 : 2);
        // Recorded for inline values too, so that the indices match `entries`. Three SHORTs take 6
        // bytes and are written here; two fit in the entry.
        value_offsets.push_back(static_cast<uint32_t>(bytes.size()));
        if (size <= 4) continue;
        for (uint32_t value : entry.values) entry.long_values ? put32(bytes, value) : put16(bytes, value);
    }
    const uint32_t directory = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(directory >> (8 * i));
    put16(bytes, static_cast<unsigned>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        put16(bytes, entry.tag);
        put16(bytes, entry.long_values ? 4 : 3);
        put32(bytes, static_cast<uint32_t>(entry.values.size()));
        const std::size_t size = entry.values.size() * (entry.long_values ? 4 : 2);
        if (size > 4) {
            put32(bytes, value_offsets[i]);
        } else {
            // Short values sit at the start of the 4-byte field: a single SHORT 1 becomes 1, 0, 0,
            // 0.
            Bytes field;
            for (uint32_t value : entry.values) entry.long_values ? put32(field, value) : put16(field, value);
            field.resize(4, 0);
            bytes.insert(bytes.end(), field.begin(), field.end());
        }
    }
    put32(bytes, 0);  // no further directory
    return bytes;
}

Bytes jpeg_stream(bool progressive, uint16_t columns, uint16_t rows)
{
    // Segment lengths count their own two bytes: 0x43 is 67, or 2 + 1 + 64 table entries.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    b.insert(b.end(), 64, 1);  // a quantisation table of ones
    // The height precedes the width, both high byte first: 300 becomes 1, 44.
    b.insert(b.end(), {0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 8,
                       static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(rows & 0xFF),
                       static_cast<uint8_t>(columns >> 8), static_cast<uint8_t>(columns & 0xFF), 1, 1, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, 0x00, 1});  // a DC table of one code
    b.insert(b.end(), 15, 0);
    // The leading 0 is still the DC table's, the symbol of its one code.
    b.insert(b.end(), {0, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, static_cast<uint8_t>(progressive ? 0 : 63), 0});
    b.insert(b.end(), 16, 0);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

Bytes g4_claim(uint32_t width, uint32_t height)
{
    TiffImage image{width, height, 0, 1, 1, {}, {}};
    // Set before tiff_file is called, which rejects 1-bit samples in an uncompressed image.
    image.compression = 4;
    image.strip = Bytes(8, 0);
    return tiff_file(image);
}
