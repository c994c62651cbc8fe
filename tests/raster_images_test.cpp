// PNG and TIFF images end to end, made by netpbm (pnmtopng, pamtopng, pnmtotiff,
// ppmtopcx) and libtiff's tools, never by this project: a two-colour image gives the very
// fax file of the same bitmap as PCX in every colour type, depth and compression and in
// every place an image can go; a stated resolution scales the image to the fax grid; grey
// is dithered to its share of black; damaged files are refused as PCX files are.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax_decoder.h"
#include "fixtures.h"
#include "image_files.h"
#include "support.h"

namespace {

// Runs a shell command in `dir`; fails the test when it fails.
void shell(const TempDir& dir, const std::string& command)
{
    const RunResult run = run_program("/bin/sh", {"-c", command}, dir.path());
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
}

// A raw PBM of the picture.
void write_pbm(const std::string& path, const Picture& picture)
{
    std::string bytes = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; x += 8) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (x + bit < picture.width && picture.black(x + bit, y)) byte |= 0x80u >> bit;
            bytes += static_cast<char>(byte);
        }
    write_file(path, bytes);
}

// A raw PGM, 8 bits.
void write_pgm(const std::string& path, int width, int height, int (*value)(int x, int y))
{
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bytes += static_cast<char>(value(x, y));
    write_file(path, bytes);
}

// Shapes that show any slip: stripes, a frame, a width that is no multiple of 8.
Picture test_picture(int width = 301, int height = 57)
{
    return make_picture(width, height, [width, height](int x, int y) {
        return x == 0 || y == 0 || x == width - 1 || y == height - 1 || (x + 2 * y) % 11 < 3 || (x * y) % 17 == 0;
    });
}

struct Outcome {
    RunResult run;
    Bytes fax;
};

