// Fuzz target: JPEG images through libjpeg and the image slots, the EXIF orientation and
// density read by our own code. The input is one mode byte, one placement byte and a JPEG
// file; see raster_target.h.

#include "raster_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::fuzz_raster_input(data, size, telk::InputKind::jpeg, "image.jpg");
    return 0;
}
