// Two-colour PCX images, run end to end: real files from netpbm's ppmtopcx and small
// hand-made ones, placed on the page and checked pixel by pixel with the independent
// decoder; every refusal with its message and exit status, also under /SEC.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

constexpr int fax_width = 1728;
constexpr int border = 64;  // the white left border of every coded line

// The picture as a plain PBM (P1): 1 is black.
std::string pbm_text(const Picture& picture)
{
    std::string text = "P1\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) text += picture.black(x, y) ? '1' : '0';
        text += '\n';
    }
    return text;
}

int le16(const Bytes& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// The picture as netpbm's ppmtopcx writes it. The picture must hold both colours: then
// ppmtopcx makes palette entry 0 black and entry 1 white, the bit sense of a fax line.
Bytes ppmtopcx(const TempDir& dir, const Picture& picture)
{
    const std::string pbm = dir / "ppmtopcx-in.pbm";
    const std::string pcx = dir / "ppmtopcx-out.pcx";
    write_file(pbm, pbm_text(picture));
    const std::string command = "ppmtopcx '" + pbm + "' > '" + pcx + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ppmtopcx failed (is netpbm installed?)");
    Bytes file = read_file(pcx);
    if (file.size() < 128 || file[0] != 10 || file[3] != 1 || file[65] != 1)
        throw std::runtime_error("ppmtopcx did not write a 1-bit, 1-plane PCX file");
    const Bytes black_then_white = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    if (!std::equal(black_then_white.begin(), black_then_white.end(), file.begin() + 16))
        throw std::runtime_error("ppmtopcx palette is not black, white: give the picture both colours");
    if (le16(file, 8) != picture.width - 1 || le16(file, 10) != picture.height - 1)
        throw std::runtime_error("ppmtopcx wrote unexpected maxima");
    return file;
}

// The rows of a page that starts with the 8 blank lines of every input and then holds
// one image: in fine resolution every image line (counted from 0), in normal resolution
// lines 1, 3, 5... (the second of each pair); then the one white line that ends an
// image. Image pixel x lies at fax pixel x0 + x.
std::vector<std::string> expected_page(const Picture& picture, int x0, bool fine)
{
    std::vector<std::string> rows(8, std::string(fax_width, '.'));
    auto add_line = [&](int y) {
        std::string row(fax_width, '.');
        for (int x = 0; x < picture.width && x0 + x < fax_width; ++x)
            if (picture.black(x, y)) row[static_cast<std::size_t>(x0 + x)] = '#';
        rows.push_back(row);
    };
    for (int y = fine ? 0 : 1; y < picture.height; y += fine ? 1 : 2) add_line(y);
    rows.emplace_back(fax_width, '.');
    return rows;
}

// Every row of the page against the expected rows; reports the first difference.
void expect_page(const FaxPage& page, const std::vector<std::string>& rows, const std::string& what)
{
    ASSERT_EQ(page.width, fax_width) << what;
    ASSERT_EQ(page.height, static_cast<int>(rows.size())) << what;
    for (int y = 0; y < page.height; ++y) {
        const std::string row = page.row(y, 0, fax_width);
        const std::string& want = rows[static_cast<std::size_t>(y)];
        if (row == want) continue;
        const auto differs = std::mismatch(row.begin(), row.end(), want.begin()).first - row.begin();
        ADD_FAILURE() << what << ": row " << y << " differs first at fax pixel " << differs << ", found '"
                      << row[static_cast<std::size_t>(differs)] << "'";
        return;
    }
}

// Decodes the one page of the fax file and checks it.
void expect_fax(const std::string& fax_path, const std::vector<std::string>& rows, const std::string& what)
{
    const DecodedFax fax = decode_fax_file(fax_path);
    ASSERT_EQ(fax.pages.size(), 1u) << what;
    expect_page(fax.pages[0], rows, what);
}

// A picture with both colours whose rows all differ, so that a line taken from the
// wrong place, or shifted, shows.
Picture pattern(int width, int height)
{
    return make_picture(width, height, [width](int x, int y) {
        return (x * 5 + y * 3) % 7 < 2 || x == y || x == width - 1 - y || x == width - 1;
    });
}

std::string reading(const std::string& name, int width, int lines)
{
    return "Reading " + name + "... [" + std::to_string(width) + " width,  " + std::to_string(lines) + " lines]\n";
}

// ---------------------------------------------------------------- placement

struct PlacementCase {
    const char* what;
    Picture picture;
    std::string text;  // a text file that includes "logo.pcx", or "" to give the image itself
    int x0;            // fax pixel of image pixel 0
};

TEST(PcxPages, EveryImagePixelLandsInPlace)
{
    const PlacementCase cases[] = {
        {"as an input", pattern(37, 11), "", border},
        {"even height", pattern(21, 8), "", border},
        {"one line", pattern(9, 1), "", border},
        {"included at 3", pattern(37, 11), ".INCLUDE:3,logo.pcx\n", border + 48},
        {"included at 99, 2 bytes a line", pattern(16, 5), ".INCLUDE:99,logo.pcx\n", border + 8 * 198},
        {"200 bytes a line included at 10 moves to the margin", pattern(1600, 6), ".INCLUDE:10,logo.pcx\n",
         border},
        {"190 bytes a line included at 10 moves to byte 10", pattern(1520, 4), ".INCLUDE:10,logo.pcx\n",
         border + 80},
    };
    for (const PlacementCase& c : cases) {
        for (bool fine : {false, true}) {
            const std::string what = std::string(c.what) + (fine ? ", fine" : ", normal");
            TempDir dir;
            write_file(dir / "logo.pcx", ppmtopcx(dir, c.picture));
            std::vector<std::string> args = {c.text.empty() ? "logo.pcx" : "page.txt", "out.fax", "/SP"};
            if (fine) args.push_back("/HR");
            std::string expected_out = banner();
            if (!c.text.empty()) {
                write_file(dir / "page.txt", c.text);
                expected_out += "Reading page.txt...\n";
            }
            expected_out += reading("logo.pcx", c.picture.width, c.picture.height) + "Total 1 page(s).\n";

            const RunResult run = telk2(dir.path(), args);
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.out, expected_out) << what;
            expect_fax(dir / "out.fax", expected_page(c.picture, c.x0, fine), what);
        }
    }
}

