#pragma once
// Images: two-colour PCX images, and PNG and TIFF images (reduced to black and white, see
// raster_image.h), converted at once as an input (or ".INCLUDE:"), or held open under the
// text that follows (".OVERLAY:"), up to 10 at a time. Every scan line built from images
// starts white and takes the next line of each open image.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/run_context.h"
#include "image/raster_image.h"
#include "compose/settings.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"

namespace telk {

inline constexpr int pcx_slot_count = 10;
inline constexpr int pcx_header_size = 128;
inline constexpr int16_t pcx_placement_limit = 200;  // images are placed to end by byte 200
// Bytes of the file read at a time: a read costs the system a few microseconds whatever
// its size, so an image of megabytes is read in few of them. The fuzz build reads less at
// a time (TELK_PCX_READ_SIZE), so that inputs of a few kilobytes cross the edges of the
// bytes read ahead, which the reader handles the same way whatever their size.
#ifdef TELK_PCX_READ_SIZE
inline constexpr int pcx_read_size = TELK_PCX_READ_SIZE;
#else
inline constexpr int pcx_read_size = 65536;
#endif
static_assert(pcx_read_size >= 2 * 216, "a read ahead holds at least a full-width line of runs");

struct PcxSource {
    FILE* file;              // null marks a free slot
    int16_t offset;          // byte of scan_line that takes each line's first byte
    int16_t bytes_per_line;  // decoded bytes of one image line
    int16_t run_count;       // repeats left of a run that crossed the end of a line
    uint8_t run_byte;        // the data byte of that run
    int16_t width;           // image width in pixels
    // Bytes of image data in the file not yet read ahead; a trailing palette is not image
    // data (see open_pcx).
    uint64_t unread;
    // The file's bytes read ahead: data[next] to data[end - 1] are still to be decoded.
    // pcx_read_size bytes, allocated when the slot is first used and kept with it.
    int next;
    int end;
    std::unique_ptr<uint8_t[]> data;
    // A PNG or TIFF image, read through its library, and its name for messages; null for
    // a PCX image. file stays open for the library to read.
    std::unique_ptr<RasterImage> raster;
    InputKind raster_format;
    std::string raster_name;
};

// Codes every line of `image` (placed on the whole 1728 pixels of the line, see
// page_placement) as lines of the current page, without the border.
void code_page_lines(RasterImage& image, T4Coder& coder);

// The open images of a run, with the scan line they are merged into.
class ImageSlots {
public:
    // Reads the resolution and the quiet setting from `settings`; codes through `coder`;
    // never reads the file that `fax` is writing.
    ImageSlots(const Settings& settings, T4Coder& coder, const FaxWriter& fax, const RunContext& context)
        : settings_(settings), coder_(coder), fax_(fax), context_(context)
    {
    }
    ImageSlots(const ImageSlots&) = delete;
    ImageSlots& operator=(const ImageSlots&) = delete;
    // Closes the images still open.
    ~ImageSlots();

    // Opens the image (PNG or TIFF by its first bytes, see input_kind, PCX otherwise),
    // checks its header and places it at pcx_offset (a negative one taken as
    // 0, then moved left so that the image ends by byte 200; the moved value stays). Returns
    // the slot number 1 to 10, or 0 after reporting why not (errors 1, 6 to 9). The PCX image
    // data runs to the end of the file, except for the 256-colour palette that some writers
    // (ImageMagick) append to any version-5 file: byte 12 and 768 bytes at the end, left
    // out when the data before them decodes to exactly Ymax - Ymin + 1 lines. `opened`,
    // when given, is the file already open at its start (see rereadable_stream), which
    // the slot takes over instead of opening `path`.
    int16_t open_pcx(const char* path, std::FILE* opened = nullptr);
    // Decodes the source's next line (two in normal resolution, of which only the second is
    // merged) and ANDs it into scan_line. Returns 0 when the file ended (the slot is freed).
    int16_t read_pcx_line(PcxSource& source);
    // Sets scan_line white, then merges the next line of every open image. Pixels 1664 on
    // have no room in a coded line after its border and are left white.
    void fill_scan_line();
    // Opens the image (or takes `opened`, as open_pcx does) and codes scan lines onto
    // the current page until it ends.
    void convert_pcx(const char* path, std::FILE* opened = nullptr);
    // Renders the document (PDF or PostScript; `eps` for an EPS file) and codes each of
    // its pages as a page of the fax, the whole width of the line, the first onto the
    // current page. A document that cannot be rendered is reported (error 7); the pages
    // rendered before a failure are kept, the page it happened in is not coded.
    void convert_document(const char* path, InputKind format, bool eps);

    // What the interlaced images open at once take together; before pcx_sources, whose
    // images give their share back when they are closed.
    HeldPixels held_pixels;
    // libpng, libtiff and libjpeg, each loaded when the first image of its format is opened.
    ImageLibraries image_libraries;
    PcxSource pcx_sources[pcx_slot_count]{};
    int16_t pcx_offset = 0;      // where the next image opened is placed, in bytes
    int16_t open_pcx_count = 0;  // occupied slots
    ScanLine scan_line{};

private:
    void free_slot(PcxSource& source);
    int next_byte(PcxSource& source);
    int decode_read_ahead(PcxSource& source, uint8_t* decoded, int done, int16_t& run, uint8_t& data);
    int16_t refuse(PcxSource& source, int16_t code, const char* path, const char* why);
    int16_t open_raster(PcxSource& source, int slot, const char* path, InputKind format);
    int16_t open_document(PcxSource& source, int slot, const char* path, InputKind format, bool eps);
    int16_t read_raster_line(PcxSource& source);

    const Settings& settings_;
    T4Coder& coder_;
    const FaxWriter& fax_;
    const RunContext& context_;
};

}  // namespace telk
