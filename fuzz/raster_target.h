#pragma once
// What the PNG and TIFF fuzz targets share. The input is one mode byte, one placement
// byte and an image file, which must begin with its format's signature (other inputs are
// skipped: the signature alone decides the format). The image is opened one or more
// times (up to 11, so that the last may find no free slot) and coded line by line until
// every copy has ended, in normal or fine resolution, MH or MR, into a fax file that is
// then checked whole, in the variant that a bit of the input chooses.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: the DOS variant; bit 3: the last copy
// through convert_pcx (the others through open_pcx alone); bits 4-7: 15 for 11 copies,
// else copies - 1, taken modulo 4 (every copy is opened and read by the library again,
// and a hostile file can make that slow: few copies keep most inputs fast, while the
// eleventh still finds no slot). The placement byte (signed) times 4 is pcx_offset for
// every copy.
//
// Besides the checks of every target: a slot holds an image of at most 1728 pixels,
// placed inside scan_line; no ink falls outside the pixels the copies were placed on; and
// when nothing went wrong the page holds exactly the lines that the image's height gives
// (h + 1 in fine resolution, h / 2 + 1 in normal), since the copies are read in step.
// Pages are short (not filled with white to the page length, which says nothing about the
// image), and images of more than a budget of lines or source pixels are skipped, so that
// every input stays short.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image/raster_image.h"
#include "fax_check.h"
#include "harness.h"

namespace fuzz {

// Fax lines an image may have, and pixels its file may hold, to be tried.
inline constexpr long raster_line_budget = 1000;
inline constexpr uint64_t raster_pixel_budget = uint64_t{1} << 21;

// The size of the image in the scratch file `name` on the fax grid, as the reader under
// test gives it when it opens the file once: width 0 when it refuses the image.
struct RasterSize {
    int width = 0;
    long height = 0;
    uint64_t source_pixels = 0;
};

inline RasterSize raster_size(const Scratch& scratch, const char* name, telk::InputKind format)
{
    std::FILE* file = std::fopen(scratch.path_of(name).c_str(), "rb");
    if (file == nullptr) invariant_broken("cannot read the scratch image");
    telk::RasterRefusal refusal;
    RasterSize size;
    if (const std::unique_ptr<telk::RasterImage> image = telk::open_raster_image(format, file, refusal)) {
        size.width = image->width();
        size.height = image->height();
        size.source_pixels = uint64_t{image->rows().width} * image->rows().height;
    }
    std::fclose(file);
    return size;
}

inline void check_raster_image(const Scratch& scratch, uint8_t mode, int8_t placement_byte, const RasterSize& size,
                               telk::Variant variant, const char* name)
{
    const int16_t placement = static_cast<int16_t>(placement_byte * 4);
    WiredRun run(scratch, variant);
    telk::ImageSlots& images = run.images;
    const bool fine = mode & 1;
    run.settings.high_resolution = fine;
    run.settings.mr_coding = (mode >> 1) & 1;
    run.settings.short_page = 1;
    const bool through_convert = (mode >> 3) & 1;
    const int copies = (mode >> 4) == 15 ? telk::pcx_slot_count + 1 : 1 + (mode >> 4) % 4;

    run.start_fax();
    run.coder.blank_lines(8);
    int placed = -1;  // the offset of the copies placed, once one is
    for (int k = 0; k < copies; ++k) {
        const int16_t before = images.open_pcx_count;
        images.pcx_offset = placement;
        if (k + 1 == copies && through_convert) {
            images.convert_pcx(name);
            // Alone, it leaves pcx_offset where it placed the image.
            if (placed < 0 && size.width > 0) placed = images.pcx_offset;
            continue;
        }
        const int16_t slot = images.open_pcx(name);
        if (slot != 0 && images.open_pcx_count != before + 1) invariant_broken("open_pcx returned a slot but counted none");
        if (slot == 0 && images.open_pcx_count != before) invariant_broken("a refused image changed open_pcx_count");
        if (before == telk::pcx_slot_count && slot != 0) invariant_broken("an eleventh image found a slot");
        if (slot != 0) {
            const telk::PcxSource& source = images.pcx_sources[slot - 1];
            if (source.raster == nullptr) invariant_broken("an image with a signature opened as PCX");
            if (source.offset < 0 || source.offset >= telk::scan_line_bytes) invariant_broken("image placed outside scan_line");
            const int width = source.raster->width();
            if (width < 1 || width > 1728) invariant_broken("image wider than a fax line");
            if (width != size.width || source.raster->height() != size.height)
                invariant_broken("the image's size differs from one opening to the next");
            if (source.bytes_per_line != (width + 7) / 8) invariant_broken("bytes per line do not fit the width");
            if (source.offset != images.pcx_offset) invariant_broken("image placed elsewhere than pcx_offset says");
            if (placed >= 0 && source.offset != placed) invariant_broken("copies of one image placed apart");
            placed = source.offset;
        }
        run.check_slots();
    }
    // Every copy is placed where the first was (the copies share their width), and
    // scan_line pixel x is fax pixel 64 + x: ink only there.
    const bool opened = placed >= 0;
    const int ink_from = 64 + 8 * placed;
    const int ink_to = opened ? ink_from + size.width : ink_from;
    while (images.open_pcx_count > 0) {
        images.fill_scan_line();
        run.coder.encode_scan_line(images.scan_line);
        run.check_slots();
    }
    const FaxLayout fax = run.finish_fax(true);
    run.check_first_error({telk::ERR_PCX_OPEN, telk::ERR_NOT_PCX, telk::ERR_PCX_COLOURS, telk::ERR_PCX_WIDTH});

    // Unpadded, the page is the 8 white lines and the image's.
    if (run.first_error == 0 && opened) {
        const std::size_t lines = 8 + static_cast<std::size_t>(fine ? size.height + 1 : size.height / 2 + 1);
        if (fax.lines_per_page.size() != 1 || fax.row_count() != lines)
            invariant_broken("page of " + std::to_string(fax.row_count()) + " lines, expected " + std::to_string(lines));
    }
    for (std::size_t y = 0; y < fax.row_count(); ++y) {
        const uint8_t* row = fax.row(y);
        for (int x = 0; x < telk::fax_line_width; x += 8) {
            if (row[x / 8] == 0xFF) continue;
            for (int bit = 0; bit < 8; ++bit)
                if ((row[x / 8] & (0x80 >> bit)) == 0 && (x + bit < ink_from || x + bit >= ink_to))
                    invariant_broken("ink at pixel " + std::to_string(x + bit) + " of line " + std::to_string(y) +
                                     ", outside the images placed at " + std::to_string(ink_from) + " to " +
                                     std::to_string(ink_to));
        }
    }
}

// The target: skips inputs without the signature of `format` and images over budget,
// then tries the input.
inline void fuzz_raster_input(const uint8_t* data, std::size_t size, telk::InputKind format, const char* name)
{
    if (size < 2 || telk::input_kind(data + 2, size - 2) != format) return;
    Scratch scratch;
    scratch.write(name, data + 2, size - 2);
    const RasterSize image = raster_size(scratch, name, format);
    if (image.height > raster_line_budget || image.source_pixels > raster_pixel_budget) return;
    check_raster_image(scratch, data[0], static_cast<int8_t>(data[1]), image, variant_of((data[0] >> 2) & 1), name);
}

}  // namespace fuzz