TEST(PcxPages, QuietModeChangesOnlyTheMessages)
{
    TempDir dir;
    write_file(dir / "logo.pcx", ppmtopcx(dir, pattern(40, 7)));
    const RunResult loud = telk2(dir.path(), {"logo.pcx", "loud.fax"});
    const RunResult quiet = telk2(dir.path(), {"/Q", "logo.pcx", "quiet.fax"});
    EXPECT_EQ(loud.out, banner() + reading("logo.pcx", 40, 7) + "Total 1 page(s).\n");
    EXPECT_EQ(quiet.out, banner() + "Total 1 page(s).\n");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(read_file(dir / "loud.fax"), read_file(dir / "quiet.fax"));
}

TEST(PcxPages, PaddedPageHoldsTheImageAtItsTop)
{
    // Without /SP the page is padded to its length after the image's lines.
    TempDir dir;
    const Picture picture = pattern(30, 9);
    write_file(dir / "logo.pcx", ppmtopcx(dir, picture));
    ASSERT_EQ(telk2(dir.path(), {"logo.pcx", "out.fax", "/HR"}).status, 0);
    std::vector<std::string> rows = expected_page(picture, border, true);
    rows.resize(2156, std::string(fax_width, '.'));
    expect_fax(dir / "out.fax", rows, "padded fine page");
}

// ---------------------------------------------------------------- widths

