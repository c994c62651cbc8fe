// Writes the seed corpora of the fuzz targets: small valid inputs, one file each, made
// with the test fixtures so that every image and font in them is well formed. Run it as
// make_seeds <fuzz/corpus> after changing an input layout of a target; the files it
// writes are kept in the repository.

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "compose/image_slots.h"
#include "fixtures.h"
#include "font_sources.h"
#include "run/run.h"

namespace fs = std::filesystem;

namespace {

static_assert(FUZZ_FAX_READ_SIZE <= 5000, "5 dense lines of text make a fax file of about 6 KB");

// The PCX read sizes that seeds reach the edges of, with the suffix of their names: the
// programs', and the smaller one of the fuzz build (fuzz/CMakeLists.txt), whose edges its
// inputs cross at a few kilobytes.
constexpr std::pair<std::size_t, const char*> read_sizes[] = {{telk::pcx_read_size, ""},
                                                             {FUZZ_PCX_READ_SIZE, "-fuzz-build"}};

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

// `count` runs of 0 (count byte 0xC0 and a data byte): two file bytes that decode to
// nothing.
Bytes runs_of_zero(std::size_t count)
{
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0xC0, static_cast<uint8_t>(i)});
    return bytes;
}

// PCX files that reach the reader's edges: lines of one byte with a run of 0 at the very
// end, and the trailing palette of a version-5 file.
std::vector<std::pair<std::string, Bytes>> edge_images()
{
    std::vector<std::pair<std::string, Bytes>> images;
    images.emplace_back("one-byte-line-then-run-of-zero", pcx_header(7, 0, 1) + Bytes{0x00, 0xC0, 0x00});
    // ImageMagick's layout: version 5, whole lines of data, then byte 12 and 768 bytes.
    const Picture picture = stripes(7, 40);
    Bytes magick = pcx_file(picture) + Bytes{12} + Bytes(768, 0x00);
    magick[10] = 39;
    magick[11] = 0;
    images.emplace_back("trailing-palette", magick);
    return images;
}

// PCX files that reach the edges of what the reader reads ahead (`read_size` bytes):
// data larger than a read, runs of 0 across its end, runs of 63, lines of the whole
// width. The last is a full-width image larger than a read.
std::vector<std::pair<std::string, Bytes>> read_edge_images(std::size_t read_size)
{
    std::vector<std::pair<std::string, Bytes>> images;
    // 128 bytes a line: a line, runs of 0 up to the end of the first read, a line of runs.
    Bytes edge = pcx_header(1023, 1, 128) + Bytes(128, 0x55) + runs_of_zero((read_size - 128) / 2);
    images.emplace_back("runs-of-zero-to-the-read-edge", edge + Bytes{0xFF, 0x0F, 0xFF, 0x0F, 0xC2, 0x0F});
    // Runs of 0 and nothing else, more than a read of them.
    images.emplace_back("only-runs-of-zero", pcx_header(127, 0, 16) + runs_of_zero(read_size * 5 / 8));
    // A full-width image larger than a read: literal bytes, runs of 63 and runs of 0, so
    // that the read's end falls inside a line.
    Bytes big = pcx_header(1727, 399, 216);
    for (int y = 0; big.size() < 128 + read_size * 17 / 16; ++y) {
        for (int x = 0; x < 216;) {
            if ((x + y) % 50 == 0) big.insert(big.end(), {0xC0, 0xAA});
            if (x + 63 <= 216 && (x * 7 + y) % 5 == 0) {
                big.insert(big.end(), {0xFF, static_cast<uint8_t>(x ^ y)});
                x += 63;
            } else {
                big.push_back(static_cast<uint8_t>((x * 3 + y) % 0xC0));
                ++x;
            }
        }
    }
    images.emplace_back("larger-than-a-read", big);
    return images;
}

