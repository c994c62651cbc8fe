// telkfont run end to end: BDF and PSF fonts (small ones written here, and Debian's) made
// into font files whose every glyph telk2 then draws as the source drew it, checked on
// the fax decoded by g3topbm; its report, errors and output safety; and the converters
// finding the installed font file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/cp437.h"
#include "fax_decoder.h"
#include "font_sources.h"
#include "run/run.h"
#include "support.h"

namespace {

RunResult telkfont(const std::string& dir, const std::vector<std::string>& args)
{
    return run_program(telkfont_path(), args, dir);
}

// A glyph as the source font draws it: its advance and its ink box.
struct Glyph {
    int advance = 0;
    int x_offset = 0, y_offset = 0;
    std::vector<std::string> rows;  // '#' ink, top first
};

// A source font by code page 437 code, with its ascent and descent.
struct Expected {
    int ascent = 0, descent = 0;
    std::map<int, Glyph> glyphs;
};

// Codes a text line cannot carry as themselves.
bool drawable(int code)
{
    return code != 0 && code != 9 && code != 10 && code != 12 && code != 13 && code != 26 && code != 27;
}

// The code page 437 code of a Unicode character, where it has one of its own (1-255).
int code_of(long unicode)
{
    for (int code = 1; code < 256; ++code)
        if (static_cast<long>(telk::cp437_to_unicode[static_cast<std::size_t>(code)]) == unicode) return code;
    return -1;
}

Expected expected_from_spec(const BdfSpec& spec)
{
    Expected font{spec.ascent, spec.descent, {}};
    for (const ArtGlyph& g : spec.glyphs)
        if (const int code = code_of(g.encoding); code > 0) font.glyphs[code] = {g.advance, g.x_offset, g.y_offset, g.rows};
    return font;
}

// An independent reading of a BDF file of ISO 10646 encoding: just what places the ink.
Expected expected_from_bdf(const std::string& text)
{
    Expected font;
    std::istringstream in(text);
    std::string line;
    long encoding = -1;
    Glyph glyph;
    int width = 0, height = 0, default_advance = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONT_ASCENT") words >> font.ascent;
        else if (key == "FONT_DESCENT") words >> font.descent;
        else if (key == "STARTCHAR") glyph = Glyph{default_advance, 0, 0, {}};
        else if (key == "ENCODING") words >> encoding;
        else if (key == "DWIDTH") words >> glyph.advance;
        else if (key == "BBX") words >> width >> height >> glyph.x_offset >> glyph.y_offset;
        else if (key == "BITMAP") {
            for (int y = 0; y < height && std::getline(in, line); ++y) {
                std::string row;
                for (int x = 0; x < width; ++x) {
                    const int nibble = std::stoi(line.substr(static_cast<std::size_t>(x / 4), 1), nullptr, 16);
                    row += (nibble >> (3 - x % 4)) & 1 ? '#' : '.';
                }
                glyph.rows.push_back(row);
            }
            if (const int code = code_of(encoding); code > 0 && !font.glyphs.count(code)) font.glyphs[code] = glyph;
        }
    }
    return font;
}

