// Failure paths and extremes end to end: inputs that cannot be read, deep include
// chains, a font switch on every line of a long document, ten overlays at once over many
// pages, and 16-bit extremes in every numeric switch. Every run must end with a fax file
// that decodes (every line 1728 pixels: the decoder refuses any other width) and with the
// exit status its first error gives; in the test build the programs run under the
// address and undefined-behaviour sanitizers, which end a faulty run with another status.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

using Runner = RunResult (*)(const std::string&, const std::vector<std::string>&,
                             const std::vector<std::pair<std::string, const char*>>&);

struct Build {
    const char* name;
    Runner run;
};
const Build builds[] = {{"telk2", telk2}, {"telk", telk_dos}};

// A fixed font, 8 pixels wide and `height` rows tall, for 32..126: every character but
// the space solid ink, except that the last row is paper when `gap` is set, so that
// lines drawn one under the other stay apart.
FontSpec solid_font(int height, bool gap = false)
{
    return fixed_font(8, height, 32, 126, [height, gap](int c, int, int y) { return c != ' ' && !(gap && y == height - 1); });
}

// Decodes the fax file whole, failing the test (not throwing) when it does not decode.
DecodedFax decoded(const std::string& path)
{
    DecodedFax fax;
    EXPECT_NO_THROW({
        fax = decode_fax_file(path);
    }) << path;
    return fax;
}

std::vector<int> page_heights(const DecodedFax& fax)
{
    std::vector<int> heights;
    for (const FaxPage& page : fax.pages) heights.push_back(page.height);
    return heights;
}

// The black pixels of row y as [first, last + 1), or {-1, -1} when the row is white.
std::pair<int, int> ink_span(const FaxPage& page, int y)
{
    int first = -1, end = -1;
    for (int x = 0; x < page.width; ++x)
        if (page.is_black(x, y)) {
            if (first < 0) first = x;
            end = x + 1;
        }
    return {first, end};
}

// Inputs that exist but cannot be read as files: a directory in place of a text file, an
// image or a font file. Each is reported as the file it stands for would be, and the run
// goes on. (Permissions cannot be used here: the tests may run as root, which reads
// anything; see UnreadableFilesWithoutPermission.)
TEST(HostileInput, DirectoriesInPlaceOfInputFiles)
{
    struct Case {
        const char* what;
        std::string document;  // a.txt, converted after `inputs`
        std::vector<std::string> args;
        int status;
        std::string message;
        std::vector<int> heights;  // of the pages, with /SP and the built-in font (16 rows)
    };
    const Case cases[] = {
        {"text input", "", {"folder", "a.txt"}, 1, "File folder not found !\n", {8, 8}},
        {"image input", "", {"folder.pcx"}, 1, "File folder.pcx not found !\n", {8}},
        {".INCLUDE: of a text", "before\n.INCLUDE:0,folder\nafter\n", {"a.txt"}, 1, "File folder not found !\n", {8 + 2 * 16}},
        {".INCLUDE: of an image", "before\n.INCLUDE:0,folder.pcx\nafter\n", {"a.txt"}, 1, "File folder.pcx not found !\n", {8 + 2 * 16}},
        {".OVERLAY:", "before\n.OVERLAY:0,folder.pcx\nafter\n", {"a.txt"}, 6, "Unable to open PCXfile folder.pcx\n", {8 + 2 * 16}},
        {"font file on the command line", "text\n", {"/FN:0,fonts", "a.txt"}, 3, "Font file [.\\fonts] not found !\n", {8 + 16}},
        {"font file in a dot command", ".fn:1,fonts\ntext\n", {"a.txt"}, 3, "Font file [.\\fonts] not found !\n", {8 + 16}},
    };
    for (const Build& build : builds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build.name) + ": " + c.what);
            TempDir dir;
            for (const char* name : {"folder", "folder.pcx", "fonts"}) ASSERT_EQ(mkdir((dir / name).c_str(), 0755), 0);
            write_file(dir / "a.txt", c.document);
            std::vector<std::string> args = {"/SP", "/Q"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back("out.fax");
            const RunResult run = build.run(dir.path(), args, {});
            EXPECT_EQ(run.status, c.status) << run.out;
            EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
            EXPECT_EQ(page_heights(decoded(dir / "out.fax")), c.heights);
        }
    }
}

