// The image libraries are loaded only by a run that reads an image of their format: the
// dynamic loader's own account (LD_DEBUG=libs) of what it initialised in each run.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "image_files.h"
#include "support.h"

namespace {

// Whether the loader's account shows a library whose file name holds `name` initialised.
bool initialised(const std::string& account, const std::string& name)
{
    std::istringstream lines(account);
    for (std::string line; std::getline(lines, line);)
        if (line.find("calling init:") != std::string::npos && line.find(name) != std::string::npos) return true;
    return false;
}

TEST(ImageLibraryLoading, ARunMapsOnlyTheLibrariesOfTheImagesItReads)
{
    PngImage png;
    png.width = png.height = 8;
    png.sample = [](uint32_t x, uint32_t y, unsigned) { return (x + y) % 2 * 255u; };
    TiffImage tiff;
    tiff.width = tiff.height = 8;
    tiff.sample = png.sample;
    const std::string text = "A letter without images.\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* file;  // written before the run unless null
        Bytes bytes;
        std::vector<std::string> loaded, not_loaded;
    };
    const std::vector<Case> cases = {
        {"version", {"--version"}, nullptr, {}, {}, {"libpng", "libtiff", "libjpeg"}},
        {"text", {"/Q", "in.txt", "out.fax"}, "in.txt", Bytes(text.begin(), text.end()), {}, {"libpng", "libtiff", "libjpeg"}},
        {"PCX", {"/Q", "in.pcx", "out.fax"}, "in.pcx",
         pcx_file(make_picture(64, 16, [](int x, int y) { return (x + y) % 3 == 0; })), {}, {"libpng", "libtiff", "libjpeg"}},
        {"PNG", {"/Q", "in.png", "out.fax"}, "in.png", png_file(png), {"libpng"}, {"libtiff", "libjpeg"}},
        {"TIFF", {"/Q", "in.tif", "out.fax"}, "in.tif", tiff_file(tiff), {"libtiff"}, {"libpng"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.file != nullptr) write_file(dir / c.file, c.bytes);
        const RunResult run = telk2(dir.path(), c.args, {{"LD_DEBUG", "libs"}});
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        ASSERT_TRUE(initialised(run.err, "libc.so")) << c.name << ": no account of the loader\n" << run.err;
        for (const std::string& library : c.loaded) EXPECT_TRUE(initialised(run.err, library)) << c.name << ": " << library;
        for (const std::string& library : c.not_loaded)
            EXPECT_FALSE(initialised(run.err, library)) << c.name << ": " << library;
    }
}

}  // namespace