// Draws every drawable code of `font` with telk2 from font 0 of `font_file` (in `dir`),
// lines of at most 1600 pixels, and compares the decoded page with the glyphs placed at
// the sums of their advances on the common baseline. `fine` draws at fine resolution
// (for an 'H' font), so that glyph rows and scan lines correspond one to one either way.
void expect_glyphs_drawn(const TempDir& dir, const std::string& font_file, const Expected& font, bool fine)
{
    // The cell: the ascent and descent, grown to hold every glyph.
    int top = font.ascent, bottom = font.descent;
    for (const auto& [code, g] : font.glyphs)
        if (!g.rows.empty()) {
            top = std::max(top, g.y_offset + static_cast<int>(g.rows.size()));
            bottom = std::max(bottom, -g.y_offset);
        }
    const int height = top + bottom;

    std::vector<std::vector<int>> lines(1);
    int used = 0;
    for (const auto& [code, g] : font.glyphs) {
        if (!drawable(code)) continue;
        if (used + g.advance > 1600 || lines.back().size() == 150) {
            lines.emplace_back();
            used = 0;
        }
        lines.back().push_back(code);
        used += g.advance;
    }
    std::string text;
    for (auto& line : lines) {
        // Control characters at a line's end would be trimmed: one that is not goes last.
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] > 32) {
                std::swap(line[i], line.back());
                break;
            }
        for (int code : line) text += static_cast<char>(code);
        text += '\n';
    }
    write_file(dir / "all.txt", text);
    std::vector<std::string> args = {"/NC", "/SP", "/FN:0," + font_file, "all.txt", "all.fax"};
    if (fine) args.insert(args.begin(), "/HR");
    const RunResult run = telk2(dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const DecodedFax fax = decode_fax_file(dir / "all.fax");
    ASSERT_EQ(fax.pages.size(), 1u);
    const FaxPage& page = fax.pages[0];
    const int first_line = 8;
    ASSERT_EQ(page.height, first_line + height * static_cast<int>(lines.size()));

    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::vector<std::string> expected(static_cast<std::size_t>(height), std::string(1728, '.'));
        int pen = 64;
        for (int code : lines[n]) {
            const Glyph& g = font.glyphs.at(code);
            const int first_row = top - (g.y_offset + static_cast<int>(g.rows.size()));
            for (std::size_t y = 0; y < g.rows.size(); ++y)
                for (std::size_t x = 0; x < g.rows[y].size(); ++x) {
                    const int column = g.x_offset + static_cast<int>(x);
                    if (g.rows[y][x] == '#' && column >= 0 && column < g.advance)
                        expected[static_cast<std::size_t>(first_row) + y][static_cast<std::size_t>(pen + column)] = '#';
                }
            pen += g.advance;
        }
        for (int y = 0; y < height; ++y) {
            const std::string got = page.row(first_line + static_cast<int>(n) * height + y, 0, 1728);
            if (got != expected[static_cast<std::size_t>(y)]) {
                ADD_FAILURE() << "text line " << n << ", glyph row " << y << "\n  got      " << got.substr(0, 400)
                              << "\n  expected " << expected[static_cast<std::size_t>(y)].substr(0, 400);
                return;
            }
        }
    }
}

BdfSpec fixed_spec()
{
    BdfSpec spec;
    spec.family = "Fixed";
    spec.ascent = 5;
    spec.descent = 2;
    spec.glyphs = {
        {' ', 6, {}},
        {'A', 6, {".###.", "#...#", "#####", "#...#", "#...#"}, 0, 0},
        {'g', 6, {".####", "#...#", ".####", "....#", "####."}, 0, -2},
        {0xE9, 6, {"...#.", "..#..", ".###.", "#.#.#", "##...", ".###."}, 0, 0},   // above the ascent
        {0x2500, 6, {"######"}, 0, 2},                                            // box drawing, 0xC4
        {0x263A, 6, {"#....#", ".####."}, 0, 1},                                  // the smiley, code 1
        {0x2588, 6, {"######", "######", "######", "######", "######", "######", "######", "######"}, 0, -2},
    };
    return spec;
}

BdfSpec proportional_spec()
{
    BdfSpec spec;
    spec.family = "Prop";
    spec.resolution_y = 200;
    spec.ascent = 7;
    spec.descent = 3;
    spec.glyphs = {
        {' ', 4, {}},
        {'i', 3, {".#.", "...", "##.", ".#.", ".#.", "###"}, 0, 0},
        {'j', 4, {"..#", "...", ".##", "..#", "..#", "..#", "#.#", ".#."}, -1, -2},  // ink left of the pen: cut
        {'W', 13, {"#....#....#", "#....#....#", ".#..#.#..#.", ".#.#...#.#.", "..#.....#.."}, 1, 0},
        {'.', 2, {"#"}, 0, 0},
        {'m', 9, {"###.###.", "#..#...#", "#..#...#"}, 0, 0},
        {0xDF, 7, {".###.", "#...#", "####.", "#...#", "####.", "#...."}, 0, -1},
    };
    // Digits of growing width (up to past their advance) standing ever higher.
    for (int d = 0; d <= 9; ++d)
        spec.glyphs.push_back({'0' + d, 8, {std::string(static_cast<std::size_t>(d + 1), '#'), std::string("#.#.#.#.#.").substr(0, static_cast<std::size_t>(d + 1))}, 0, d - 2});
    return spec;
}

}  // namespace

