// Documents and photos end to end. The PDFs are made by Ghostscript's ps2pdf from
// PostScript written here, the JPEGs by ImageMagick, the encrypted PDF by qpdf; every fax
// file is decoded by g3topbm. A page comes out the whole width of the fax, centred, at
// its height on the fax grid; a landscape page is turned; a wide page is scaled to fit;
// the EXIF orientation (written by exiftool) turns a photo upright;
// a letterhead laid under a letter lands where it lies on paper; files that cannot be
// converted, a missing Ghostscript and damaged or hostile documents are refused clearly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax_decoder.h"
#include "support.h"

namespace {

void shell(const TempDir& dir, const std::string& command)
{
    const RunResult run = run_program("/bin/sh", {"-c", command}, dir.path());
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
}

// A PostScript page of `width` × `height` points: a frame 1 point inside its edges and a
// black square of 72 points at its top left corner, inside the frame.
std::string framed_page(int width, int height)
{
    return "<< /PageSize [" + std::to_string(width) + " " + std::to_string(height) + "] >> setpagedevice\n" +
           "2 setlinewidth 1 1 " + std::to_string(width - 2) + " " + std::to_string(height - 2) + " rectstroke\n" +
           "36 " + std::to_string(height - 108) + " 72 72 rectfill\nshowpage\n";
}

// Columns of the first and last black pixel on line y; -1 when the line is white.
std::pair<int, int> black_span(const FaxPage& page, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < page.width; ++x)
        if (page.is_black(x, y)) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

struct PageSize {
    const char* name;
    int width, height;  // points
    int fine_lines;     // lines of the page on the fax grid at 196 lines per inch
    int fax_width;      // pixels of the page across on the fax
};

// A4 is narrower than the fax and gets margins; Letter is a little wider and Legal and
// A3 are wider still: scaled down to 1728; landscape A4 is turned to portrait.
const PageSize page_sizes[] = {
    {"A4", 595, 842, 2292, 1686},
    {"Letter", 612, 792, 2150, 1728},
    {"Legal", 612, 1008, 2737, 1728},
    {"A4 landscape", 842, 595, 2291, 1686},
    {"A3", 842, 1191, 2349, 1728},
};

TEST(Documents, EveryPageIsCentredWholeAndAsLongAsItIs)
{
    TempDir dir;
    std::string ps = "%!PS\n";
    for (const PageSize& size : page_sizes) ps += framed_page(size.width, size.height);
    write_file(dir / "sizes.ps", ps);
    shell(dir, "ps2pdf sizes.ps sizes.pdf");
    for (const bool fine : {true, false}) {
        for (const char* input : {"sizes.ps", "sizes.pdf"}) {
            SCOPED_TRACE(std::string(input) + (fine ? " fine" : " normal"));
            std::vector<std::string> args = {input, "out.fax"};
            if (fine) args.insert(args.begin(), "/HR");
            const RunResult run = telk2(dir.path(), args);
            ASSERT_EQ(run.status, 0) << run.err;
            const DecodedFax fax = decode_fax_file(dir / "out.fax");
            ASSERT_EQ(fax.pages.size(), std::size(page_sizes));
            for (std::size_t i = 0; i < fax.pages.size(); ++i) {
                const PageSize& size = page_sizes[i];
                SCOPED_TRACE(size.name);
                const FaxPage& page = fax.pages[i];
                // Every page begins with the 8 white lines every input begins with.
                const int lines = fine ? size.fine_lines : size.fine_lines / 2;
                EXPECT_NEAR(page.height, 8 + lines, 3);
                // The frame's top and bottom lines span the page's width, centred.
                int top = 0;
                while (top < page.height && black_span(page, top).first < 0) ++top;
                ASSERT_LT(top, page.height);
                const auto [left, right] = black_span(page, top);
                EXPECT_NEAR(right - left + 1, size.fax_width, 4);
                EXPECT_NEAR(left, (1728 - size.fax_width) / 2, 3);
                EXPECT_NEAR(1727 - right, (1728 - size.fax_width) / 2, 3);
                // The square is 36 points in from the page's left edge and 36 points down
                // from its top; a landscape page, turned a quarter to the left, has it at
                // the left near the bottom.
                const bool landscape = size.width > size.height;
                const double pixels_per_point = static_cast<double>(size.fax_width) / (landscape ? size.height : size.width);
                const double lines_per_point = (fine ? 196.0 : 98.0) / 72.0 * pixels_per_point * 72.0 / 204.0;
                const int square_y = landscape ? top + static_cast<int>((size.width - 72) * lines_per_point)
                                               : top + static_cast<int>(72 * lines_per_point);
                // Inside the frame's side strokes (2 points wide).
                int square_left = left + static_cast<int>(3 * pixels_per_point);
                while (square_left < right && !page.is_black(square_left, square_y)) ++square_left;
                int square_right = square_left;
                while (square_right + 1 < right && page.is_black(square_right + 1, square_y)) ++square_right;
                EXPECT_NEAR(square_left - left, 36 * pixels_per_point, 4);
                EXPECT_NEAR(square_right - square_left + 1, 72 * pixels_per_point, 4);
            }
        }
    }
}

TEST(Documents, PagesFollowTheOtherInputsInOrder)
{
    TempDir dir;
    write_file(dir / "three.ps", "%!PS\n" + framed_page(595, 842) + framed_page(595, 842) + framed_page(595, 842));
    write_file(dir / "before.txt", "before\n");
    write_file(dir / "after.txt", "after\n");
    const RunResult run = telk2(dir.path(), {"before.txt", "three.ps", "after.txt", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Total 5 page(s)."), std::string::npos) << run.out;
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 5u);
    // The text pages keep their margin (nothing left of pixel 64); the document's pages
    // reach the frame at pixel 21.
    for (int i : {1, 2, 3}) {
        int top = 0;
        while (black_span(fax.pages[i], top).first < 0) ++top;
        EXPECT_NEAR(black_span(fax.pages[i], top).first, 21, 3) << "page " << i + 1;
    }
}

TEST(Documents, AnEpsIsItsBoundingBox)
{
    TempDir dir;
    write_file(dir / "figure.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 172 136\n"
                                   "100 100 72 36 rectfill\n%%EOF\n");
    const RunResult run = telk2(dir.path(), {"/HR", "figure.eps", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 1u);
    const FaxPage& page = fax.pages[0];
    // 72 × 36 points: 204 pixels across, 98 lines down, centred, from the page's top.
    int black_lines = 0;
    for (int y = 0; y < page.height; ++y) black_lines += black_span(page, y).first >= 0;
    EXPECT_NEAR(black_lines, 98, 2);
    const auto [left, right] = black_span(page, 8);
    EXPECT_NEAR(right - left + 1, 204, 2);
    EXPECT_NEAR(left, (1728 - 204) / 2, 2);
}

TEST(Documents, ALetterheadLaidUnderALetterLandsWhereItIsOnPaper)
{
    TempDir dir;
    write_file(dir / "head.ps", "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
                                "/Helvetica-Bold findfont 28 scalefont setfont 60 780 moveto (ACME Widgets) show\n"
                                "0.85 setgray 40 760 515 6 rectfill 0 setgray 400 790 120 30 rectfill\nshowpage\n");
    shell(dir, "ps2pdf head.ps head.pdf");
    std::string letter = ".OVERLAY:0,head.pdf\n";
    for (int i = 0; i < 30; ++i) letter += "\n";
    letter += "Dear Sir,\n";
    write_file(dir / "letter.txt", letter);
    for (const bool fine : {true, false}) {
        SCOPED_TRACE(fine ? "fine" : "normal");
        std::vector<std::string> alone = {"head.pdf", "alone.fax"}, under = {"letter.txt", "letter.fax"};
        if (fine) {
            alone.insert(alone.begin(), "/HR");
            under.insert(under.begin(), "/HR");
        }
        RunResult run = telk2(dir.path(), alone);
        ASSERT_EQ(run.status, 0) << run.err;
        run = telk2(dir.path(), under);
        ASSERT_EQ(run.status, 0) << run.err;
        const DecodedFax page_alone = decode_fax_file(dir / "alone.fax");
        const DecodedFax page_under = decode_fax_file(dir / "letter.fax");
        ASSERT_EQ(page_under.pages.size(), 1u);
        // The letterhead's lines, from pixel 64 on (the slots' lines begin after the
        // border), are the same as the page's own.
        const int lines = fine ? 240 : 120;
        int black = 0;
        for (int y = 0; y < lines; ++y) {
            ASSERT_EQ(page_under.pages[0].row(y, 64, 1728), page_alone.pages[0].row(y, 64, 1728)) << "line " << y;
            black += black_span(page_alone.pages[0], y).first >= 0;
        }
        EXPECT_GT(black, lines / 8);
        EXPECT_NE(run.out.find("Reading head.pdf..."), std::string::npos) << run.out;
    }
}

TEST(Documents, AnIncludedDocumentOfSeveralPagesGivesItsFirstWithAWarning)
{
    TempDir dir;
    write_file(dir / "two.ps", "%!PS\n" + framed_page(144, 144) + framed_page(144, 144));
    write_file(dir / "in.txt", ".INCLUDE:0,two.ps\nafter\n");
    const RunResult run = telk2(dir.path(), {"in.txt", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("two.ps: more than one page; the first is taken"), std::string::npos) << run.err;
    EXPECT_EQ(decode_fax_file(dir / "out.fax").pages.size(), 1u);
}

TEST(Documents, FilesThatCannotBeConvertedAreRefusedByName)
{
    TempDir dir;
    shell(dir, "convert -size 16x16 xc:white a.gif && convert -size 16x16 xc:white BMP3:a.bmp && "
               "mkdir doc && echo hello >doc/content.xml && cd doc && gzip -c content.xml >../a.gz");
    // An office document is a ZIP archive: the bytes of one, as zip writes them, stored.
    write_file(dir / "letter.docx", std::string("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10) + std::string(40, '\0'));
    struct Case {
        const char* file;
        const char* named;
    };
    const Case cases[] = {
        {"a.gif", "a GIF image"},
        {"a.bmp", "a BMP image"},
        {"a.gz", "gzip"},
        {"letter.docx", "soffice --headless --convert-to pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = telk2(dir.path(), {c.file, "out.fax"});
        EXPECT_EQ(run.status, 7);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cannot be converted"), std::string::npos) << run.err;
        // Not drawn as text: the page is white.
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        for (int y = 0; y < fax.pages[0].height; ++y) ASSERT_TRUE(fax.pages[0].row_white(y)) << "line " << y;
    }
}

TEST(Documents, GhostscriptMissingIsNamedWithItsPackage)
{
    TempDir dir;
    write_file(dir / "page.ps", "%!PS\n" + framed_page(595, 842));
    const RunResult run = telk2(dir.path(), {"page.ps", "out.fax"}, {{"PATH", "/nonexistent"}});
    EXPECT_EQ(run.status, 7);
    EXPECT_NE(run.err.find("install the Debian package ghostscript"), std::string::npos) << run.err;
}

TEST(Documents, DamagedEncryptedAndHostileDocumentsAreRefusedCleanly)
{
    TempDir dir;
    write_file(dir / "page.ps", "%!PS\n" + framed_page(595, 842));
    shell(dir, "ps2pdf page.ps page.pdf && qpdf --encrypt secret secret 256 -- page.pdf locked.pdf && "
               "head -c 300 page.pdf >cut.pdf");
    write_file(dir / "garbage.pdf", "%PDF-1.4\n" + std::string(2000, 'x') + "\n");
    // PostScript that writes to standard output, and a page too large for any fax.
    write_file(dir / "talker.ps", "%!PS\n(%stdout) (w) file dup (SECRET-BYTES\\n) writestring closefile\n"
                                  "(PRINTED-BYTES\\n) print flush\n" + framed_page(595, 842));
    write_file(dir / "huge.ps", "%!PS\n<< /PageSize [400000 400000] >> setpagedevice showpage\n");
    write_file(dir / "error.ps", "%!PS\nthis-is-no-operator\nshowpage\n");
    struct Case {
        const char* file;
        int status;
        const char* said;  // on standard error
    };
    const Case cases[] = {
        {"locked.pdf", 7, "Ghostscript"},
        {"garbage.pdf", 7, "Ghostscript"},
        {"cut.pdf", 7, "Ghostscript"},
        {"error.ps", 7, "gs: Error: /undefined in this-is-no-operator"},
        {"huge.ps", 7, "Ghostscript"},
        {"talker.ps", 0, "gs: SECRET-BYTES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = telk2(dir.path(), {c.file, "out.fax"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // What Ghostscript says never reaches standard output or the fax file.
        EXPECT_EQ(run.out.find("BYTES"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
        const Bytes fax = read_file(dir / "out.fax");
        EXPECT_EQ(std::string(fax.begin(), fax.end()).find("BYTES"), std::string::npos);
        // A complete file: the pages it has decode.
        EXPECT_NO_THROW(decode_fax_file(dir / "out.fax"));
    }
}

TEST(Documents, PhotosComeUprightAtTheirStatedDensity)
{
    TempDir dir;
    // Upright: a black block at the top left of a light grey picture, 204 × 98 pixels.
    shell(dir, "convert -size 204x98 xc:gray90 -fill black -draw 'rectangle 0,0 50,20' upright.png && "
               "convert upright.png -quality 95 -density 204x98 -units PixelsPerInch plain.jpg && "
               "convert upright.png -rotate -90 -quality 95 turned.jpg && "
               "exiftool -q -overwrite_original -n -Orientation=6 turned.jpg && "
               "convert upright.png -rotate 180 -quality 95 upside.jpg && "
               "exiftool -q -overwrite_original -n -Orientation=3 upside.jpg && "
               "convert upright.png -quality 95 -density 102x49 -units PixelsPerInch half.jpg");
    struct Case {
        const char* file;
        int scale;  // the picture's size on the fax, times
    };
    const Case cases[] = {{"plain.jpg", 1}, {"turned.jpg", 1}, {"upside.jpg", 1}, {"half.jpg", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = telk2(dir.path(), {"/HR", c.file, "out.fax"});
        ASSERT_EQ(run.status, 0) << run.err;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        const FaxPage& page = fax.pages[0];
        // The block is at the picture's top left (fax pixel 64, line 8 on); the light
        // grey around it is white paper.
        const int y = 8 + 10 * c.scale;
        const auto [left, right] = black_span(page, y);
        EXPECT_NEAR(left, 64, 2);
        EXPECT_NEAR(right, 64 + 50 * c.scale, 3);
        EXPECT_TRUE(page.row_white(8 + 60 * c.scale)) << page.row(8 + 60 * c.scale, 64, 300);
    }
}

TEST(Documents, APhotoLargerThanThePageIsScaledToItsWidth)
{
    TempDir dir;
    // 3000 pixels at 72 per inch: 8500 on the fax grid, as a phone's photos are.
    shell(dir, "convert -size 3000x600 xc:white -fill black -draw 'rectangle 0,0 2999,29' -quality 90 "
               "-density 72 -units PixelsPerInch wide.jpg");
    const RunResult run = telk2(dir.path(), {"/HR", "/SP", "wide.jpg", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 1u);
    // The bar at its top spans the 1664 pixels after the border; the picture keeps its
    // proportions: 600 rows at 72 per inch, scaled as its width was.
    const auto [left, right] = black_span(fax.pages[0], 10);
    EXPECT_NEAR(left, 64, 1);
    EXPECT_NEAR(right, 1727, 1);
    EXPECT_NEAR(fax.pages[0].height - 8, 1 + 600 * 196.0 / 72 * 1664 / (3000 * 204.0 / 72), 3);
}

TEST(Documents, MemoryStaysFlatWhateverThePageCount)
{
    TempDir dir;
    std::string ps = "%!PS\n/Times-Roman findfont 10 scalefont setfont\n";
    for (int i = 0; i < 30; ++i)
        ps += "<< /PageSize [612 792] >> setpagedevice 72 700 moveto (Page " + std::to_string(i + 1) +
              " of a long document) show 100 100 400 300 rectstroke showpage\n";
    write_file(dir / "long.ps", ps);
    shell(dir, "ps2pdf long.ps long.pdf");
    const RunResult run = run_program(peak_memory_path(), {dir / "peak", telk2_path(), "/HR", "long.pdf", "out.fax"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decode_fax_file(dir / "out.fax").pages.size(), 30u);
    const Bytes peak = read_file(dir / "peak");
    const long kilobytes = std::stol(std::string(peak.begin(), peak.end()));
    // A page held whole (1734 × 2156 grey bytes, 3.7 MB) and a few lines; the sanitizers'
    // own memory comes on top in this build.
    EXPECT_LT(kilobytes, 160 * 1024) << kilobytes << " KB";
}

}  // namespace