// Where permissions do stop reads (not for root), a file without them is a file that
// cannot be opened.
TEST(HostileInput, UnreadableFilesWithoutPermission)
{
    if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads files without read permission";
    TempDir dir;
    write_file(dir / "secret.txt", std::string("text\n"));
    write_file(dir / "secret.pcx", pcx_file(make_picture(8, 2, [](int, int) { return true; })));
    write_file(dir / "a.txt", std::string(".OVERLAY:0,secret.pcx\nX\n"));
    ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "secret.pcx").c_str(), 0), 0);
    const RunResult run = telk2(dir.path(), {"/SP", "/Q", "secret.txt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "File secret.txt not found !\nUnable to open PCXfile secret.pcx\nTotal 2 page(s).\n");
    EXPECT_EQ(page_heights(decoded(dir / "out.fax")), (std::vector<int>{8, 8 + 16}));
}

// A chain of includes, each file drawing one line and including the next: 64 files deep
// all are drawn; the 65th is refused (error 11) and the files above it go on.
TEST(HostileInput, IncludeChainsUpToTheirDepthLimit)
{
    for (int files : {64, 65}) {
        SCOPED_TRACE(std::to_string(files) + " files");
        TempDir dir;
        for (int i = 0; i + 1 < files; ++i)
            write_file(dir / ("t" + std::to_string(i) + ".txt"), "L\n.INCLUDE:0,t" + std::to_string(i + 1) + ".txt\nR\n");
        write_file(dir / ("t" + std::to_string(files - 1) + ".txt"), std::string("LEAF\n"));
        write_file(dir / "f.fnt", font_file({solid_font(2)}));
        const RunResult run = telk2(dir.path(), {"/SP", "/Q", "/FN:0,f.fnt", "t0.txt", "out.fax"});
        const int drawn = files <= 64 ? files : 64;  // files whose lines are drawn
        EXPECT_EQ(run.status, files <= 64 ? 0 : 11) << run.out;
        // Each drawn file but the leaf draws two lines (before and after its include).
        const int lines = files <= 64 ? 2 * (files - 1) + 1 : 2 * drawn;
        const DecodedFax fax = decoded(dir / "out.fax");
        ASSERT_EQ(page_heights(fax), (std::vector<int>{8 + 2 * lines}));
        // The leaf's line is the widest (4 characters), in the middle of the page.
        const int middle = 8 + 2 * (files <= 64 ? files - 1 : 64);
        EXPECT_EQ(ink_span(fax.pages[0], middle), files <= 64 ? std::make_pair(64, 64 + 32) : std::make_pair(64, 72));
    }
}

// A long document that switches the font before every line, alternately with .fn: and
// .f: every switch loads its font, every line is drawn in the font just loaded, pages
// break where the fonts' heights say, and the run takes no unreasonable time.
TEST(HostileInput, FontSwitchOnEveryLineOfALongDocument)
{
    constexpr int text_lines = 4000;
    TempDir dir;
    write_file(dir / "fonts.fnt", font_file({solid_font(8, true), solid_font(12, true)}));
    std::string document;
    for (int i = 0; i < text_lines; ++i) document += i % 2 == 0 ? ".fn:0,fonts.fnt\nX\n" : ".f1\nX\n";
    write_file(dir / "long.txt", document);

    const auto start = std::chrono::steady_clock::now();
    const RunResult run = telk2(dir.path(), {"/SP", "/Q", "long.txt", "out.fax"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_LT(seconds, 120.0) << "4000 font loads and lines";

    // Where each line goes: a page breaks before a line once it holds more than 1078 scan
    // lines, and every page begins with 8 white ones.
    std::vector<std::vector<int>> expected_lines(1);  // heights of the lines of each page
    int scan_lines = 8;
    for (int i = 0; i < text_lines; ++i) {
        if (scan_lines > 1078) {
            expected_lines.emplace_back();
            scan_lines = 8;
        }
        const int height = i % 2 == 0 ? 8 : 12;
        expected_lines.back().push_back(height);
        scan_lines += height;
    }
    const DecodedFax fax = decoded(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), expected_lines.size());
    for (std::size_t p = 0; p < fax.pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const FaxPage& page = fax.pages[p];
        // Column 64 shows each line as its ink rows followed by one paper row.
        std::vector<int> found;
        int run_length = 0;
        for (int y = 8; y < page.height; ++y) {
            if (page.is_black(64, y)) {
                ++run_length;
            } else {
                EXPECT_GT(run_length, 0) << "a paper row without ink above it at row " << y;
                found.push_back(run_length + 1);
                run_length = 0;
            }
        }
        EXPECT_EQ(found, expected_lines[p]);
        EXPECT_FALSE(page.is_black(72, 8)) << "every character 8 pixels wide";
    }
}

// Ten images open under the text at once, the longest reaching over several pages, and
// an eleventh refused. Each image is a vertical bar of its own; on every coded scan line
// a bar shows exactly while its image still has lines, across page breaks (the 8 white
// lines that start a page take no image lines), and the images longer than the text are
// drained onto the last page.
TEST(HostileInput, TenOverlaysOpenOverManyPages)
{
    constexpr int images = 10;
    constexpr int text_lines = 400;  // 8 scan lines each: about three pages
    TempDir dir;
    std::vector<int> image_scan_lines;
    std::string document;
    for (int k = 0; k <= images; ++k) {
        // In normal resolution every second image line reaches the page.
        const int scan = 1000 + 300 * k;
        const int bar = 300 + 20 * k;
        write_file(dir / ("o" + std::to_string(k) + ".pcx"),
                   pcx_file(make_picture(bar + 1, 2 * scan, [bar](int x, int) { return x == bar; })));
        document += ".OVERLAY:0,o" + std::to_string(k) + ".pcx\n";
        image_scan_lines.push_back(scan);
    }
    for (int i = 0; i < text_lines; ++i) document += "X\n";
    write_file(dir / "a.txt", document);
    write_file(dir / "f.fnt", font_file({solid_font(8)}));

    const RunResult run = telk2(dir.path(), {"/SP", "/Q", "/FN:0,f.fnt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 6);
    // Pages of 134 text lines (8 + 134 x 8 scan lines is the first count above 1078): three.
    EXPECT_EQ(run.out, banner() + "Too many open PCXfiles\nTotal 3 page(s).\n");

    const DecodedFax fax = decoded(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 3u);
    int content = 0;  // image lines taken so far: one per coded line after a page's top
    int text_rows = 8 * text_lines;
    for (std::size_t p = 0; p < fax.pages.size(); ++p) {
        const FaxPage& page = fax.pages[p];
        for (int y = 0; y < 8; ++y) EXPECT_TRUE(page.row_white(y)) << "page " << p + 1 << " row " << y;
        for (int y = 8; y < page.height; ++y, ++content) {
            const bool text = content < text_rows;
            ASSERT_EQ(page.is_black(64, y), text) << "page " << p + 1 << " row " << y;
            for (int k = 0; k < images; ++k)
                ASSERT_EQ(page.is_black(64 + 300 + 20 * k, y), content < image_scan_lines[k])
                    << "image " << k << ", page " << p + 1 << " row " << y;
            ASSERT_FALSE(page.is_black(64 + 300 + 20 * images, y)) << "the refused image";
        }
    }
    // The drain codes one more (white) line, where the longest image meets its end.
    EXPECT_EQ(content, image_scan_lines[images - 1] + 1) << "the last page ends with the longest image";
}

// 16-bit extremes in every numeric switch: numbers are kept modulo 65536 and used as the
// 16-bit values they then are. The font file's font 0 is one row tall (so that a vertical
// scale of 32767 gives 32767 scan lines, not sixteen times as many); fonts 1 to 3 are 2 to
// 4 rows tall. The document is the one line "AB".
TEST(HostileInput, SixteenBitExtremesInEveryNumericSwitch)
{
    const std::string twenty_digits = "10000000000000000003";  // 3 modulo 65536
    struct Case {
        std::string switch_text;
        int status;
        std::vector<int> heights;      // of the pages
        std::pair<int, int> ink;       // black span of the text's first row, {-1, -1}: none
        std::string message;           // printed besides the banner and the total, if any
    };
    const std::pair<int, int> plain = {64, 64 + 16};
    const std::pair<int, int> none = {-1, -1};
    const std::vector<Case> cases = {
        // Page length 16 N + 8: -8 breaks the page before the first line; 8 and 56 pad.
        {"/PL:32767", 0, {8, 9}, plain, ""},
        {"/PL:-32768", 0, {9}, plain, ""},
        {"/PL:65535", 0, {8, 9}, plain, ""},
        {"/PL:" + twenty_digits, 0, {56}, plain, ""},
        // Page length 98 N: -98 and 0 break before the first line; 294 pads.
        {"/PI:32767", 0, {8, 9}, plain, ""},
        {"/PI:-32768", 0, {8, 9}, plain, ""},
        {"/PI:65535", 0, {8, 9}, plain, ""},
        {"/PI:" + twenty_digits, 0, {294}, plain, ""},
        // Left margin: far beyond the page cuts the whole line; below 0 counts as 0.
        {"/LM:32767", 2, {9}, none, ""},
        {"/LM:-32768", 0, {9}, plain, ""},
        {"/LM:65535", 0, {9}, plain, ""},
        {"/LM:" + twenty_digits, 0, {9}, {64 + 48, 64 + 48 + 16}, ""},
        // Scales: 32767 wide cuts the line, 32767 tall makes 32767 scan lines; below 1 is 1.
        {"/SC:32767", 2, {8 + 32767}, none, ""},
        {"/SC:-32768", 0, {9}, plain, ""},
        {"/SC:65535", 0, {9}, plain, ""},
        {"/SC:" + twenty_digits, 0, {8 + 3}, {64, 64 + 48}, ""},
        {"/SX:32767", 2, {9}, none, ""},
        {"/SX:-32768", 0, {9}, plain, ""},
        {"/SX:65535", 0, {9}, plain, ""},
        {"/SX:" + twenty_digits, 0, {9}, {64, 64 + 48}, ""},
        {"/SY:32767", 0, {8 + 32767}, plain, ""},
        {"/SY:-32768", 0, {9}, plain, ""},
        {"/SY:65535", 0, {9}, plain, ""},
        {"/SY:" + twenty_digits, 0, {8 + 3}, plain, ""},
        // Font numbers: the number printed is the font number + 1, in 16 bits; a failed
        // load keeps font 0.
        {"/F32767", 4, {9}, plain, "Requested fontno -32768 not in fontfile\n"},
        {"/F-32768", 4, {9}, plain, "Requested fontno -32767 not in fontfile\n"},
        {"/F65535", 4, {9}, plain, "Requested fontno 0 not in fontfile\n"},
        {"/F" + twenty_digits, 0, {8 + 4}, plain, ""},
        {"/FN:32767,fonts.fnt", 4, {9}, plain, "Requested fontno -32768 not in fontfile\n"},
        {"/FN:-32768,fonts.fnt", 4, {9}, plain, "Requested fontno -32767 not in fontfile\n"},
        {"/FN:65535,fonts.fnt", 4, {9}, plain, "Requested fontno 0 not in fontfile\n"},
        {"/FN:" + twenty_digits + ",fonts.fnt", 0, {8 + 4}, plain, ""},
    };
    for (const Build& build : builds) {
        TempDir dir;
        write_file(dir / "fonts.fnt", font_file({solid_font(1), solid_font(2), solid_font(3), solid_font(4)}));
        write_file(dir / "a.txt", std::string("AB\n"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build.name) + " " + c.switch_text);
            // Pages are padded only where the case is about the page length.
            const bool page_length = c.switch_text.rfind("/P", 0) == 0;
            std::vector<std::string> args = {"/Q", "/FN:0,fonts.fnt"};
            if (!page_length) args.push_back("/SP");
            args.insert(args.end(), {c.switch_text, "a.txt", "out.fax"});
            const RunResult run = build.run(dir.path(), args, {});
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.out, banner() + c.message + "Total " + std::to_string(c.heights.size()) + " page(s).\n");
            const DecodedFax fax = decoded(dir / "out.fax");
            ASSERT_EQ(page_heights(fax), c.heights);
            const FaxPage& last = fax.pages.back();
            EXPECT_EQ(ink_span(last, 8), c.ink);
            for (int y = 0; y < 8; ++y) EXPECT_TRUE(last.row_white(y));
        }
    }
}

}  // namespace

namespace {

// A file that opens but fails when read (the kernel refuses reads of a process's memory
// at address 0) is not taken for an empty one.
TEST(HostileInput, FilesThatFailWhenReadAreReported)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("X\n.INCLUDE:0,/proc/self/mem\nX\n"));
    RunResult run = telk2(dir.path(), {"/Q", "--", "/proc/self/mem", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "File /proc/self/mem not found !\nTotal 1 page(s).\n");

    // Included, the file is probed again (and fails there) before it would be read.
    run = telk2(dir.path(), {"/Q", "/SP", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "File /proc/self/mem not found !\nTotal 1 page(s).\n");
    EXPECT_EQ(decode_fax_file(dir / "out.fax").pages.at(0).height, 8 + 2 * 16);
}

}  // namespace