TEST(PcxPages, FullWidthImageKeepsToTheLine)
{
    // 1728 pixels: the pixels from 1664 on have no room after the border and turn white;
    // every coded line still decodes to exactly 1728 pixels (g3topbm checks it).
    const Picture picture = make_picture(1728, 7, [](int x, int y) { return x >= 1600 || x % (y + 2) == 0; });
    for (bool fine : {false, true}) {
        TempDir dir;
        write_file(dir / "wide.pcx", ppmtopcx(dir, picture));
        std::vector<std::string> args = {"wide.pcx", "out.fax", "/SP"};
        if (fine) args.push_back("/HR");
        const RunResult run = telk2(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, banner() + reading("wide.pcx", 1728, 7) + "Total 1 page(s).\n");
        const std::vector<std::string> rows = expected_page(picture, border, fine);
        expect_fax(dir / "out.fax", rows, fine ? "1728 wide, fine" : "1728 wide, normal");
        EXPECT_EQ(rows[9].substr(1664), std::string(64, '#')) << "the image is black to the end of the line";
    }
}

TEST(PcxPages, PixelsPastTheWidthStayWhite)
{
    // ppmtopcx fills the bits past the width with 0, black in a fax line: telk2 masks them.
    TempDir dir;
    const Picture picture = make_picture(1001, 4, [](int x, int y) { return x == 1000 || (x + y) % 9 == 0; });
    const Bytes file = ppmtopcx(dir, picture);
    ASSERT_GE(le16(file, 66) * 8, 1008) << "the lines hold padding";
    write_file(dir / "w.pcx", file);
    ASSERT_EQ(telk2(dir.path(), {"w.pcx", "out.fax", "/SP", "/HR"}).status, 0);
    expect_fax(dir / "out.fax", expected_page(picture, border, true), "1001 wide");
}

// ---------------------------------------------------------------- hand-made data

struct HandMadeCase {
    const char* what;
    int width;
    int bytes_per_line;
    Bytes data;
    // Every coded line after the 8 blank ones, as scan_line bytes: in fine and in normal
    // resolution. The last is white when the data ends between lines, and holds what was
    // merged before the end when it ends inside one.
    std::vector<Bytes> fine;
    std::vector<Bytes> normal;
};

