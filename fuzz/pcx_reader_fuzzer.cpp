// Fuzz target: the PCX reader alone (ImageSlots in process, no fax file). The input is one
// placement byte and a PCX file. For each variant and each resolution the image is
// opened and read line by line with read_pcx_line until it ends; every scan line must be
// the model's (pcx_model.h, written from the PCX rules alone), and the image must end on
// the call the model says. The placement byte (signed) times 4 is pcx_offset.
//
// The checks are a copy and a comparison of 216 bytes a line, so the target runs at the
// reader's own pace; images that decode to more than a budget of bytes or lines are
// skipped, so that every input stays short.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fax_check.h"
#include "harness.h"
#include "pcx_model.h"

namespace {

constexpr std::size_t decoded_budget = 1 << 16;
constexpr std::size_t call_budget = 1 << 10;

void read_all_lines(const fuzz::Scratch& scratch, const PcxModel& model, int16_t placement, telk::Variant variant)
{
    fuzz::WiredRun run(scratch, variant);
    telk::ImageSlots& images = run.images;
    run.settings.quiet = 1;
    for (const int16_t fine : {0, 1}) {
        run.settings.high_resolution = fine;
        images.pcx_offset = placement;
        const int16_t slot = images.open_pcx("image.pcx");
        if (!model.accepted) {
            if (slot != 0 || images.open_pcx_count != 0) invariant_broken("a refused header was opened");
            if (run.first_error == 0) invariant_broken("a refused header raised no error");
            continue;
        }
        if (slot != 1 || images.open_pcx_count != 1) invariant_broken("the image did not open in slot 1");
        telk::PcxSource& source = images.pcx_sources[0];
        if (source.offset != model.offset) invariant_broken("image placed at " + std::to_string(source.offset));
        const std::size_t calls = model.calls(fine);
        uint8_t expected[telk::scan_line_bytes];
        for (std::size_t call = 0;; ++call) {
            images.scan_line.fill(0xFF);
            const int16_t more = images.read_pcx_line(source);
            std::memset(expected, 0xFF, sizeof expected);
            model.merge_line(call, fine, variant, expected, telk::scan_line_bytes);
            if (std::memcmp(images.scan_line.data(), expected, sizeof expected) != 0)
                invariant_broken("line " + std::to_string(call) + " differs from the model");
            if (more == 0) {
                if (call + 1 != calls)
                    invariant_broken("ended after " + std::to_string(call + 1) + " calls, not " + std::to_string(calls));
                break;
            }
            if (call + 1 >= calls) invariant_broken("read on past the end of the image");
        }
        if (images.open_pcx_count != 0 || source.file != nullptr) invariant_broken("the ended image keeps its slot");
    }
    run.check_first_error({telk::ERR_NOT_PCX, telk::ERR_PCX_COLOURS, telk::ERR_PCX_WIDTH});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int16_t placement = static_cast<int16_t>(static_cast<int8_t>(data[0]) * 4);
    const PcxModel model = PcxModel::of(data + 1, size - 1, placement);
    if (model.accepted && (model.stream.size() > decoded_budget ||
                           model.stream.size() / static_cast<std::size_t>(model.bytes_per_line) > call_budget))
        return 0;
    fuzz::Scratch scratch;
    scratch.write("image.pcx", data + 1, size - 1);
    for (const telk::Variant variant : fuzz::variants) read_all_lines(scratch, model, placement, variant);
    return 0;
}