TEST(Telkfont, EveryGlyphOfFixtureFontsIsDrawnAsItsSourceDrewIt)
{
    struct Case {
        const char* what;
        BdfSpec spec;
        std::vector<std::string> options;
        bool fine;
    };
    const Case cases[] = {
        {"fixed, L", fixed_spec(), {}, false},
        {"proportional, H from its resolution", proportional_spec(), {}, true},
        {"fixed, forced H", fixed_spec(), {"--resolution", "H"}, true},
        {"proportional, forced L", proportional_spec(), {"--resolution=L"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "font.bdf", bdf_text(c.spec));
        std::vector<std::string> args = c.options;
        for (const char* arg : {"font.bdf", "-o", "font.fnt"}) args.push_back(arg);
        const RunResult run = telkfont(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expect_glyphs_drawn(dir, "font.fnt", expected_from_spec(c.spec), c.fine);
    }
}

TEST(Telkfont, ConsoleFontsWithAndWithoutTableCompressedOrNot)
{
    // A PSF2 font of 10 x 12 with a Unicode table that puts its glyphs at 'A', 0xC4 (U+2500)
    // and 0x81 (u with diaeresis, as the composed character).
    std::vector<std::vector<std::string>> art = {
        {"", "..######", ".#......#", "#........#", "##########", "#........#", "#........#"},
        {"", "", "", "", "", "##########"},
        {"", ".#....#", "", "#......#", "#......#", "#......#", ".######.#"},
        {"", "#"},
    };
    const Bytes psf2 = psf2_font(10, 12, 4, art, {{U'A'}, {U'\u2500'}, {U'\u00FC'}, {U'\u0416'}});
    Expected from_table{9, 3, {}};
    const int codes[] = {'A', 0xC4, 0x81};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> rows(12, std::string(10, '.'));
        for (std::size_t y = 0; y < art[static_cast<std::size_t>(i)].size(); ++y)
            for (std::size_t x = 0; x < art[static_cast<std::size_t>(i)][y].size(); ++x) rows[y][x] = art[static_cast<std::size_t>(i)][y][x];
        from_table.glyphs[codes[i]] = {10, 0, -3, rows};
    }
    // A PSF1 font without table: glyph n at code n.
    std::vector<std::vector<std::string>> art1(256);
    Expected by_position{6, 2, {}};
    for (int n = 1; n < 256; ++n) {
        std::vector<std::string> rows(8, "........");
        rows[static_cast<std::size_t>(n % 8)] = "########";
        rows[static_cast<std::size_t>(n / 32)][static_cast<std::size_t>(n % 8)] = '.';
        if (n == 'H') rows = {"........", "#.....#.", "#.....#.", "#######.", "#.....#.", "#.....#.", "........", "........"};
        art1[static_cast<std::size_t>(n)] = rows;
        by_position.glyphs[n] = {8, 0, -2, rows};
    }
    const Bytes psf1 = psf1_font(8, 256, art1, {});

    struct Case {
        const char* what;
        Bytes file;
        bool gzip;
        const Expected& expected;
    };
    const Case cases[] = {
        {"PSF2 with its table", psf2, false, from_table},
        {"PSF2, gzip", psf2, true, from_table},
        {"PSF1 without table, gzip", psf1, true, by_position},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "console.psf", c.file);
        std::string name = "console.psf";
        if (c.gzip) {
            ASSERT_EQ(std::system(("gzip -n " + (dir / "console.psf")).c_str()), 0);
            name += ".gz";
        }
        const RunResult run = telkfont(dir.path(), {name, "-o", "console.fnt"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("font 0: \"console\" from " + name + " (PSF): fixed"), std::string::npos) << run.out;
        expect_glyphs_drawn(dir, "console.fnt", c.expected, false);
    }
}

// Fonts of Debian's packages (xfonts-terminus, xfonts-100dpi; PCF turned into BDF by
// pcf2bdf), which scripts/install-deps.sh installs.
TEST(Telkfont, EveryGlyphOfDebianFontsIsDrawnAsItsSourceDrewIt)
{
    struct Case {
        const char* pcf;
        std::vector<std::string> options;
        bool fine;
    };
    const Case cases[] = {
        {"/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz", {}, false},
        {"/usr/share/fonts/X11/100dpi/helvR12.pcf.gz", {"--resolution", "H"}, true},
        {"/usr/share/fonts/X11/100dpi/timBI18.pcf.gz", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcf);
        ASSERT_TRUE(file_exists_at(c.pcf)) << "install the fonts with scripts/install-deps.sh";
        TempDir dir;
        ASSERT_EQ(std::system(("pcf2bdf -o " + (dir / "font.bdf") + " " + c.pcf).c_str()), 0) << "pcf2bdf is needed";
        std::vector<std::string> args = c.options;
        for (const char* arg : {"font.bdf", "-o", "font.fnt"}) args.push_back(arg);
        const RunResult run = telkfont(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bdf(reinterpret_cast<const char*>(read_file(dir / "font.bdf").data()), read_file(dir / "font.bdf").size());
        expect_glyphs_drawn(dir, "font.fnt", expected_from_bdf(bdf), c.fine);
    }
}
