#pragma once
// The image libraries (libpng, libtiff, libjpeg), loaded when the first image of their
// format is opened: a run that reads none of these formats maps none of them, nor the
// libraries they bring along. Each reader resolves the entry points it uses from the
// loaded library into a table of its own (see png_rows.cpp, tiff_rows.cpp, jpeg_rows.cpp).

#include <string>

#include "image/grey_rows.h"

namespace telk {

enum class ImageLibrary { png, tiff, jpeg };

// The libraries' sonames: Debian's, of the versions whose headers the readers are built
// against. A test gives others to see the refusal of a library that is missing.
struct ImageLibraryNames {
    std::string png = "libpng16.so.16";
    std::string tiff = "libtiff.so.6";
    std::string jpeg = "libjpeg.so.62";
};

class ImageLibraries {
public:
    explicit ImageLibraries(ImageLibraryNames names = {}) : names_(std::move(names)) {}
    ImageLibraries(const ImageLibraries&) = delete;
    ImageLibraries& operator=(const ImageLibraries&) = delete;

    // The library's handle, loaded (RTLD_NOW | RTLD_LOCAL) on the first call and kept
    // for the life of the process. Null when it cannot be loaded: `refusal` then names
    // the Debian package that brings it and what the dynamic loader said (ERR_NOT_PCX,
    // with library_missing set).
    void* load(ImageLibrary library, RasterRefusal& refusal);

private:
    ImageLibraryNames names_;
    void* handles_[3] = {};
};

// Looks up `name` in `handle` into `entry`, a pointer of the entry point's own type;
// when it is not there, `missing` (if still empty) takes its name.
void* find_image_library_symbol(void* handle, const char* name, std::string& missing);
template <typename Entry>
void resolve_entry(void* handle, const char* name, Entry& entry, std::string& missing)
{
    entry = reinterpret_cast<Entry>(find_image_library_symbol(handle, name, missing));
}

// The refusal of a library that lacks the entry point `missing`.
RasterRefusal missing_entry_refusal(ImageLibrary library, const std::string& missing);

}  // namespace telk
