// Fuzz target: PCX decoding. The input is one mode byte, one placement byte and a PCX
// file. The image is opened one or more times (up to 11, so that the last may find no
// free slot) and coded line by line until every copy has ended, in normal or fine
// resolution, MH or MR, into a fax file that is then checked whole.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: the DOS variant; bit 3: the last
// copy through convert_pcx (the others through open_pcx alone); bits 4-7: copies - 1,
// taken modulo 11. The placement byte (signed) times 4 is pcx_offset for every copy.
// The image is read through the image subsystem of a wired run.
//
// Besides the checks of every target, every line of the page is compared with the image
// that the model of pcx_model.h (written from the PCX rules alone) decodes from the same
// bytes: the copies are read in step, so the page shows the image once. Images that
// decode to more than a budget of lines are skipped, and pages are short (not filled
// with white to the page length, which says nothing about the image), so that every
// input stays short. Bytes that the image subsystem takes for a document rather than an
// image are skipped as well: each copy would start Ghostscript (see harness.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fax_check.h"
#include "harness.h"
#include "pcx_model.h"

namespace {

constexpr std::size_t line_budget = 400;

void check_image(const fuzz::Scratch& scratch, uint8_t mode, int8_t placement_byte, const PcxModel& model,
                 telk::Variant variant)
{
    const int16_t placement = static_cast<int16_t>(placement_byte * 4);
    fuzz::WiredRun run(scratch, variant);
    telk::ImageSlots& images = run.images;
    run.settings.high_resolution = mode & 1;
    run.settings.mr_coding = (mode >> 1) & 1;
    run.settings.short_page = 1;
    const bool through_convert = (mode >> 3) & 1;
    const int copies = 1 + (mode >> 4) % 11;

    run.start_fax();
    run.coder.blank_lines(8);
    for (int k = 0; k < copies; ++k) {
        const int16_t before = images.open_pcx_count;
        images.pcx_offset = placement;
        if (k + 1 == copies && through_convert) {
            images.convert_pcx("image.pcx");
        } else {
            const int16_t slot = images.open_pcx("image.pcx");
            if (slot != 0 && images.open_pcx_count != before + 1) invariant_broken("open_pcx returned a slot but counted none");
            if (slot == 0 && images.open_pcx_count != before) invariant_broken("a refused image changed open_pcx_count");
            if (before == telk::pcx_slot_count && slot != 0) invariant_broken("an eleventh image found a slot");
            if (slot != 0 && (images.pcx_sources[slot - 1].offset < 0 ||
                              images.pcx_sources[slot - 1].offset >= telk::scan_line_bytes))
                invariant_broken("image placed outside scan_line");
        }
        run.check_slots();
    }
    while (images.open_pcx_count > 0) {
        images.fill_scan_line();
        run.coder.encode_scan_line(images.scan_line);
        run.check_slots();
    }
    const FaxLayout fax = run.finish_fax(true);

    // The page: 8 white lines and the image.
    const bool fine = mode & 1;
    const std::size_t image_lines = model.accepted ? model.calls(fine) : 0;
    const std::size_t lines = 8 + image_lines;
    if (fax.row_count() != lines)
        invariant_broken("page of " + std::to_string(fax.row_count()) + " lines, expected " + std::to_string(lines));
    // scan_line pixel x is fax pixel 64 + x: byte b of scan_line is byte b + 8 of the fax
    // line, whose first 8 bytes are the white border. Pixels from 1664 on are white.
    uint8_t expected[fax_row_bytes];
    for (std::size_t y = 0; y < lines; ++y) {
        std::memset(expected, 0xFF, sizeof expected);
        if (y >= 8 && y - 8 < image_lines) model.merge_line(y - 8, fine, variant, expected + 8, 208);
        if (std::memcmp(fax.row(y), expected, sizeof expected) != 0)
            invariant_broken("line " + std::to_string(y) + " differs from the image");
    }
    run.check_first_error({telk::ERR_PCX_OPEN, telk::ERR_NOT_PCX, telk::ERR_PCX_COLOURS, telk::ERR_PCX_WIDTH});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2 || fuzz::rendered_by_ghostscript(data + 2, size - 2)) return 0;
    const PcxModel model = PcxModel::of(data + 2, size - 2, static_cast<int16_t>(static_cast<int8_t>(data[1]) * 4));
    if (model.accepted && model.calls(true) > line_budget) return 0;
    fuzz::Scratch scratch;
    scratch.write("image.pcx", data + 2, size - 2);
    check_image(scratch, data[0], static_cast<int8_t>(data[1]), model, fuzz::variant_of((data[0] >> 2) & 1));
    return 0;
}