Outcome convert(const TempDir& dir, const std::vector<std::string>& args, bool dos = false)
{
    std::remove((dir / "out.fax").c_str());
    Outcome outcome{dos ? telk_dos(dir.path(), args) : telk2(dir.path(), args), {}};
    if (file_exists_at(dir / "out.fax")) outcome.fax = read_file(dir / "out.fax");
    return outcome;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The places an image can go: an input of its own, in fine resolution, included by a
// text file, laid under text.
struct Placement {
    const char* label;
    std::vector<std::string> args;  // IMAGE stands for the image's name
    std::string text;               // in.txt, when not empty
};

const Placement placements[] = {
    {"input", {"IMAGE", "out.fax"}, ""},
    {"input /HR", {"/HR", "IMAGE", "out.fax"}, ""},
    {"input /HR /2D beside a text", {"/HR", "/2D", "in.txt", "IMAGE", "out.fax"}, "before\n"},
    {".INCLUDE:", {"in.txt", "out.fax"}, "before\n.INCLUDE:3,IMAGE\nafter\n"},
    {".OVERLAY: /HR", {"/HR", "in.txt", "out.fax"}, ".OVERLAY:0,IMAGE\nover the image\n\n\x1BUunder\n"},
    {".OVERLAY: twice", {"in.txt", "out.fax"}, ".OVERLAY:0,IMAGE\n.OVERLAY:12,IMAGE\ntext\n"},
};

Outcome place(const TempDir& dir, const Placement& placement, const std::string& image)
{
    std::vector<std::string> args;
    for (const std::string& arg : placement.args) args.push_back(arg == "IMAGE" ? image : arg);
    if (!placement.text.empty()) write_file(dir / "in.txt", replaced(placement.text, "IMAGE", image));
    return convert(dir, args);
}

TEST(RasterImages, TwoColourImagesGiveTheFaxOfTheSameBitmapAsPcx)
{
    TempDir dir;
    write_pbm(dir / "pic.pbm", test_picture());
    // The same bitmap as RGB colours, for the colour layouts.
    // Samples of 8 bits throughout: pnmtopng stores an alpha of another depth than the
    // image's unscaled.
    shell(dir, "ppmtopcx pic.pbm >pic.pcx 2>/dev/null && pamdepth 255 pic.pbm >pic.pgm 2>/dev/null && "
               "pgmtoppm white pic.pgm >pic.ppm && pbmmake -white 301 57 | pamdepth 255 >opaque.pgm 2>/dev/null");
    const struct Layout {
        const char* name;
        const char* command;
    } layouts[] = {
        {"grey1.png", "pnmtopng pic.pbm"},
        {"grey1-interlaced.png", "pnmtopng -interlace pic.pbm"},
        {"grey2.png", "pamdepth 3 pic.pbm 2>/dev/null | pnmtopng -force"},
        {"grey4.png", "pamdepth 15 pic.pbm 2>/dev/null | pnmtopng -force"},
        {"grey8.png", "pnmtopng -force pic.pgm"},
        {"grey16.png", "pamdepth 65535 pic.pbm 2>/dev/null | pnmtopng -force"},
        {"grey16-interlaced.png", "pamdepth 65535 pic.pbm 2>/dev/null | pnmtopng -force -interlace"},
        {"palette.png", "pnmtopng pic.ppm"},
        {"rgb.png", "pnmtopng -force pic.ppm"},
        {"grey-alpha.png", "pnmtopng -force -alpha=opaque.pgm pic.pgm"},
        {"rgb-alpha.png", "pnmtopng -force -alpha=opaque.pgm pic.ppm"},
        {"pamtopng.png", "pamtopng pic.pbm"},
        {"pamtopng-rgb.png", "pamtopng pic.ppm"},
        {"none.tif", "pnmtotiff -none pic.pbm"},
        {"packbits.tif", "pnmtotiff -packbits pic.pbm"},
        {"lzw.tif", "pnmtotiff -lzw pic.pbm"},
        {"g3.tif", "pnmtotiff -g3 pic.pbm"},
        {"g3-2d.tif", "pnmtotiff -g3 -2d pic.pbm"},
        {"g4.tif", "pnmtotiff -g4 pic.pbm"},
        {"g4-strips.tif", "pnmtotiff -g4 -rowsperstrip 5 pic.pbm"},
        {"minisblack.tif", "pnmtotiff -minisblack pic.pbm"},
        {"grey8.tif", "pnmtotiff -lzw pic.pgm"},
        {"grey8-packbits.tif", "pnmtotiff -packbits -rowsperstrip 7 pic.pgm"},
        {"rgb.tif", "pnmtotiff -color -truecolor pic.ppm"},
    };
    for (const Layout& layout : layouts) shell(dir, std::string(layout.command) + " >" + layout.name);

    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.label);
        const Outcome pcx = place(dir, placement, "pic.pcx");
        ASSERT_EQ(pcx.run.status, 0) << pcx.run.out << pcx.run.err;
        ASSERT_FALSE(pcx.fax.empty());
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(layout.name);
            const Outcome image = place(dir, placement, layout.name);
            EXPECT_EQ(image.run.status, 0) << image.run.err;
            EXPECT_EQ(replaced(image.run.out, layout.name, "pic.pcx"), pcx.run.out);
            EXPECT_EQ(image.run.err, "");
            EXPECT_TRUE(image.fax == pcx.fax) << "the fax differs from the PCX image's";
        }
    }
}

// Black where the page is black, as (first column, columns, first row, rows) of the
// bounding box; all -1 when the page is white.
struct Box {
    int x, width, y, height;
    bool operator==(const Box&) const = default;
};

