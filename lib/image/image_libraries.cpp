// The image libraries, loaded on first use.

#include "image/image_libraries.h"

#include <dlfcn.h>

#include "common/errors.h"

namespace telk {

namespace {

struct LibraryFacts {
    const char* what;     // for messages
    const char* package;  // the Debian package that installs it
};

LibraryFacts facts_of(ImageLibrary library)
{
    switch (library) {
    case ImageLibrary::png: return {"libpng, which reads PNG images", "libpng16-16"};
    case ImageLibrary::tiff: return {"libtiff, which reads TIFF images", "libtiff6"};
    case ImageLibrary::jpeg: return {"libjpeg, which reads JPEG images", "libjpeg62-turbo"};
    }
    // Reached only by a value outside the enumeration; empty strings rather than null keep the
    // std::string built from them valid.
    return {"", ""};
}

}  // namespace

void* ImageLibraries::load(ImageLibrary library, RasterRefusal& refusal)
{
    // A reference into the table, so the assignment below fills the slot itself. The enumerators'
    // values 0 to 2 are its indices: a fourth library needs a larger array.
    void*& handle = handles_[static_cast<int>(library)];
    if (handle != nullptr) return handle;
    const std::string& soname = library == ImageLibrary::png    ? names_.png
                                : library == ImageLibrary::tiff ? names_.tiff
                                                                : names_.jpeg;
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of an image. A failure
    // leaves the slot null, so the next call tries again.
    handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Fetched once and kept, because dlerror clears its message when read.
        const char* error = dlerror();
        const LibraryFacts facts = facts_of(library);
        refusal = {ERR_NOT_PCX, std::string(facts.what) + ", cannot be loaded (install the Debian package " +
                                    facts.package + "): " + (error != nullptr ? error : soname.c_str())};
        // Set after the assignment above, which replaces the whole refusal and resets this flag to
        // false.
        refusal.library_missing = true;
    }
    return handle;
}

void* find_image_library_symbol(void* handle, const char* name, std::string& missing)
{
    void* symbol = dlsym(handle, name);
    // The first missing name is kept, so a reader can resolve its whole table and check `missing`
    // once.
    if (symbol == nullptr && missing.empty()) missing = name;
    return symbol;
}

RasterRefusal missing_entry_refusal(ImageLibrary library, const std::string& missing)
{
    const LibraryFacts facts = facts_of(library);
    RasterRefusal refusal{ERR_NOT_PCX, std::string(facts.what) + ", lacks " + missing +
                                           " (install the Debian package " + facts.package + ")"};
    refusal.library_missing = true;
    return refusal;
}

}  // namespace telk