// The rows of a page whose coded lines, after its 8 blank lines, hold these bytes at the
// border; only the first `width` pixels of each come from the image.
std::vector<std::string> expected_lines(const std::vector<Bytes>& lines, int width)
{
    std::vector<std::string> rows(8, std::string(fax_width, '.'));
    for (const Bytes& line : lines) {
        std::string row(fax_width, '.');
        for (int x = 0; x < width; ++x)
            if ((line[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) == 0)
                row[static_cast<std::size_t>(border + x)] = '#';
        rows.push_back(row);
    }
    return rows;
}

TEST(PcxPages, RunsCountsAndEndsOfHandMadeFiles)
{
    const Bytes white = {0xFF, 0xFF, 0xFF};
    const HandMadeCase cases[] = {
        {"run across lines, 0xC0 count, end right after a count byte", 13, 2,
         {0xC3, 0x00, 0xC0, 0x77, 0x3C, 0xC4, 0x0F, 0x12, 0xC2},
         {{0x00, 0x00}, {0x00, 0x3C}, {0x0F, 0x0F}, {0x0F, 0x0F}, {0x12, 0xFF}},
         {{0x00, 0x3C}, {0x0F, 0x0F}, white}},
        {"one run over four lines", 24, 3, {0xCC, 0xA5},
         {{0xA5, 0xA5, 0xA5}, {0xA5, 0xA5, 0xA5}, {0xA5, 0xA5, 0xA5}, {0xA5, 0xA5, 0xA5}, white},
         {{0xA5, 0xA5, 0xA5}, {0xA5, 0xA5, 0xA5}, white}},
        {"run into the second line of a pair, then the end", 16, 2, {0xC3, 0x00, 0x3C, 0x3C, 0xC2, 0x11},
         {{0x00, 0x00}, {0x00, 0x3C}, {0x3C, 0x11}, {0x11, 0xFF}},
         {{0x00, 0x3C}, {0x11, 0xFF}}},
        {"data bytes with both count bits", 16, 2, {0xC1, 0xC0, 0xC1, 0xFE, 0xC2, 0xF1},
         {{0xC0, 0xFE}, {0xF1, 0xF1}, white},
         {{0xF1, 0xF1}, white}},
        {"no data at all", 16, 2, {}, {white}, {white}},
    };
    for (const HandMadeCase& c : cases) {
        for (bool fine : {false, true}) {
            const std::string what = std::string(c.what) + (fine ? ", fine" : ", normal");
            TempDir dir;
            Bytes file = pcx_header(c.width - 1, 9, c.bytes_per_line);
            file.insert(file.end(), c.data.begin(), c.data.end());
            write_file(dir / "h.pcx", file);
            std::vector<std::string> args = {"h.pcx", "out.fax", "/SP"};
            if (fine) args.push_back("/HR");
            const RunResult run = telk2(dir.path(), args);
            EXPECT_EQ(run.status, 0) << what << ": the end of the data is no error";
            EXPECT_EQ(run.out, banner() + reading("h.pcx", c.width, 10) + "Total 1 page(s).\n") << what;
            expect_fax(dir / "out.fax", expected_lines(fine ? c.fine : c.normal, c.width), what);
        }
    }
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;
    std::string input;
    std::vector<std::string> progress;  // printed before the message unless /Q
    std::string message;
    int code;
};

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes with_data(Bytes header, const Bytes& data)
{
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

std::vector<RefusalCase> refusal_cases()
{
    const Bytes two_lines = with_data(pcx_header(15, 1, 2), {0x00, 0x3C, 0x3C, 0x00});
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += ".OVERLAY:0,img.pcx\n";
    std::vector<std::string> ten_open = {"Reading many.txt...\n"};
    for (int i = 0; i < 10; ++i) ten_open.push_back(reading("img.pcx", 16, 2));
    return {
        {"a text file as an overlay",
         {{"page.txt", text_bytes(".OVERLAY:0,note.txt\n")}, {"note.txt", text_bytes("hello\n")}},
         "page.txt", {"Reading page.txt...\n"}, "This is not a PCX file [note.txt]\n", 7},
        {"0 bytes per line", {{"zero.pcx", with_data(pcx_header(15, 1, 0), {0x00, 0x00})}}, "zero.pcx", {},
         "This is not a PCX file [zero.pcx]\n", 7},
        {"negative bytes per line", {{"neg.pcx", with_data(pcx_header(15, 1, 0xFFF0), {0x00})}}, "neg.pcx", {},
         "This is not a PCX file [neg.pcx]\n", 7},
        {"8 bits per pixel", {{"grey.pcx", with_data(pcx_header(15, 1, 16, 8), Bytes(32, 0x00))}}, "grey.pcx", {},
         "Only 2-color PCX files can be converted\n", 8},
        {"4 planes", {{"colour.pcx", with_data(pcx_header(15, 1, 2, 1, 4), Bytes(16, 0x00))}}, "colour.pcx", {},
         "Only 2-color PCX files can be converted\n", 8},
        {"1729 pixels wide", {{"wide.pcx", with_data(pcx_header(1728, 0, 218), Bytes{0xC0})}}, "wide.pcx", {},
         "Page width must be 1728 bits or shorter\n", 9},
        {"a missing overlay", {{"page.txt", text_bytes(".OVERLAY:0,missing.pcx\n")}}, "page.txt",
         {"Reading page.txt...\n"}, "Unable to open PCXfile missing.pcx\n", 6},
        {"the fax file being written as an overlay", {{"page.txt", text_bytes(".OVERLAY:0,out.fax\n")}}, "page.txt",
         {"Reading page.txt...\n"}, "File out.fax not found !\n", 1},
        {"an 11th overlay while 10 are open", {{"many.txt", text_bytes(eleven)}, {"img.pcx", two_lines}}, "many.txt",
         ten_open, "Too many open PCXfiles\n", 6},
    };
}

TEST(PcxErrors, EveryRefusalHasItsMessageAndStatus)
{
    for (const RefusalCase& c : refusal_cases()) {
        for (bool quiet : {false, true}) {
            for (bool stop : {false, true}) {
                const std::string what =
                    std::string(c.what) + (quiet ? ", quiet" : "") + (stop ? ", stop on error" : "");
                TempDir dir;
                for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
                std::vector<std::string> args = {c.input, "out.fax"};
                if (quiet) args.push_back("/Q");
                if (stop) args.push_back("/SEC");
                std::string expected = banner();
                if (!quiet)
                    for (const std::string& line : c.progress) expected += line;
                expected += c.message + (stop ? "Total 0 page(s).\n" : "Total 1 page(s).\n");

                const RunResult run = telk2(dir.path(), args);
                EXPECT_EQ(run.status, c.code) << what;
                EXPECT_EQ(run.out, expected) << what;
                EXPECT_EQ(file_exists_at(dir / "out.fax"), !stop) << what;
                if (!stop) {
                    const DecodedFax fax = decode_fax_file(dir / "out.fax");
                    EXPECT_EQ(fax.pages.size(), 1u) << what << ": the run goes on without the image";
                }
            }
        }
    }
}

TEST(PcxErrors, RunGoesOnAfterARefusedImage)
{
    // The refused image's page stays (8 white lines), the next image is converted, and
    // the first error is the status.
    TempDir dir;
    const Picture picture = pattern(20, 4);
    write_file(dir / "good.pcx", ppmtopcx(dir, picture));
    write_file(dir / "grey.pcx", with_data(pcx_header(15, 1, 16, 8), Bytes(32, 0x00)));
    write_file(dir / "wide.pcx", with_data(pcx_header(1800, 0, 226), Bytes{0x00}));
    const RunResult run = telk2(dir.path(), {"grey.pcx", "good.pcx", "wide.pcx", "out.fax", "/SP", "/HR"});
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.out, banner() + "Only 2-color PCX files can be converted\n" + reading("good.pcx", 20, 4) +
                           "Page width must be 1728 bits or shorter\n" + "Total 3 page(s).\n");
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 3u);
    expect_page(fax.pages[0], std::vector<std::string>(8, std::string(fax_width, '.')), "refused first image");
    expect_page(fax.pages[1], expected_page(picture, border, true), "good image");
    expect_page(fax.pages[2], std::vector<std::string>(8, std::string(fax_width, '.')), "refused last image");
}