Box black_box(const FaxPage& page)
{
    int x0 = page.width, x1 = -1, y0 = page.height, y1 = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.is_black(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {-1, -1, -1, -1};
    return {x0, x1 - x0 + 1, y0, y1 - y0 + 1};
}

void PrintTo(const Box& box, std::ostream* out)
{
    *out << "x " << box.x << " width " << box.width << " y " << box.y << " height " << box.height;
}

TEST(RasterImages, StatedResolutionScalesToTheFaxGrid)
{
    TempDir dir;
    // 300 x 150 black pixels at 300 pixels per inch: an inch by half an inch, which is
    // 204 fax pixels by 98 lines (49 in normal resolution).
    shell(dir, "pbmmake -black 300 150 >black.pbm && "
               "pnmtopng -size '11811 11811 1' black.pbm >dpi300.png && "
               "pnmtotiff -g4 -xresolution 300 -yresolution 300 black.pbm >dpi300.tif && "
               "pnmtotiff -xresolution 118.11 -yresolution 118.11 -resolutionunit centimeter black.pbm >dpcm.tif && "
               "pnmtotiff -xresolution 150 -yresolution 75 black.pbm >dpi150x75.tif && "
               "pnmtopng black.pbm >plain.png && "
               "pnmtopng -size '11811 11811 0' black.pbm >aspect.png");
    struct Case {
        const char* image;
        bool fine;
        Box box;
        int shown_width, shown_lines;
    } const cases[] = {
        {"dpi300.png", true, {64, 204, 8, 98}, 204, 98},
        {"dpi300.png", false, {64, 204, 8, 49}, 204, 98},
        {"dpi300.tif", true, {64, 204, 8, 98}, 204, 98},
        {"dpcm.tif", true, {64, 204, 8, 98}, 204, 98},
        // 2 inches by 2 inches.
        {"dpi150x75.tif", true, {64, 408, 8, 392}, 408, 392},
        // No resolution, or only an aspect ratio: pixel for pixel.
        {"plain.png", true, {64, 300, 8, 150}, 300, 150},
        {"aspect.png", true, {64, 300, 8, 150}, 300, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.fine ? " /HR" : ""));
        std::vector<std::string> args = {c.image, "out.fax"};
        if (c.fine) args.insert(args.begin(), "/HR");
        const Outcome outcome = convert(dir, args);
        ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
        EXPECT_NE(outcome.run.out.find("Reading " + std::string(c.image) + "... [" + std::to_string(c.shown_width) +
                                       " width,  " + std::to_string(c.shown_lines) + " lines]\n"),
                  std::string::npos)
            << outcome.run.out;
        const DecodedFax fax = decode_fax(outcome.fax);
        ASSERT_EQ(fax.pages.size(), 1u);
        EXPECT_EQ(black_box(fax.pages[0]), c.box);
    }
}

int ramp(int x, int)
{
    return x * 255 / 1599;
}

TEST(RasterImages, GreyIsDitheredToItsShareOfBlack)
{
    TempDir dir;
    write_pgm(dir / "ramp.pgm", 1600, 200, ramp);
    shell(dir, "pnmtopng ramp.pgm >ramp.png && pnmtotiff -lzw ramp.pgm >ramp.tif && "
               "pgmtoppm white ramp.pgm | pnmtopng -force >ramp-rgb.png");
    for (const char* image : {"ramp.png", "ramp.tif", "ramp-rgb.png"}) {
        SCOPED_TRACE(image);
        const Outcome outcome = convert(dir, {"/HR", image, "out.fax"});
        ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
        const DecodedFax fax = decode_fax(outcome.fax);
        ASSERT_EQ(fax.pages.size(), 1u);
        const FaxPage& page = fax.pages[0];
        for (int band = 0; band < 16; ++band) {
            double expected = 0;
            int black = 0;
            for (int x = band * 100; x < band * 100 + 100; ++x) {
                expected += 1.0 - ramp(x, 0) / 255.0;
                for (int y = 8; y < 208; ++y) black += page.is_black(64 + x, y);
            }
            EXPECT_NEAR(black / 20000.0, expected / 100.0, 0.02) << "columns " << band * 100 << " to " << band * 100 + 99;
        }
    }
}

TEST(RasterImages, AlphaIsLaidOverWhite)
{
    TempDir dir;
    // Black everywhere; the left half transparent, a middle band half transparent.
    write_pgm(dir / "alpha.pgm", 200, 20, [](int x, int) { return x < 100 ? 0 : x < 150 ? 128 : 255; });
    shell(dir, "pbmmake -black 200 20 | pamdepth 255 2>/dev/null | pnmtopng -force -alpha=alpha.pgm >alpha.png");
    const Outcome outcome = convert(dir, {"/HR", "alpha.png", "out.fax"});
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    const FaxPage page = decode_fax(outcome.fax).pages.at(0);
    int left = 0, middle = 0, right = 0;
    for (int y = 8; y < 28; ++y)
        for (int x = 0; x < 200; ++x) (x < 100 ? left : x < 150 ? middle : right) += page.is_black(64 + x, y);
    EXPECT_EQ(left, 0);
    EXPECT_NEAR(middle / 1000.0, 0.5, 0.05);
    EXPECT_EQ(right, 1000);
}