// A fax file made by the converter, in `directory`, from a document of `lines` dense
// lines: 85 of them make a file larger than one read of the fax reader (64 KB), 5 one
// larger than a read of the fuzz build's reader.
Bytes long_fax(const std::string& directory, int lines)
{
    std::string document;
    for (int line = 0; line < lines; ++line) {
        for (int c = 0; c < 90; ++c) document += static_cast<char>(33 + (line * 7 + c * 13) % 90);
        document += '\n';
    }
    write_file(directory + "/long.txt", text(document));
    telk::RunConfig config;
    config.directory = directory;
    config.messages = config.diagnostics = std::fopen("/dev/null", "w");
    const std::string args[] = {"long.txt", "long.fax", "/Q"};
    telk::run_converter(config, args);
    std::fclose(config.messages);
    return read_file(directory + "/long.fax");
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

    for (const auto& [name, image] : edge_images()) {
        seed(root, "pcx", name, byte(0x01) + byte(0) + image);
        seed(root, "pcx_reader", name, byte(0) + image);
    }
    for (const auto& [size, suffix] : read_sizes) {
        const auto images = read_edge_images(size);
        for (const auto& [name, image] : images) {
            seed(root, "pcx", name + suffix, byte(0x01) + byte(0) + image);
            seed(root, "pcx_reader", name + suffix, byte(0) + image);
        }
        seed(root, "pcx", std::string("larger-than-a-read-normal-mr") + suffix, byte(0x02) + byte(3) + images.back().second);
    }
    // PCX reader: placement byte, image.
    seed(root, "pcx_reader", "small", byte(0) + small);
    seed(root, "pcx_reader", "odd-bytes-per-line-placed", byte(5) + pcx_file(stripes(30, 9), 7));
    seed(root, "pcx_reader", "wide-1001-placed-far", byte(60) + pcx_file(stripes(1001, 4)));
    seed(root, "pcx_reader", "full-width", byte(0) + pcx_file(stripes(1728, 3)));
    seed(root, "pcx_reader", "negative-placement", byte(0xF0) + small);
    seed(root, "pcx_reader", "four-colours", byte(0) + pcx_header(15, 3, 2, 2));

    // Font: mode byte, font number, text length, text, font file.
    const std::string line = "Hello, \x1bUfax\x1bu world\t~";
    const Bytes words = byte(static_cast<int>(line.size())) + text(line);
    seed(root, "font", "fixed", byte(0x00) + byte(0) + words + fonts());
    seed(root, "font", "proportional-fine", byte(0x01) + byte(1) + words + fonts());
    seed(root, "font", "wide-overlay", byte(0x2C) + byte(2) + words + fonts());
    seed(root, "font", "margin-scaled", byte(0xDA) + byte(0) + words + fonts());
    seed(root, "font", "missing-number", byte(0x00) + byte(5) + words + fonts());
    seed(root, "font", "negative-count", byte(0x00) + byte(0) + words + font_file({proportional_font()}, 200));

    // The largest font that loads (24,576 bytes of glyphs), behind a record that is
    // skipped, so that the file is read across many of stdio's buffers; and a font just
    // too large.
    const FontSpec largest = fixed_font(24, 32, 0, 255, [](int c, int x, int y) { return (c + x + y) % 4 == 0; });
    const FontSpec skipped = fixed_font(16, 16, 0, 255, [](int c, int x, int) { return (c ^ x) % 3 == 0; });
    seed(root, "font", "largest-behind-a-skipped-one", byte(0x01) + byte(1) + words + font_file({skipped, largest}));
    FontSpec too_large = fixed_font(24, 33, 0, 255, [](int c, int x, int y) { return (c + x * y) % 5 == 0; });
    seed(root, "font", "too-large", byte(0x00) + byte(0) + words + font_file({too_large}));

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

    // An image larger than a read, with runs of 0 across the read's end, under the text
    // and included; and lines longer than a read of a text line and than stdio's buffer.
    // (No byte of the image is 0x1E, the separator.)
    for (const auto& [size, suffix] : read_sizes) {
        Bytes edge_image = pcx_header(1023, 1, 128) + Bytes(128, 0x55);
        for (std::size_t i = 0; i < (size - 128) / 2; ++i) edge_image.insert(edge_image.end(), {0xC0, 0x00});
        edge_image.insert(edge_image.end(), {0xFF, 0x0F, 0xFF, 0x0F, 0xC2, 0x0F});
        seed(root, "text", std::string("image-across-the-read-edge") + suffix,
             byte(0x05) + text(".OVERLAY:0,img.pcx\nover the image\n.INCLUDE:2,img.pcx\n" + std::string(300, 'w') +
                               "\n" + std::string(5000, 'l') + "\nend\n") +
                 rs + rs + rs + edge_image);
    }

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

    // The FreeType reader: BDF fonts of the tests' own drawing, fixed and proportional,
    // ISO 8859 and ISO 10646, glyphs reaching past the ascent, left of the pen and past
    // their advance, a file without a last line end, and one cut inside a glyph; and the
    // same fonts compiled to PCF by bdftopcf, whole and cut short, without the box
    // drawing glyph (whose code would make PCF's table of codes 19 KB).
    BdfSpec bdf;
    bdf.underline_position = 1;
    bdf.underline_thickness = 2;
    bdf.glyphs = {{' ', 6, {}}, {'A', 6, {".###.", "#...#", "#####", "#...#"}}, {0xE9, 6, {"..#..", ".###.", "#####", "#....", ".###."}},
                  {0x2500, 6, {"######"}, 0, 2}, {'j', 6, {"..#", "..#", "##."}, -1, -2}, {-1, 6, {"#"}}};
    const std::string fixed = bdf_text(bdf);
    seed(root, "freetype", "fixed", text(fixed));
    seed(root, "freetype", "no-last-line-end", text(fixed.substr(0, fixed.size() - 1)));
    seed(root, "freetype", "cut-in-a-glyph", text(fixed.substr(0, fixed.find("ENDCHAR", fixed.find("STARTCHAR g233")))));
    auto latin_only = [](BdfSpec spec) {
        std::erase_if(spec.glyphs, [](const ArtGlyph& glyph) { return glyph.encoding > 255; });
        return bdf_text(spec);
    };
    const Bytes fixed_pcf = pcf_font(latin_only(bdf));
    seed(root, "freetype", "fixed-pcf", fixed_pcf);
    seed(root, "freetype", "cut-pcf", Bytes(fixed_pcf.begin(), fixed_pcf.begin() + static_cast<long>(fixed_pcf.size() * 3 / 4)));
    bdf.glyphs[1].advance = 9;
    bdf.glyphs[2].rows = {std::string(20, '#'), std::string(20, '.')};
    bdf.registry = "ISO8859";
    bdf.encoding = "2";
    bdf.resolution_y = 200;
    seed(root, "freetype", "proportional-latin2", text(bdf_text(bdf)));
    seed(root, "freetype", "proportional-latin2-pcf", pcf_font(latin_only(bdf)));

    // PSF: PSF1 of 256 glyphs with a table and of 512 without, PSF2 of 12-pixel glyphs with
    // a UTF-8 table holding a sequence.
    std::vector<std::vector<std::string>> art = {{"", "#......#", "########", "#......#", "#......#"}, {"", "", "############"}};
    seed(root, "psf", "psf1-table", psf1_font(8, 256, art, {{U'H'}, {U'\u2500', U'-'}}));
    seed(root, "psf", "psf1-512", psf1_font(6, 512, art, {}));
    Bytes psf2 = psf2_font(12, 10, 3, art, {{U'H', U'\u0397'}, {U'\u00FC'}, {U'\U0001F600'}});
    psf2.insert(psf2.end() - 1, {0xFE, 'u', 0xCC, 0x88});
    seed(root, "psf", "psf2-table-sequence", psf2);
    seed(root, "psf", "psf2-no-table", psf2_font(9, 18, 2, art, {}));

    // pdtelkfnt: what lies at the output first (0 nothing, 1 a font file, 2 another
    // file, 3 an empty file), then pelda.fnt: the three blocks exactly, one byte short,
    // and with bytes after them.
    Bytes pelda(49152);
    for (std::size_t i = 0; i < pelda.size(); ++i) pelda[i] = static_cast<uint8_t>(i * 7 + i / 256);
    seed(root, "pdtelkfnt", "three-blocks", byte(0) + pelda);
    seed(root, "pdtelkfnt", "over-a-font-file", byte(1) + pelda);
    seed(root, "pdtelkfnt", "over-another-file", byte(2) + pelda);
    seed(root, "pdtelkfnt", "over-an-empty-file", byte(3) + pelda);
    seed(root, "pdtelkfnt", "one-byte-short", byte(1) + Bytes(pelda.begin(), pelda.end() - 1));
    seed(root, "pdtelkfnt", "bytes-after", byte(0) + pelda + text("trailing bytes are not read"));
    seed(root, "switch", "configuration", byte(0x01) + text("# settings\r\nhr  fine\r\nfn:1,telk.fnt\r\n\r\n/sp\r\npl:60\x1a" "ignored\r\n"));

    // telkview: a fax file larger than one read of the fax reader.
    const std::string scratch = root + "/.long-fax";
    fs::create_directories(scratch);
    seed(root, "telkview", "larger-than-a-read", long_fax(scratch, 85));
    seed(root, "telkview", "larger-than-a-read-fuzz-build", long_fax(scratch, 5));
    fs::remove_all(scratch);
    return 0;
}
