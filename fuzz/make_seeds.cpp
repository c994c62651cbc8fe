// Writes the seed corpora of the fuzz targets: small valid inputs, one file each, made
// with the test fixtures so that every image and font in them is well formed. Run it as
// make_seeds <fuzz/corpus> after changing an input layout of a target; the files it
// writes are kept in the repository.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace fs = std::filesystem;

namespace {

// Writes one seed file, <root>/<target>/<name>.
void seed(const std::string& root, const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(root + "/" + target);
    write_file(root + "/" + target + "/" + name, bytes);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes byte(int value)
{
    return Bytes{static_cast<uint8_t>(value)};
}

Picture stripes(int width, int height)
{
    return make_picture(width, height, [width](int x, int y) { return (x + y) % 5 == 0 || x == width - 1; });
}

FontSpec proportional_font()
{
    FontSpec spec;
    spec.kind = 'P';
    spec.resolution = 'H';
    spec.underline_row = 9;
    spec.underline_rows = 2;
    spec.cell_width = 10;
    spec.cell_height = 14;
    spec.first_char = 32;
    spec.last_char = 90;
    for (int c = spec.first_char; c <= spec.last_char; ++c) {
        const int width = 3 + c % 11;
        spec.widths.push_back(static_cast<uint8_t>(width));
        for (int row = 0; row < spec.cell_height; ++row)
            for (int b = 0; b < (width + 7) / 8; ++b) spec.glyphs.push_back(static_cast<uint8_t>(~(c * row + b)));
    }
    return spec;
}

Bytes fonts()
{
    return font_file({fixed_font(8, 8, 32, 126, [](int c, int x, int y) { return (c + x * y) % 3 == 0; }),
                      proportional_font(),
                      fixed_font(13, 5, 0, 255, [](int c, int x, int) { return (c ^ x) & 1; })});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus directory>\n");
        return 2;
    }
    const std::string root = argv[1];

    // PCX: mode byte, placement byte, image.
    const Bytes small = pcx_file(stripes(24, 12));
    seed(root, "pcx", "small-normal", byte(0x00) + byte(0) + small);
    seed(root, "pcx", "small-fine-mr", byte(0x03) + byte(2) + small);
    seed(root, "pcx", "odd-bytes-per-line", byte(0x01) + byte(5) + pcx_file(stripes(30, 9), 7));
    seed(root, "pcx", "wide-1001", byte(0x05) + byte(60) + pcx_file(stripes(1001, 4)));
    seed(root, "pcx", "full-width", byte(0x01) + byte(0) + pcx_file(stripes(1728, 3)));
    seed(root, "pcx", "three-copies", byte(0x29) + byte(1) + small);
    seed(root, "pcx", "eleven-copies", byte(0xA1) + byte(0) + small);
    seed(root, "pcx", "header-only", byte(0x00) + byte(0) + pcx_header(15, 3, 2));
    seed(root, "pcx", "four-colours", byte(0x00) + byte(0) + pcx_header(15, 3, 2, 2));

    // Font: mode byte, font number, text length, text, font file.
    const std::string line = "Hello, \x1bUfax\x1bu world\t~";
    const Bytes words = byte(static_cast<int>(line.size())) + text(line);
    seed(root, "font", "fixed", byte(0x00) + byte(0) + words + fonts());
    seed(root, "font", "proportional-fine", byte(0x01) + byte(1) + words + fonts());
    seed(root, "font", "wide-overlay", byte(0x2C) + byte(2) + words + fonts());
    seed(root, "font", "margin-scaled", byte(0xDA) + byte(0) + words + fonts());
    seed(root, "font", "missing-number", byte(0x00) + byte(5) + words + fonts());
    seed(root, "font", "negative-count", byte(0x00) + byte(0) + words + font_file({proportional_font()}, 200));

    // Text: mode byte, then a.txt, b.txt, c.txt, img.pcx, f.fnt separated by 0x1E.
    const Bytes rs = byte(0x1E);
    const Bytes a = text(".lm:2\nA line of text\n.sc:2\nScaled\n.sc:1\n.INCLUDE:0,b.txt\n.OVERLAY:3,img.pcx\n"
                         "Over\tthe\timage\n.fn:1,f.fnt\n\x1bUunder\x1bu\n.f0\nx\fy\n.INCLUDE:1,img.pcx\n"
                         ".xyz\n.include:0,c.txt\n\f\nlast\n");
    const Bytes b = text("b text\n.pl:20\n.INCLUDE:0,a.txt\n.sp\n");
    const Bytes c = text(".nc\n.lm:1\nno commands\n");
    const Bytes set = a + rs + b + rs + c + rs + small + rs + fonts();
    seed(root, "text", "everything", byte(0x00) + set);
    seed(root, "text", "everything-fine-mr-font", byte(0x4B) + set);
    // Stop-on-error switched on by a dot command: the next error ends the run, once with
    // an image still open under the text.
    seed(root, "text", "stop-at-missing-include", byte(0x00) + text("drawn\n.sec\n.INCLUDE:0,missing.txt\nnever drawn\n"));
    seed(root, "text", "stop-over-an-image",
         byte(0x41) + text(".OVERLAY:0,img.pcx\nover the image\n.SEC\n.OVERLAY:1,none.pcx\nnever drawn\n") + rs +
             text("second input\n") + rs + rs + small);
    seed(root, "text", "ten-overlays",
         byte(0x04) + text(".OVERLAY:0,img.pcx\n.OVERLAY:1,img.pcx\n.OVERLAY:2,img.pcx\n.OVERLAY:3,img.pcx\n"
                           ".OVERLAY:4,img.pcx\n.OVERLAY:5,img.pcx\n.OVERLAY:6,img.pcx\n.OVERLAY:7,img.pcx\n"
                           ".OVERLAY:8,img.pcx\n.OVERLAY:9,img.pcx\n.OVERLAY:10,img.pcx\ntext\n") +
             rs + rs + rs + small);

    // Switches: mode byte, then lines.
    seed(root, "switch", "command-line", byte(0x00) + text("hr\n2d\nsp\npl:66\npi:12\nq\nlm:8\nfn:1,f.fnt\nf0\nsc:2\nsx:3\nsy:1\nmr\nsec"));
    seed(root, "switch", "dot-commands", byte(0x02) + text("hr\nnc\nfn:f.fnt\nf1\nlm:-3\nsc:0"));
    // Stop-on-error: stopped by a later switch before the fax file exists, by a font the
    // configuration asks for, and by a line that no longer fits once the fax file exists.
    seed(root, "switch", "stop-at-unknown-switch", byte(0x00) + text("sec\nlm:2\nxyz\nsp"));
    seed(root, "switch", "stop-at-missing-font", byte(0x01) + text("sec\r\nfn:9,f.fnt\r\n"));
    seed(root, "switch", "stop-at-long-line", byte(0x00) + text("SEC\nsx:40"));
    seed(root, "switch", "extremes", byte(0x04) + text("pl:32767\npi:-32768\nlm:65535\nsx:10000000000000000003\nf65535\nfn:32767,f.fnt"));
    // Lines longer than a configuration read (131 characters) and than a name.
    seed(root, "switch", "long-lines", byte(0x01) + text("sp" + std::string(140, ' ') + "x\r\nfn:1," + std::string(200, 'a') +
                                                  ".fnt\nsc:" + std::string(135, '9') + "\nf" + std::string(4100, '1') + "\n"));
    seed(root, "switch", "long-switches", byte(0x00) + text("fn:0," + std::string(4200, 'n') + "\nlm:" + std::string(300, '3') + "\nfn:" +
                                                     std::string(5000, 'x')));
    seed(root, "switch", "configuration", byte(0x01) + text("# settings\r\nhr  fine\r\nfn:1,telk.fnt\r\n\r\n/sp\r\npl:60\x1a" "ignored\r\n"));
    return 0;
}