TEST(RasterImages, OnlyTheFirstPageOfATiffIsConverted)
{
    TempDir dir;
    write_pbm(dir / "pic.pbm", test_picture());
    shell(dir, "ppmtopcx pic.pbm >pic.pcx 2>/dev/null && pnmtotiff -g4 pic.pbm >one.tif && "
               "pbmmake -black 64 64 | pnmtotiff -g4 >two.tif && tiffcp one.tif two.tif both.tif");
    const Outcome pcx = convert(dir, {"pic.pcx", "out.fax"});
    const Outcome both = convert(dir, {"both.tif", "out.fax"});
    EXPECT_EQ(both.run.status, 0);
    EXPECT_TRUE(both.fax == pcx.fax);
    EXPECT_EQ(both.run.err, "telk2: warning: both.tif: it holds more than one page; only the first is converted\n");
}

TEST(RasterImages, DamagedFilesAreRefusedAsPcxFilesAre)
{
    TempDir dir;
    write_pbm(dir / "pic.pbm", test_picture(301, 400));
    shell(dir, "pnmtopng pic.pbm >good.png && pnmtotiff -none pic.pbm >good.tif && "
               "pbmmake -white 1729 5 | pnmtopng >wide.png && pbmmake -white 1800 5 | pnmtotiff >wide.tif && "
               "tiffcp -t good.tif tiled.tif && "
               "pbmmake -gray 1728 9710 | pnmtopng -interlace >huge-interlaced.png");
    const Bytes png = read_file(dir / "good.png");
    const Bytes tiff = read_file(dir / "good.tif");
    auto cut = [](const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); };
    auto flipped = [](Bytes bytes, std::size_t at) {
        bytes[at] ^= 0x5A;
        return bytes;
    };
    struct Case {
        const char* label;
        std::string name;
        Bytes bytes;  // empty: the file made above
        int status;
        std::string message;  // on standard output
    } const cases[] = {
        {"PNG signature alone", "bad.png", cut(png, 8), 7, "This is not a PNG file [bad.png]\n"},
        {"PNG cut in its header", "bad.png", cut(png, 20), 7, "This is not a PNG file [bad.png]\n"},
        {"PNG header damaged", "bad.png", flipped(png, 18), 7, "This is not a PNG file [bad.png]\n"},
        {"PNG cut in its data", "bad.png", cut(png, png.size() / 2), 7, "This is not a PNG file [bad.png]\n"},
        {"PNG data damaged", "bad.png", flipped(png, png.size() - 30), 7, "This is not a PNG file [bad.png]\n"},
        {"TIFF byte order mark alone", "bad.tif", cut(tiff, 4), 7, "This is not a TIFF file [bad.tif]\n"},
        {"TIFF cut in its directory", "bad.tif", cut(tiff, 12), 7, "This is not a TIFF file [bad.tif]\n"},
        {"TIFF directory offset damaged", "bad.tif", flipped(tiff, 6), 7, "This is not a TIFF file [bad.tif]\n"},
        {"TIFF cut in its data", "bad.tif", cut(tiff, tiff.size() / 2), 7, "This is not a TIFF file [bad.tif]\n"},
        {"PNG too wide", "wide.png", {}, 9, "Page width must be 1728 bits or shorter\n"},
        {"TIFF too wide", "wide.tif", {}, 9, "Page width must be 1728 bits or shorter\n"},
        {"tiled TIFF", "tiled.tif", {}, 8, "Only bilevel, grey, palette and RGB TIFF files in strips can be converted\n"},
        {"missing PNG", "gone.png", {}, 6, "Unable to open PNGfile gone.png\n"},
        {"interlaced PNG past the pixels held whole", "huge-interlaced.png", {}, 7,
         "This is not a PNG file [huge-interlaced.png]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.bytes.empty()) write_file(dir / c.name, c.bytes);
        for (const bool overlay : {false, true}) {
            SCOPED_TRACE(overlay ? ".OVERLAY:" : ".INCLUDE:");
            // .INCLUDE: of a missing file is the driver's "not found" (status 1).
            if (!overlay && c.status == 6) continue;
            write_file(dir / "in.txt", std::string(overlay ? ".OVERLAY:0," : ".INCLUDE:0,") + c.name + "\ntext\n");
            const Outcome outcome = convert(dir, {"in.txt", "out.fax"});
            EXPECT_EQ(outcome.run.status, c.status) << outcome.run.err;
            EXPECT_NE(outcome.run.out.find(c.message), std::string::npos) << outcome.run.out;
            EXPECT_NE(outcome.run.err.find("(status " + std::to_string(c.status) + ")"), std::string::npos)
                << outcome.run.err;
            EXPECT_FALSE(outcome.fax.empty()) << "the run goes on";
        }
    }
}

