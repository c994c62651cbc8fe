// Fuzz target: PCX decoding. The input is one mode byte, one placement byte and a PCX
// file. The image is opened one or more times (up to 11, so that the last may find no
// free slot) and coded line by line until every copy has ended, in normal or fine
// resolution, MH or MR, into a fax file that is then checked whole.
//
// mode bit 0: fine resolution; bit 1: MR coding; bit 2: short pages; bit 3: the last
// copy through convert_pcx (the others through open_pcx alone); bits 4-7: copies - 1,
// taken modulo 11. The placement byte (signed) times 4 is pcx_offset for every copy.

#include <cstddef>
#include <cstdint>

#include "driver.h"
#include "fax_check.h"
#include "harness.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    harness_init();
    const uint8_t mode = data[0];
    const int16_t placement = static_cast<int16_t>(static_cast<int8_t>(data[1]) * 4);

    start_run();
    write_scratch("image.pcx", data + 2, size - 2);
    settings.high_resolution = mode & 1;
    settings.mr_coding = (mode >> 1) & 1;
    settings.short_page = (mode >> 2) & 1;
    const bool through_convert = (mode >> 3) & 1;
    const int copies = 1 + (mode >> 4) % 11;

    enter_scratch();
    start_fax();
    blank_lines(8);
    for (int k = 0; k < copies; ++k) {
        const int16_t before = open_pcx_count;
        pcx_offset = placement;
        if (k + 1 == copies && through_convert) {
            convert_pcx("image.pcx");
        } else {
            const int16_t slot = open_pcx("image.pcx");
            if (slot != 0 && open_pcx_count != before + 1) invariant_broken("open_pcx returned a slot but counted none");
            if (slot == 0 && open_pcx_count != before) invariant_broken("a refused image changed open_pcx_count");
            if (before == pcx_slot_count && slot != 0) invariant_broken("an eleventh image found a slot");
            if (slot != 0 && (pcx_sources[slot - 1].offset < 0 || pcx_sources[slot - 1].offset >= scan_line_bytes))
                invariant_broken("image placed outside scan_line");
        }
        check_slots();
    }
    while (open_pcx_count > 0) {
        fill_scan_line();
        encode_scan_line();
        check_slots();
    }
    finish_fax();
    static const int16_t pcx_errors[] = {ERR_PCX_OPEN, ERR_NOT_PCX, ERR_PCX_COLOURS, ERR_PCX_WIDTH, 0};
    check_first_error(pcx_errors);
    leave_scratch();
    return 0;
}
