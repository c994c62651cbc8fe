// Fuzz target: TIFF images through libtiff and the image slots. The input is one mode
// byte, one placement byte and a TIFF file; see raster_target.h.

#include "raster_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::fuzz_raster_input(data, size, telk::InputKind::tiff, "image.tif");
    return 0;
}