// ---------------------------------------------------------------- what is an image

// A file is a PCX image only when it begins with 10, a PCX version and the encoding 1; a
// letter that begins with an empty line (byte 10) is text, given or included.
TEST(InputDetection, TextBeginningWithAnEmptyLineIsConverted)
{
    const std::string letter = "\nDear Sir,\n\nthank you.\n";
    for (bool dos : {false, true}) {
        for (bool included : {false, true}) {
            const std::string what = std::string(dos ? "telk" : "telk2") + (included ? ", included" : ", given");
            TempDir dir;
            write_file(dir / "letter.txt", text_bytes(letter));
            // The same lines with a blank on the first: text whatever its first byte.
            write_file(dir / "blank.txt", text_bytes(" " + letter));
            write_file(dir / "main.txt", text_bytes(".INCLUDE:0,letter.txt\n"));
            write_file(dir / "main-blank.txt", text_bytes(".INCLUDE:0,blank.txt\n"));
            const std::string input = included ? "main.txt" : "letter.txt";
            const RunResult run = (dos ? telk_dos : telk2)(dir.path(), {input, "out.fax", "/Q"}, {});
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.out, banner() + "Total 1 page(s).\n") << what;
            EXPECT_EQ(run.err, "") << what;
            const RunResult same = (dos ? telk_dos : telk2)(dir.path(), {included ? "main-blank.txt" : "blank.txt", "same.fax", "/Q"}, {});
            ASSERT_EQ(same.status, 0) << what;
            EXPECT_EQ(read_file(dir / "out.fax"), read_file(dir / "same.fax")) << what;
            // The independent decoder finds ink on the page: the letter was drawn.
            const DecodedFax fax = decode_fax_file(dir / "out.fax");
            ASSERT_EQ(fax.pages.size(), 1u) << what;
            int ink_rows = 0;
            for (int y = 0; y < fax.pages[0].height; ++y)
                if (fax.pages[0].row(y, 0, fax_width).find('#') != std::string::npos) ++ink_rows;
            EXPECT_GT(ink_rows, 16) << what;
        }
    }
}

