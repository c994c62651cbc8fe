// Fuzz target: PCX decoding. The input is one mode byte, one placement byte and a PCX
// file. The image is opened one or more times (up to 11, so that the last may find no
// free slot) and coded line by line until every copy has ended, in normal or fine
// resolution, MH or MR, into a fax file that is then checked whole.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: short pages; bit 3: the last
// copy through convert_pcx (the others through open_pcx alone); bits 4-7: copies - 1,
// taken modulo 11. The placement byte (signed) times 4 is pcx_offset for every copy.
// Each input is tried with both variants, through the image subsystem of a wired run.
//
// Besides the checks of every target, the page is compared pixel for pixel with an image
// decoded here from the same bytes by a model written from the PCX rules alone: the
// copies are read in step, so the page shows the image once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax_check.h"
#include "harness.h"

namespace {

int le16(const uint8_t* at)
{
    return static_cast<int16_t>(at[0] | at[1] << 8);
}

// The scan lines (216 bytes each, 1 white) that the image gives, one per line coded for
// it, as the rules say: the file's bytes run-length decoded into one stream, cut into
// lines of bytes_per_line; in normal resolution only every second line is merged; the
// line during which the file ends is merged as far as it got, and ends the image; the
// merged line lies at the placed offset, pixels past the width are white (not in the DOS
// build), and scan_line pixels from 1664 on are white. Empty when the header is refused.
std::vector<std::vector<uint8_t>> model_image(const uint8_t* file, std::size_t size, int16_t placement, bool fine,
                                              telk::Variant variant)
{
    std::vector<std::vector<uint8_t>> lines;
    uint8_t header[128] = {};
    std::copy(file, file + std::min<std::size_t>(size, 128), header);
    const int x_max = header[8] | header[9] << 8;
    const int bytes_per_line = le16(header + 66);
    if (header[0] != 10 || header[3] != 1 || header[65] != 1 || x_max > 1727 || bytes_per_line <= 0) return lines;
    int offset = placement < 0 ? 0 : placement;
    while (offset != 0 && offset + bytes_per_line > 200) --offset;

    std::vector<uint8_t> stream;
    for (std::size_t i = 128; i < size;) {
        const uint8_t c = file[i++];
        if ((c & 0xC0) != 0xC0) {
            stream.push_back(c);
            continue;
        }
        if (i == size) break;
        stream.insert(stream.end(), c & 0x3F, file[i++]);
    }

    const std::size_t per_call = static_cast<std::size_t>(bytes_per_line) * (fine ? 1 : 2);
    for (std::size_t start = 0;; start += per_call) {
        std::vector<uint8_t> line(fax_row_bytes, 0xFF);
        const std::size_t merged = start + per_call - static_cast<std::size_t>(bytes_per_line);
        int pixels_left = variant == telk::Variant::dos ? 8 * bytes_per_line : x_max + 1;
        for (int j = 0; j < bytes_per_line && pixels_left > 0; ++j, pixels_left -= 8) {
            if (merged + static_cast<std::size_t>(j) >= stream.size()) break;
            uint8_t byte = stream[merged + static_cast<std::size_t>(j)];
            if (pixels_left < 8) byte |= static_cast<uint8_t>(0xFF >> pixels_left);
            if (offset + j < 208) line[static_cast<std::size_t>(offset + j)] &= byte;
        }
        lines.push_back(line);
        if (start + per_call > stream.size()) break;  // this call met the end of the file
    }
    return lines;
}

void check_image(const uint8_t* data, std::size_t size, telk::Variant variant)
{
    const uint8_t mode = data[0];
    const int16_t placement = static_cast<int16_t>(static_cast<int8_t>(data[1]) * 4);
    fuzz::Scratch scratch;
    scratch.write("image.pcx", data + 2, size - 2);
    fuzz::WiredRun run(scratch, variant);
    telk::PcxImages& images = run.images;
    run.settings.high_resolution = mode & 1;
    run.settings.mr_coding = (mode >> 1) & 1;
    run.settings.short_page = (mode >> 2) & 1;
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

    // The page: 8 white lines, the image, white up to the page length.
    const std::vector<std::vector<uint8_t>> image = model_image(data + 2, size - 2, placement, mode & 1, variant);
    std::size_t lines = 8 + image.size();
    const int page_length =
        run.settings.high_resolution ? static_cast<int16_t>(2 * run.settings.page_lines) : run.settings.page_lines;
    if (!run.settings.short_page && static_cast<int>(lines) < page_length) lines = static_cast<std::size_t>(page_length);
    if (fax.rows.size() != lines)
        invariant_broken("page of " + std::to_string(fax.rows.size()) + " lines, expected " + std::to_string(lines));
    const std::vector<uint8_t> white(fax_row_bytes, 0xFF);
    for (std::size_t y = 0; y < lines; ++y) {
        std::vector<uint8_t> expected = white;
        if (y >= 8 && y - 8 < image.size()) {
            // scan_line pixel x is fax pixel 64 + x.
            for (int x = 0; x < 1664; ++x)
                if (!((image[y - 8][x / 8] >> (7 - x % 8)) & 1)) expected[(x + 64) / 8] &= static_cast<uint8_t>(~(0x80 >> ((x + 64) % 8)));
        }
        if (fax.rows[y] != expected) invariant_broken("line " + std::to_string(y) + " differs from the image");
    }
    run.check_first_error({telk::ERR_PCX_OPEN, telk::ERR_NOT_PCX, telk::ERR_PCX_COLOURS, telk::ERR_PCX_WIDTH});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    for (const telk::Variant variant : fuzz::variants) check_image(data, size, variant);
    return 0;
}
