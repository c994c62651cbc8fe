// The image libraries loaded on first use: a library that cannot be loaded refuses the
// image (error 7) naming the Debian package and what the dynamic loader said, and the
// same file opens, or is refused by the library itself, once the library is there.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "common/errors.h"
#include "common/file_names.h"
#include "image/image_libraries.h"
#include "image/raster_image.h"
#include "image_files.h"

namespace telk {
namespace {

struct LibraryCase {
    const char* name;
    InputKind format;
    const char* package;
    Bytes file;
    bool opens;  // with the library loaded; otherwise the library refuses the file itself
};

void PrintTo(const LibraryCase& c, std::ostream* out)
{
    *out << c.name;
}

Bytes two_by_two_png()
{
    PngImage image;
    image.width = image.height = 2;
    image.sample = [](uint32_t x, uint32_t y, unsigned) { return (x + y) % 2 * 255u; };
    return png_file(image);
}

Bytes two_by_two_tiff()
{
    TiffImage image;
    image.width = image.height = 2;
    image.sample = [](uint32_t x, uint32_t y, unsigned) { return (x + y) % 2 * 255u; };
    return tiff_file(image);
}

class ImageLibrariesTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(ImageLibrariesTest, AMissingLibraryRefusesTheImageNamingItsPackage)
{
    const LibraryCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image";
    write_file(path, c.file);
    FileHandle file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr);

    ImageLibraryNames missing_names;
    missing_names.png = missing_names.tiff = missing_names.jpeg = "libtelk-missing-image-library.so.0";
    ImageLibraries missing(missing_names);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load is tried again, and fails again
        RasterRefusal refusal;
        EXPECT_EQ(open_raster_image(c.format, file.get(), refusal, nullptr, &missing), nullptr);
        EXPECT_TRUE(refusal.library_missing);
        EXPECT_EQ(refusal.code, ERR_NOT_PCX);
        EXPECT_NE(refusal.why.find(std::string("install the Debian package ") + c.package), std::string::npos)
            << refusal.why;
        EXPECT_NE(refusal.why.find("libtelk-missing-image-library.so.0"), std::string::npos) << refusal.why;
    }

    ImageLibraries present;
    RasterRefusal refusal;
    ASSERT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
    const auto image = open_raster_image(c.format, file.get(), refusal, nullptr, &present);
    EXPECT_FALSE(refusal.library_missing) << refusal.why;
    EXPECT_EQ(image != nullptr, c.opens) << refusal.why;
    if (!c.opens) {
        EXPECT_EQ(refusal.why.rfind("libjpeg: ", 0), 0u) << refusal.why;  // its error came back by longjmp
    }
    RasterRefusal unused;
    void* handle = present.load(c.format == InputKind::png    ? ImageLibrary::png
                                : c.format == InputKind::tiff ? ImageLibrary::tiff
                                                              : ImageLibrary::jpeg,
                                unused);
    EXPECT_NE(handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageLibrariesTest,
    ::testing::Values(LibraryCase{"png", InputKind::png, "libpng16-16", two_by_two_png(), true},
                      LibraryCase{"tiff", InputKind::tiff, "libtiff6", two_by_two_tiff(), true},
                      LibraryCase{"jpeg", InputKind::jpeg, "libjpeg62-turbo", Bytes{0xFF, 0xD8, 0xFF, 0x00, 0x01}, false}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telk