struct DetectionCase {
    const char* what;
    int version;   // byte 1
    int encoding;  // byte 2
    bool image;
};

TEST(InputDetection, ImagesByManufacturerVersionAndEncoding)
{
    const DetectionCase cases[] = {
        {"version 0", 0, 1, true},  {"version 2", 2, 1, true},  {"version 3", 3, 1, true},
        {"version 4", 4, 1, true},  {"version 5", 5, 1, true},  {"version 1", 1, 1, false},
        {"version 6", 6, 1, false}, {"encoding 0", 5, 0, false}, {"encoding 2", 5, 2, false},
    };
    const Picture picture = pattern(20, 4);
    for (const DetectionCase& c : cases) {
        TempDir dir;
        Bytes file = ppmtopcx(dir, picture);
        file[1] = static_cast<uint8_t>(c.version);
        file[2] = static_cast<uint8_t>(c.encoding);
        write_file(dir / "in.pcx", file);
        const RunResult run = telk2(dir.path(), {"in.pcx", "out.fax", "/SP", "/HR"});
        if (c.image) {
            EXPECT_EQ(run.status, 0) << c.what;
            EXPECT_EQ(run.out, banner() + reading("in.pcx", 20, 4) + "Total 1 page(s).\n") << c.what;
            expect_fax(dir / "out.fax", expected_page(picture, border, true), c.what);
        } else {
            // Read as text: its bytes drawn as characters, never as an image.
            EXPECT_EQ(run.out.find("Reading in.pcx... ["), std::string::npos) << c.what;
            EXPECT_NE(run.out.find("Reading in.pcx...\n"), std::string::npos) << c.what;
        }
    }
}

// ---------------------------------------------------------------- a trailing palette

// ImageMagick appends a 256-colour palette, byte 12 and 768 bytes, to every version-5 PCX
// file it writes, even a 1-bit one. Here the image data comes from netpbm's ppmtopcx and
// the palette is appended as ImageMagick lays it out (its colours as ImageMagick gives a
// two-colour image: black, white, then zeros).
Bytes with_trailing_palette(Bytes file)
{
    file.push_back(12);
    Bytes palette(768, 0x00);
    std::fill(palette.begin() + 3, palette.begin() + 6, 0xFF);
    file.insert(file.end(), palette.begin(), palette.end());
    return file;
}