// The raw data of the first strip of the TIFF file at `path`, through libtiff.
Bytes raw_strip(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return {};
    Bytes data(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, 0)));
    if (TIFFReadRawStrip(tiff, 0, data.data(), static_cast<tmsize_t>(data.size())) != static_cast<tmsize_t>(data.size()))
        data.clear();
    TIFFClose(tiff);
    return data;
}

// A Group 4 TIFF through libtiff, its one strip `data` as given.
void write_g4_claim(const std::string& path, uint32_t width, uint32_t height, const Bytes& data)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size())),
              static_cast<tmsize_t>(data.size()));
    TIFFClose(tiff);
}

// libtiff's fax decoders pass over damaged data with a warning (data that ends early, a
// line of the wrong length) or an error it does not act on (a code word that does not
// exist), and hand over lines made up: such an image is damaged all the same, refused as
// a damaged TIFF file is, with libtiff's own words on standard error.
TEST(RasterImages, DamagedCcittDataIsRefusedInLibtiffsWords)
{
    TempDir dir;
    write_pbm(dir / "pic.pbm", test_picture(301, 400));
    shell(dir, "pnmtotiff -g4 -rowsperstrip 400 pic.pbm >good.tif");
    const Bytes strip = raw_strip(dir / "good.tif");
    ASSERT_GT(strip.size(), 100u);
    auto damaged = [&](auto change) {
        Bytes bytes = strip;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes data;
        const char* words;  // of libtiff, after "libtiff: Fax4Decode: "; null: not damaged
    };
    const Case cases[] = {
        {"undamaged", strip, nullptr},
        {"the data ends early", Bytes(strip.begin(), strip.begin() + static_cast<long>(strip.size() / 2)), "Premature EOF"},
        {"the second half zeros", damaged([](Bytes& b) { std::fill(b.begin() + static_cast<long>(b.size() / 2), b.end(), 0); }),
         "Premature EOL"},
        {"codes changed", damaged([](Bytes& b) { for (std::size_t i = b.size() / 3; i < b.size(); i += 7) b[i] ^= 0x5A; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_g4_claim(dir / "g4.tif", 301, 400, c.data);
        for (const bool overlay : {false, true}) {
            SCOPED_TRACE(overlay ? ".OVERLAY:" : "input");
            if (overlay) write_file(dir / "in.txt", ".OVERLAY:0,g4.tif\ntext\n");
            const Outcome outcome = convert(dir, {overlay ? "in.txt" : "g4.tif", "out.fax"});
            if (c.words == nullptr) {
                EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
                EXPECT_EQ(outcome.run.err, "");
                continue;
            }
            EXPECT_EQ(outcome.run.status, 7) << outcome.run.err;
            EXPECT_NE(outcome.run.out.find("This is not a TIFF file [g4.tif]\n"), std::string::npos) << outcome.run.out;
            EXPECT_NE(outcome.run.err.find("g4.tif: damaged TIFF data: libtiff: Fax4Decode: " + std::string(c.words)),
                      std::string::npos)
                << outcome.run.err;
            EXPECT_FALSE(outcome.fax.empty()) << "the run goes on";
        }
    }
}

// Rows are read a few at a time: converting an image 80 times as tall takes no more
// memory. telk2 runs through peak_memory, so that its peak is its own.
TEST(RasterImages, MemoryStaysFlatWhateverTheHeight)
{
    TempDir dir;
    shell(dir, "pgmramp -lr 1728 400 | pnmtopng >short.png && pgmramp -lr 1728 32000 | pnmtopng >tall.png && "
               "pgmramp -lr 1728 400 | pnmtotiff -lzw >short.tif && pgmramp -lr 1728 32000 | pnmtotiff -lzw >tall.tif");
    // The sanitizers' quarantine of freed memory would hide what is held.
    const std::vector<std::pair<std::string, const char*>> env = {{"ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0"}};
    auto peak_kb = [&](const std::string& image) {
        const RunResult run = run_program(peak_memory_path(), {dir / "peak", telk2_path(), image, "out.fax"}, dir.path(), env);
        EXPECT_EQ(run.status, 0) << image << "\n" << run.err;
        const Bytes peak = read_file(dir / "peak");
        return std::stol(std::string(peak.begin(), peak.end()));
    };
    for (const char* format : {"png", "tif"}) {
        SCOPED_TRACE(format);
        const long small = peak_kb(std::string("short.") + format);
        const long large = peak_kb(std::string("tall.") + format);
        std::cerr << "telk2 peak: " << small << " KB for 1728 x 400 " << format << ", " << large << " KB for 1728 x 32000\n";
        // The whole tall image as grey would take 55 MB; a few rows take a few KB.
        EXPECT_LT(large - small, 2 * 1024) << "peak KB of 400 rows: " << small << ", of 32000: " << large;
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LT(large, 8 * 1024) << "peak KB of a build without the sanitizers";
#endif
    }
}

// Image bombs: a few bytes that claim work of minutes and memory of gigabytes. Each is
// refused cleanly (status 7, the reason on standard error) before the work: within a
// time limit, and with the peak memory of a run that reads a one-pixel image.
TEST(RasterImages, BombsAreRefusedQuicklyWithinBoundedMemory)
{
    auto progressive_strip = [] {
        TiffImage image{16384, 1, 1, 8, 1, {}, {}};
        image.compression = 7;
        image.strip = jpeg_stream(true, 16384, 16400);
        return tiff_file(image);
    };
    auto black = [](uint32_t, uint32_t, unsigned) { return 0u; };
    struct Case {
        const char* what;
        std::string name;
        Bytes file;
        const char* reason;  // part of the line on standard error
    };
    const Case cases[] = {
        {"G4 TIFF claiming 1728 x 16777216", "rows.tif", g4_claim(1728, 16777216), "more than the 268435456 an image may have"},
        {"G4 TIFF claiming 65536 x 1048576", "wide.tif", g4_claim(65536, 1048576), "more than the 268435456 an image may have"},
        {"progressive JPEG strip of 16384 x 16400 in a TIFF", "jpeg.tif", progressive_strip(),
         "more than 256 MB would be needed to read it"},
        {"PNG of 1 x 1000000 at 25 pixels per inch", "tall.png",
         png_file(PngImage{1, 1000000, PNG_COLOR_TYPE_GRAY, 8, false, black, 984}), "more than the 32768"},
        {"progressive JPEG claiming 65000 x 65000", "huge.jpg", jpeg_stream(true, 65000, 65000), "65000 x 65000"},
    };
    TempDir dir;
    write_file(dir / "dot.png", png_file(PngImage{1, 1, PNG_COLOR_TYPE_GRAY, 8, false, black, 0}));
    const std::vector<std::pair<std::string, const char*>> env = {{"ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0"}};
    auto run = [&](const std::string& image, long& peak_kb, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = run_program(
            "/usr/bin/timeout", {"60", peak_memory_path(), dir / "peak", telk2_path(), "/Q", image, "out.fax"}, dir.path(), env);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Bytes peak = read_file(dir / "peak");
        peak_kb = std::stol(std::string(peak.begin(), peak.end()));
        return result;
    };
    long dot_kb = 0;
    double dot_seconds = 0;
    ASSERT_EQ(run("dot.png", dot_kb, dot_seconds).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / c.name, c.file);
        long peak_kb = 0;
        double seconds = 0;
        const RunResult result = run(c.name, peak_kb, seconds);
        EXPECT_EQ(result.status, 7) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_LT(seconds, 10.0);
        EXPECT_LT(peak_kb - dot_kb, 16 * 1024) << "peak KB " << peak_kb << " against " << dot_kb << " for one pixel";
    }
}

}  // namespace
