// The PNG and TIFF readers at the grey level, on images the test writes sample by sample:
// alpha of every kind laid over white exactly as the test itself composites it, for every
// grey under every alpha; and each limit of what can be read accepted at its value and
// refused one past it.

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/errors.h"
#include "image/raster_image.h"
#include "image_files.h"

namespace telk {
namespace {

// An image opened by its format's reader; the file stays open as long as the rows.
struct Opened {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
    std::unique_ptr<GreyRows> rows;  // null when refused
    RasterRefusal refusal;
};

Opened open_image(const TempDir& dir, const Bytes& bytes, bool tiff)
{
    const std::string path = dir / (tiff ? "image.tif" : "image.png");
    write_file(path, bytes);
    Opened opened;
    opened.file.reset(std::fopen(path.c_str(), "rb"));
    EXPECT_NE(opened.file, nullptr) << path;
    if (opened.file == nullptr) return opened;
    opened.rows = tiff ? open_tiff_rows(opened.file.get(), opened.refusal) : open_png_rows(opened.file.get(), opened.refusal);
    return opened;
}

// Grey `value` under `alpha`, laid over white. Unassociated alpha weighs the value
// against white; associated (premultiplied) alpha has weighed it already, so only the
// white that shows through is added.
unsigned over_white(unsigned value, unsigned alpha, bool premultiplied)
{
    const double grey = premultiplied ? value + (255.0 - alpha) : value * (alpha / 255.0) + (255.0 - alpha);
    return static_cast<unsigned>(std::lround(grey));
}

TEST(GreyRows, AlphaIsLaidOverWhiteForEveryGreyUnderEveryAlpha)
{
    // Pixel (x, y): grey x under alpha y. Premultiplied, the stored grey is x weighed by y.
    auto straight = [](uint32_t x, uint32_t y, unsigned sample, unsigned colours) { return sample < colours ? x : y; };
    auto premultiplied = [](uint32_t x, uint32_t y, unsigned sample, unsigned colours) {
        return sample < colours ? x * y / 255 : y;
    };
    // Where alpha is 0 a colour pixel is given colours of their own: none of it shows.
    auto coloured = [&](uint32_t x, uint32_t y, unsigned sample, unsigned colours) {
        const unsigned colour[3] = {x, 255 - x, 37};
        return y == 0 && sample < colours ? colour[sample] : straight(x, y, sample, colours);
    };
    auto wide = [](auto eight) {  // the same image in 16-bit samples, v as v * 257
        return [eight](uint32_t x, uint32_t y, unsigned sample, unsigned colours) { return eight(x, y, sample, colours) * 257; };
    };
    using Samples = std::function<unsigned(uint32_t, uint32_t, unsigned, unsigned)>;
    struct Case {
        const char* what;
        bool tiff;
        int png_colour_type;      // PNG
        uint16_t tiff_photometric;  // TIFF
        uint16_t tiff_alpha;      // TIFF: 1 associated, 2 unassociated
        int bits;
        Samples samples;
        bool premultiplied;
    };
    const Case cases[] = {
        {"PNG grey and alpha", false, PNG_COLOR_TYPE_GRAY_ALPHA, 0, 0, 8, straight, false},
        {"PNG grey and alpha, 16 bits", false, PNG_COLOR_TYPE_GRAY_ALPHA, 0, 0, 16, wide(straight), false},
        {"PNG RGBA", false, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 8, coloured, false},
        {"TIFF grey, unassociated alpha", true, 0, 1, 2, 8, straight, false},
        {"TIFF grey, associated alpha", true, 0, 1, 1, 8, premultiplied, true},
        {"TIFF RGB, unassociated alpha, 16 bits", true, 0, 2, 2, 16, wide(coloured), false},
        {"TIFF RGB, associated alpha", true, 0, 2, 1, 8, premultiplied, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned colours = c.tiff ? (c.tiff_photometric == 2 ? 3 : 1)
                                        : (c.png_colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 3 : 1);
        const SampleOf sample = [&](uint32_t x, uint32_t y, unsigned s) { return c.samples(x, y, s, colours); };
        Bytes file;
        if (c.tiff) {
            TiffImage image{256, 256, c.tiff_photometric, static_cast<uint16_t>(c.bits),
                            static_cast<uint16_t>(colours + 1), {c.tiff_alpha}, sample};
            file = tiff_file(image);
        } else {
            file = png_file(PngImage{256, 256, c.png_colour_type, c.bits, false, sample});
        }
        const Opened opened = open_image(dir, file, c.tiff);
        ASSERT_NE(opened.rows, nullptr) << opened.refusal.why;
        ASSERT_EQ(opened.rows->width, 256u);
        ASSERT_EQ(opened.rows->height, 256u);
        uint8_t row[256];
        int wrong = 0;
        for (uint32_t y = 0; y < 256; ++y) {
            ASSERT_TRUE(opened.rows->read_row(row)) << opened.rows->failure;
            for (uint32_t x = 0; x < 256; ++x) {
                const unsigned stored = c.premultiplied ? x * y / 255 : x;
                const unsigned expected = y == 0 ? 255 : over_white(stored, y, c.premultiplied);
                if (row[x] != expected && ++wrong <= 5)
                    ADD_FAILURE() << "grey " << stored << " under alpha " << y << ": " << int{row[x]} << ", not " << expected;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the image laid over white";
    }
}

// The interlaced image is held whole, up to 16 M pixels (4096 x 4096); one pixel more is
// refused, while an image of as many pixels that is not interlaced is read a row at a time.
TEST(GreyRows, AnInterlacedPngIsHeldUpToItsPixelLimit)
{
    struct Case {
        uint32_t width, height;  // 24929 x 673 = 16 M + 1
        bool interlaced;
        bool accepted;
    };
    const Case cases[] = {{4096, 4096, true, true}, {24929, 673, true, false}, {24929, 673, false, true}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.interlaced ? " interlaced" : ""));
        ASSERT_EQ(long{c.width} * c.height - interlaced_png_pixel_limit, c.accepted && c.interlaced ? 0 : 1);
        // Black in every third column, so that the first row shows it is read.
        const Bytes file = png_file(PngImage{c.width, c.height, PNG_COLOR_TYPE_GRAY, 1, c.interlaced,
                                             [](uint32_t x, uint32_t, unsigned) { return x % 3 == 0 ? 0u : 1u; }});
        const Opened opened = open_image(dir, file, false);
        if (!c.accepted) {
            EXPECT_EQ(opened.rows, nullptr);
            EXPECT_EQ(opened.refusal.code, ERR_NOT_PCX);
            EXPECT_NE(opened.refusal.why.find("interlaced, 24929 x 673 pixels"), std::string::npos) << opened.refusal.why;
            continue;
        }
        ASSERT_NE(opened.rows, nullptr) << opened.refusal.why;
        std::vector<uint8_t> row(c.width);
        ASSERT_TRUE(opened.rows->read_row(row.data())) << opened.rows->failure;
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(row[x], x % 3 == 0 ? 0 : 255) << x;
        EXPECT_EQ(row[c.width - 1], (c.width - 1) % 3 == 0 ? 0 : 255);
    }
}

// A TIFF pixel may carry up to 8 samples (colour, alpha and more, which are skipped), and
// a row up to 1 MB: 65536 pixels of 8 samples of 16 bits. Past 8 samples, or past 65536
// pixels, it is refused; a row cannot grow past 1 MB without passing one of those.
TEST(GreyRows, TiffSamplesAndRowSizeAcceptedUpToTheirLimits)
{
    struct Case {
        const char* what;
        uint32_t width;
        uint16_t photometric;
        uint16_t bits;
        uint16_t samples;
        const char* refused;  // a part of the reason; null: accepted
    };
    const Case cases[] = {
        {"grey and 7 more samples", 40, 1, 8, 8, nullptr},
        {"grey and 8 more samples", 40, 1, 8, 9, "too many samples per pixel"},
        {"RGB and 5 more samples", 40, 2, 8, 8, nullptr},
        {"RGB and 6 more samples", 40, 2, 8, 9, "too many samples per pixel"},
        {"65536 pixels of RGB, alpha and one more, 16 bits", 65536, 2, 16, 5, nullptr},
        {"65536 pixels of 8 samples of 16 bits: 1 MB a row", 65536, 1, 16, 8, nullptr},
        {"65537 pixels", 65537, 1, 16, 8, "65537 x 2 pixels, outside what can be read"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned colours = c.photometric == 2 ? 3 : 1;
        const unsigned top = c.bits == 16 ? 65535 : 255;
        // Grey (x + 3y) % 256 in each colour; the first extra sample opaque alpha, the
        // others anything.
        const SampleOf sample = [&](uint32_t x, uint32_t y, unsigned s) -> unsigned {
            if (s < colours) return (x + 3 * y) % 256 * (top / 255);
            return s == colours ? top : (x * 7 + s) % (top + 1);
        };
        std::vector<uint16_t> extra(c.samples - colours, 0);
        extra[0] = 2;
        const Opened opened = open_image(dir, tiff_file(TiffImage{c.width, 2, c.photometric, c.bits, c.samples, extra, sample}), true);
        if (c.refused != nullptr) {
            EXPECT_EQ(opened.rows, nullptr);
            EXPECT_NE(opened.refusal.why.find(c.refused), std::string::npos) << opened.refusal.why;
            continue;
        }
        ASSERT_NE(opened.rows, nullptr) << opened.refusal.why;
        std::vector<uint8_t> row(c.width);
        for (uint32_t y = 0; y < 2; ++y) {
            ASSERT_TRUE(opened.rows->read_row(row.data())) << opened.rows->failure;
            int wrong = 0;
            for (uint32_t x = 0; x < c.width; ++x) wrong += row[x] != (x + 3 * y) % 256;
            EXPECT_EQ(wrong, 0) << "row " << y;
        }
    }
}

// libjpeg holds a progressive frame's coefficients whole, 2 bytes a sample, and libtiff
// sets no bound on that: the frame of a JPEG-coded strip is read first, and a progressive
// one of more than 256 MB refused before libjpeg sees it. The last strip's frame may claim
// more rows than the strip has (libtiff only warns), so a one-row image may carry a frame
// of 16384 x 16400. A baseline frame is decoded a few rows at a time, whatever its size.
TEST(GreyRows, AProgressiveJpegStripIsRefusedBeforeItIsDecoded)
{
    struct Case {
        const char* what;
        bool progressive;
        uint16_t rows;
        bool accepted;
    };
    const Case cases[] = {
        {"progressive, 16384 x 16400: 512 MB", true, 16400, false},
        {"progressive, 16384 x 8192: 256 MB", true, 8192, true},
        {"baseline, 16384 x 16400", false, 16400, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffImage image{16384, 1, 1, 8, 1, {}, {}};
        image.compression = 7;
        image.strip = jpeg_stream(c.progressive, 16384, c.rows);
        const Opened opened = open_image(dir, tiff_file(image), true);
        if (c.accepted) {
            EXPECT_NE(opened.rows, nullptr) << opened.refusal.why;
            continue;
        }
        EXPECT_EQ(opened.rows, nullptr);
        EXPECT_EQ(opened.refusal.code, ERR_NOT_PCX);
        EXPECT_EQ(opened.refusal.why,
                  "JPEG strip 0 is progressive, 16384 x 16400 pixels; more than 256 MB would be needed to read it");
    }
}

// Interlaced images are held whole; those open at once (overlays) share one budget of
// 16 M pixels. An image gives its share back when it is closed.
TEST(GreyRows, InterlacedPngsOpenAtOnceShareOneBudget)
{
    TempDir dir;
    const std::string path = dir / "half.png";  // 4096 x 2048: half the budget
    write_file(path, png_file(PngImage{4096, 2048, PNG_COLOR_TYPE_GRAY, 1, true,
                                       [](uint32_t x, uint32_t, unsigned) { return x % 2; }}));
    HeldPixels held;
    struct Open {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
        std::unique_ptr<GreyRows> rows;
        RasterRefusal refusal;
    };
    auto open = [&](Open& o) {
        o.file.reset(std::fopen(path.c_str(), "rb"));
        ASSERT_NE(o.file, nullptr);
        o.rows = open_png_rows(o.file.get(), o.refusal, &held);
    };
    Open first, second, third;
    open(first);
    open(second);
    ASSERT_NE(first.rows, nullptr) << first.refusal.why;
    ASSERT_NE(second.rows, nullptr) << second.refusal.why;
    EXPECT_EQ(held.left(), 0);
    open(third);
    EXPECT_EQ(third.rows, nullptr);
    EXPECT_EQ(third.refusal.code, ERR_NOT_PCX);
    EXPECT_NE(third.refusal.why.find("leave room for 0 more of the 16777216 pixels"), std::string::npos)
        << third.refusal.why;
    // Reading holds the image; closing one gives room for another.
    std::vector<uint8_t> row(4096);
    ASSERT_TRUE(second.rows->read_row(row.data())) << second.rows->failure;
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 255);
    first.rows.reset();
    EXPECT_EQ(held.left(), 8L * 1024 * 1024);
    open(third);
    EXPECT_NE(third.rows, nullptr) << third.refusal.why;
    // Without a budget given, each image has one of its own.
    RasterRefusal refusal;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    EXPECT_NE(open_png_rows(file.get(), refusal), nullptr) << refusal.why;
    second.rows.reset();
    third.rows.reset();
    EXPECT_EQ(held.left(), held.limit());
}

// An image opened as open_raster_image opens it.
struct OpenedImage {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
    std::unique_ptr<RasterImage> image;  // null when refused
    RasterRefusal refusal;
};

OpenedImage open_raster(const TempDir& dir, const Bytes& bytes, bool tiff)
{
    const std::string path = dir / (tiff ? "image.tif" : "image.png");
    write_file(path, bytes);
    OpenedImage opened;
    opened.file.reset(std::fopen(path.c_str(), "rb"));
    EXPECT_NE(opened.file, nullptr) << path;
    if (opened.file != nullptr)
        opened.image = open_raster_image(tiff ? InputKind::tiff : InputKind::png, opened.file.get(), opened.refusal);
    return opened;
}

// A file of a few bytes may claim an image that would take minutes and write hundreds of
// megabytes: more than 256 M source pixels, or more than 32768 lines on the fax grid, is
// refused when the image is opened, before a row is read. The Group 4 files hold no data
// worth the name: only their header is read.
TEST(OpenRasterImage, ImagesBeyondTheLimitsAreRefusedBeforeTheWork)
{
    auto grey = [](uint32_t, uint32_t y, unsigned) { return y % 2 * 255; };
    struct Case {
        const char* what;
        Bytes file;
        bool tiff;
        int16_t code;     // 0: accepted
        std::string why;  // the whole reason
    };
    const Case cases[] = {
        {"G4, 1728 x 16777216", g4_claim(1728, 16777216), true, ERR_NOT_PCX,
         "1728 x 16777216 pixels, more than the 268435456 an image may have"},
        {"G4, 16385 x 16385", g4_claim(16385, 16385), true, ERR_NOT_PCX,
         "16385 x 16385 pixels, more than the 268435456 an image may have"},
        // As many pixels as may be: refused only for its width.
        {"G4, 16384 x 16384", g4_claim(16384, 16384), true, ERR_PCX_WIDTH, "16384 pixels wide, more than the 1728 of a fax line"},
        {"1 x 32769", tiff_file(TiffImage{1, 32769, 1, 8, 1, {}, grey}), true, ERR_NOT_PCX,
         "32769 lines on the fax grid, more than the 32768 (4.2 metres of paper) an image may take"},
        {"1 x 32768", tiff_file(TiffImage{1, 32768, 1, 8, 1, {}, grey}), true, 0, ""},
        {"1 x 5000 at 25 pixels per inch", png_file(PngImage{1, 5000, PNG_COLOR_TYPE_GRAY, 8, false, grey, 984}), false,
         ERR_NOT_PCX, "39210 lines on the fax grid (from 5000 rows), more than the 32768 (4.2 metres of paper) an image may take"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OpenedImage opened = open_raster(dir, c.file, c.tiff);
        if (c.code == 0) {
            EXPECT_NE(opened.image, nullptr) << opened.refusal.why;
            continue;
        }
        EXPECT_EQ(opened.image, nullptr);
        EXPECT_EQ(opened.refusal.code, c.code);
        EXPECT_EQ(opened.refusal.why, c.why);
    }
}

// Files store resolutions rounded to whole pixels per metre: 25 pixels per inch as 984
// (24.994), 9600 as 377953 (9600.006). Those are believed and scale the image; a
// resolution clearly outside 25 to 9600 is not, and the image is taken pixel for pixel.
TEST(OpenRasterImage, ResolutionsRoundedJustOutsideTheRangeAreBelieved)
{
    struct Case {
        uint32_t pixels_per_metre;
        int width;  // of 40 pixels, on the fax grid's 204 per inch
    };
    const Case cases[] = {{984, 326}, {983, 40}, {377953, 1}, {379000, 40}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels_per_metre) + " pixels per metre");
        const OpenedImage opened = open_raster(
            dir, png_file(PngImage{40, 40, PNG_COLOR_TYPE_GRAY, 8, false, [](uint32_t, uint32_t, unsigned) { return 0u; },
                                   c.pixels_per_metre}),
            false);
        ASSERT_NE(opened.image, nullptr) << opened.refusal.why;
        EXPECT_EQ(opened.image->width(), c.width);
    }
}

}  // namespace
}  // namespace telk