void set16(Bytes& file, std::size_t at, int value)
{
    file[at] = static_cast<uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

TEST(TrailingPalette, IsNotImageDataWhenTheLinesBeforeItAreWhole)
{
    const Picture picture = pattern(7, 40);
    for (bool dos : {false, true})
        for (bool fine : {false, true})
            for (int y_min : {0, 100}) {
                const std::string what = std::string(dos ? "telk" : "telk2") + (fine ? ", fine" : ", normal") +
                                         ", Ymin " + std::to_string(y_min);
                TempDir dir;
                Bytes file = ppmtopcx(dir, picture);
                set16(file, 6, y_min);
                set16(file, 10, y_min + 39);
                write_file(dir / "plain.pcx", file);
                write_file(dir / "magick.pcx", with_trailing_palette(file));
                std::vector<std::string> args = {"magick.pcx", "magick.fax", "/SP"};
                if (fine) args.push_back("/HR");
                const RunResult run = (dos ? telk_dos : telk2)(dir.path(), args, {});
                EXPECT_EQ(run.status, 0) << what;
                EXPECT_EQ(run.out, banner() + reading("magick.pcx", dos ? 6 : 7, y_min + (dos ? 39 : 40)) +
                                       "Total 1 page(s).\n")
                    << what;
                args[0] = "plain.pcx";
                args[1] = "plain.fax";
                ASSERT_EQ((dos ? telk_dos : telk2)(dir.path(), args, {}).status, 0) << what;
                EXPECT_EQ(read_file(dir / "magick.fax"), read_file(dir / "plain.fax")) << what << ": as without the palette";
                if (!dos) expect_fax(dir / "magick.fax", expected_page(picture, border, fine), what);
            }
}

// Files that only look like it keep their last 769 bytes as image data, exactly as a
// file of another version (whose version is read nowhere else) reads them.
TEST(TrailingPalette, EveryOtherFileReadsItsTailAsImageData)
{
    const Picture picture = pattern(7, 40);
    struct NearMiss {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    const NearMiss cases[] = {
        {"one line more in the header", [](Bytes& f) { set16(f, 10, 40); }},
        {"one line fewer in the header", [](Bytes& f) { set16(f, 10, 38); }},
        {"Ymin above Ymax", [](Bytes& f) { set16(f, 6, 41); }},
        {"mark 13 in place of 12", [](Bytes& f) { f[f.size() - 769] = 13; }},
        {"767 palette bytes", [](Bytes& f) { f.pop_back(); }},
        {"769 palette bytes", [](Bytes& f) { f.push_back(0x00); }},
        {"the data ends in a count byte", [](Bytes& f) { f.insert(f.end() - 769, 0xC0); }},
        {"a run of 0 before the palette", [](Bytes& f) { f.insert(f.end() - 769, {0xC0, 0x00}); }},
    };
    for (const NearMiss& c : cases) {
        TempDir dir;
        Bytes file = with_trailing_palette(ppmtopcx(dir, picture));
        c.change(file);
        Bytes version_4 = file;
        version_4[1] = 4;
        write_file(dir / "v5.pcx", file);
        write_file(dir / "v4.pcx", version_4);
        const RunResult run = telk2(dir.path(), {"v5.pcx", "v5.fax", "/SP", "/HR"});
        const RunResult other = telk2(dir.path(), {"v4.pcx", "v4.fax", "/SP", "/HR"});
        if (std::string(c.what) == "a run of 0 before the palette") {
            // The data still decodes to whole lines: the palette goes.
            EXPECT_EQ(run.status, 0) << c.what;
            expect_fax(dir / "v5.fax", expected_page(picture, border, true), c.what);
            continue;
        }
        EXPECT_EQ(run.status, other.status) << c.what;
        EXPECT_EQ(read_file(dir / "v5.fax"), read_file(dir / "v4.fax")) << c.what;
        const DecodedFax fax = decode_fax_file(dir / "v5.fax");
        ASSERT_EQ(fax.pages.size(), 1u) << c.what;
        EXPECT_GT(fax.pages[0].height, 8 + 40 + 1 + 300) << c.what << ": the palette bytes are lines";
    }
}

// ---------------------------------------------------------------- the DOS build

TEST(PcxDos, WholeLinesAndTheHeaderMaxima)
{
    // telk merges every byte of a line: the bits ppmtopcx leaves 0 past the width come
    // out black; and its message shows Xmax and Ymax themselves.
    const Picture picture = pattern(37, 11);
    for (bool fine : {false, true}) {
        TempDir dir;
        const Bytes file = ppmtopcx(dir, picture);
        const int line_pixels = 8 * le16(file, 66);
        ASSERT_GT(line_pixels, 37);
        write_file(dir / "logo.pcx", file);
        std::vector<std::string> args = {"logo.pcx", "out.fax", "/SP"};
        if (fine) args.push_back("/HR");
        const RunResult run = telk_dos(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, banner() + reading("logo.pcx", 36, 10) + "Total 1 page(s).\n");
        const Picture padded =
            make_picture(line_pixels, 11, [&](int x, int y) { return x >= 37 || picture.black(x, y); });
        expect_fax(dir / "out.fax", expected_page(padded, border, fine), fine ? "telk, fine" : "telk, normal");
    }
}

TEST(PcxDos, FullWidthImageKeepsToTheLine)
{
    const Picture picture = make_picture(1728, 5, [](int x, int y) { return x >= 1650 || (x + y) % 4 == 0; });
    TempDir dir;
    write_file(dir / "wide.pcx", ppmtopcx(dir, picture));
    const RunResult run = telk_dos(dir.path(), {"wide.pcx", "out.fax", "/SP", "/HR"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner() + reading("wide.pcx", 1727, 4) + "Total 1 page(s).\n");
    expect_fax(dir / "out.fax", expected_page(picture, border, true), "telk, 1728 wide");
}

}  // namespace
