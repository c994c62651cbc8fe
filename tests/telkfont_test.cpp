// telkfont run end to end: BDF, PCF and PSF fonts (small ones written here, and Debian's)
// made into font files whose every glyph telk2 then draws as the source drew it, checked
// on the fax decoded by g3topbm; outline fonts found by name and rendered at a size; its
// report, errors and output safety; and the converters finding the installed font file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/cp437.h"
#include "fax_decoder.h"
#include "fixtures.h"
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

}  // namespace

TEST(Telkfont, EveryGlyphOfFixtureFontsIsDrawnAsItsSourceDrewIt)
{
    struct Case {
        const char* what;
        BdfSpec spec;
        std::vector<std::string> options;
        bool fine;
        bool pcf = false;  // compiled to PCF first
    };
    const Case cases[] = {
        {"fixed, L", fixed_bdf_spec(), {}, false},
        {"proportional, H from its resolution", proportional_bdf_spec(), {}, true},
        {"fixed, forced H", fixed_bdf_spec(), {"--resolution", "H"}, true},
        {"proportional, forced L", proportional_bdf_spec(), {"--resolution=L"}, false},
        {"fixed PCF", fixed_bdf_spec(), {}, false, true},
        {"proportional PCF", proportional_bdf_spec(), {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = c.pcf ? "font.pcf" : "font.bdf";
        if (c.pcf) write_file(dir / file, pcf_font(bdf_text(c.spec)));
        else write_file(dir / file, bdf_text(c.spec));
        std::vector<std::string> args = c.options;
        for (const std::string& arg : {file, std::string("-o"), std::string("font.fnt")}) args.push_back(arg);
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

// Fonts of Debian's packages (xfonts-terminus, xfonts-100dpi), which
// scripts/install-deps.sh installs: telkfont reads the PCF font itself, the test reads
// what pcf2bdf makes of it.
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
        for (const char* arg : {c.pcf, "-o", "font.fnt"}) args.push_back(arg);
        const RunResult run = telkfont(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string(" from ") + c.pcf + " (PCF): "), std::string::npos) << run.out;
        const std::string bdf(reinterpret_cast<const char*>(read_file(dir / "font.bdf").data()), read_file(dir / "font.bdf").size());
        expect_glyphs_drawn(dir, "font.fnt", expected_from_bdf(bdf), c.fine);
    }
}

namespace {

struct InProcess {
    int status;
    std::string out, err;
};

// telk2 run in this process with `data_dir` as its installed data directory.
InProcess telk2_installed(const TempDir& dir, const std::string& data_dir, const std::vector<std::string>& args,
                          std::optional<std::string> pelda = std::nullopt)
{
    char* messages = nullptr;
    char* diagnostics = nullptr;
    std::size_t messages_size = 0, diagnostics_size = 0;
    telk::RunConfig config;
    config.messages = open_memstream(&messages, &messages_size);
    config.diagnostics = open_memstream(&diagnostics, &diagnostics_size);
    config.directory = dir.path();
    config.data_dir = data_dir;
    config.pelda = std::move(pelda);
    const int status = telk::run_converter(config, args);
    std::fclose(config.messages);
    std::fclose(config.diagnostics);
    InProcess result{status, std::string(messages, messages_size), std::string(diagnostics, diagnostics_size)};
    std::free(messages);
    std::free(diagnostics);
    return result;
}

}  // namespace

TEST(Telkfont, ReportsEveryFontWithTheCodesItLacks)
{
    TempDir dir;
    write_file(dir / "fixed.bdf", bdf_text(fixed_bdf_spec()));
    write_file(dir / "prop.bdf", bdf_text(proportional_bdf_spec()));
    const RunResult run = telkfont(dir.path(), {"fixed.bdf", "--name", "Second", "--range", "0x20-126", "prop.bdf", "-o", "two.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "font 0: \"Fixed 8\" from fixed.bdf (BDF): fixed, 6 x 8 pixels, 'L', codes 0x01-0xDB, 1752 bytes of glyphs\n"
              "  no glyph for 248 codes: 0x02-0x1F, 0x21-0x40, 0x42-0x66, 0x68-0x81, 0x83-0xC3, 0xC5-0xDA, 0xDC-0xFF\n"
              "font 1: \"Second\" from prop.bdf (BDF): proportional, 2 to 13 x 12 pixels, 'H', codes 0x20-0x6D, 960 bytes of glyphs\n"
              "  no glyph for 79 codes: 0x21-0x2D, 0x2F, 0x3A-0x56, 0x58-0x68, 0x6B-0x6C, 0x6E-0x7E\n"
              "  ink cut off at the cell's edge: 0x38-0x39, 0x6A\n"
              "two.fnt: 2 fonts, 2850 bytes\n");
    const Bytes file = read_file(dir / "two.fnt");
    ASSERT_EQ(file.size(), 2850u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("TELKFNT\x02", 8));
}

// Outline fonts of Debian's packages (fonts-liberation2, fonts-dejavu-core) named as
// fontconfig knows them, rendered at the size and resolution given before them; a name
// made from family and size that is too long is shortened with a notice.
TEST(Telkfont, RendersInstalledFontsByNameAtTheSizeGivenBeforeThem)
{
    TempDir dir;
    const RunResult serif = telkfont(dir.path(), {"--size", "11", "Liberation Serif", "-o", "serif.fnt"});
    ASSERT_EQ(serif.status, 0) << serif.err;
    const std::string serif_file = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    EXPECT_EQ(serif.out.find("font 0: \"L. Serif 11\" from " + serif_file + " (TrueType): proportional, "), 0u) << serif.out;
    EXPECT_NE(serif.out.find(", 'L', codes 0x01-0xFF, "), std::string::npos) << serif.out;
    EXPECT_EQ(serif.out.find("no glyph"), std::string::npos) << serif.out;
    EXPECT_EQ(serif.err, "telkfont: " + serif_file + ": the name \"Liberation Serif 11\" is longer than the 15 characters of "
                         "a font's name: shortened to \"L. Serif 11\" (--name gives another)\n");
    write_file(dir / "letter.txt", "Dear Sir,\nthe invoice is enclosed.\n");
    const RunResult converted = telk2(dir.path(), {"/FN:0,serif.fnt", "letter.txt", "letter.fax"});
    EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_EQ(converted.err, "");

    // --size and --resolution apply to the fonts after them; a size in the name wins.
    const RunResult three = telkfont(dir.path(), {"--size=10", "DejaVu Serif", "--resolution", "H", "--size", "12.5",
                                                  "--range", "32-126", "DejaVu Sans:bold", "DejaVu Sans Mono-8", "-o", "three.fnt"});
    ASSERT_EQ(three.status, 0) << three.err;
    std::istringstream lines(three.out);
    std::string line;
    std::vector<std::string> reports;
    while (std::getline(lines, line))
        if (line.starts_with("font ")) reports.push_back(line);
    ASSERT_EQ(reports.size(), 3u) << three.out;
    EXPECT_EQ(reports[0].find("font 0: \"DejaVu Serif 10\" from "), 0u) << reports[0];
    EXPECT_NE(reports[0].find("DejaVuSerif.ttf (TrueType): proportional, "), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(", 'L', codes 0x01-0xFF, "), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1].find("font 1: \"D. Sans 12.5B\" from "), 0u) << reports[1];
    EXPECT_NE(reports[1].find("DejaVuSans-Bold.ttf (TrueType): proportional, "), std::string::npos) << reports[1];
    EXPECT_NE(reports[1].find(", 'H', codes 0x20-0x7E, "), std::string::npos) << reports[1];
    EXPECT_EQ(reports[2].find("font 2: \"D. Sans Mono 8\" from "), 0u) << reports[2];
    EXPECT_NE(reports[2].find("DejaVuSansMono.ttf (TrueType): fixed, "), std::string::npos) << reports[2];
    // A glyph the font lacks is reported as any other font's: DejaVu Serif has no peseta.
    EXPECT_LT(three.out.find("\n  no glyph for 1 codes: 0x9E\n"), three.out.find("font 1: ")) << three.out;
    EXPECT_NE(three.err.find("the name \"DejaVu Sans Bold 12.5\" is longer than the 15 characters of a font's name: "
                             "shortened to \"D. Sans 12.5B\""), std::string::npos) << three.err;
}

TEST(Telkfont, AFontFileWrittenToStandardOutputHoldsTheFontAlone)
{
    TempDir dir;
    write_file(dir / "fixed.bdf", bdf_text(fixed_bdf_spec()));
    const RunResult to_file = telkfont(dir.path(), {"fixed.bdf", "-o", "fixed.fnt"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const Bytes font = read_file(dir / "fixed.fnt");
    // Standard output is a pipe here; the report goes to standard error instead. The test's
    // own link names it, as /dev/stdout does: a fault replacing the output harms only it.
    const std::string to_stdout = stdout_link(dir);
    for (const std::vector<std::string>& output : {std::vector<std::string>{"-o", "stdout"},
                                                   std::vector<std::string>{"--output=stdout"}}) {
        SCOPED_TRACE(output[0]);
        std::vector<std::string> args = {"fixed.bdf"};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult run = telkfont(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string(font.begin(), font.end()));
        EXPECT_EQ(run.err, to_file.out.substr(0, to_file.out.find("fixed.fnt:")) + "stdout: 1 font, " +
                               std::to_string(font.size()) + " bytes\n");
        EXPECT_TRUE(is_stdout_link(to_stdout)) << "the link stays";
    }
}

TEST(Telkfont, HelpVersionAndWrongCommandLines)
{
    TempDir dir;
    write_file(dir / "f.bdf", bdf_text(fixed_bdf_spec()));
    const std::string usage = "Usage: telkfont [OPTION...] FONT... -o FILE\n       telkfont --help | --version\n";
    const RunResult help = telkfont(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    EXPECT_NE(help.out.find("--range FIRST-LAST"), std::string::npos);
    EXPECT_NE(help.out.find("--size POINTS"), std::string::npos);
    EXPECT_NE(help.out.find("telkfont --size 11 \"Liberation Serif\" -o serif.fnt"), std::string::npos);
    const RunResult version = telkfont(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "telkfont " TELK_VERSION "\n");

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "no font named"},
        {{"f.bdf"}, "no output file named (-o FILE)"},
        {{"-o", "x.fnt"}, "no font named"},
        {{"f.bdf", "-o"}, "-o needs a value"},
        {{"f.bdf", "--sizes", "3", "-o", "x.fnt"}, "unknown option --sizes"},
        {{"--size", "3", "f.bdf", "-o", "x.fnt"}, "--size takes the points of outline fonts, 4 to 72 (such as 11 or 10.5), not \"3\""},
        {{"--size=72.5", "f.bdf", "-o", "x.fnt"}, "--size takes the points of outline fonts, 4 to 72 (such as 11 or 10.5), not \"72.5\""},
        {{"--size", "1e1", "f.bdf", "-o", "x.fnt"}, "not \"1e1\""},
        {{"--size", "-11", "f.bdf", "-o", "x.fnt"}, "not \"-11\""},
        {{"--size", "ten", "f.bdf", "-o", "x.fnt"}, "not \"ten\""},
        {{"f.bdf", "-o", "x.fnt", "--size"}, "--size needs a value"},
        {{"--resolution", "M", "f.bdf", "-o", "x.fnt"}, "--resolution takes L (normal) or H (fine), not \"M\""},
        {{"--range", "32", "f.bdf", "-o", "x.fnt"}, "--range takes FIRST-LAST, codes from 0 to 255 (such as 32-126), not \"32\""},
        {{"--range=200-100", "f.bdf", "-o", "x.fnt"}, "--range takes FIRST-LAST, codes from 0 to 255 (such as 32-126), not \"200-100\""},
        {{"--range=0-256", "f.bdf", "-o", "x.fnt"}, "not \"0-256\""},
        {{"--name=", "f.bdf", "-o", "x.fnt"}, "--name takes 1 to 15 characters, not \"\""},
        {{"--name", "sixteen letters!", "f.bdf", "-o", "x.fnt"}, "--name takes 1 to 15 characters"},
    };
    for (const Case& c : cases) {
        const RunResult run = telkfont(dir.path(), c.args);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_EQ(run.err.find("telkfont: "), 0u) << run.err;
        EXPECT_LT(run.err.find(c.error), run.err.find('\n')) << run.err;
        EXPECT_NE(run.err.find(usage), std::string::npos) << c.error;
        EXPECT_FALSE(file_exists_at(dir / "x.fnt"));
    }
    // After "--", a name beginning with "-" is a font.
    write_file(dir / "-f.bdf", bdf_text(fixed_bdf_spec()));
    EXPECT_EQ(telkfont(dir.path(), {"-o", "x.fnt", "--", "-f.bdf"}).status, 0);
}

// Fonts not found, malformed, unfitting or without the size they need: a clear message on
// standard error, status 2, and nothing written: an existing font file stays as it was.
TEST(Telkfont, MalformedFontsAreRefusedAndNothingIsWritten)
{
    const std::string good = bdf_text(fixed_bdf_spec());
    const Bytes pcf = pcf_font(good);
    const Bytes ttf = read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
    const Bytes psf = psf2_font(8, 8, 2, {}, {{U'a'}, {U'b'}});
    BdfSpec big;
    for (int c = 32; c < 256; ++c) big.glyphs.push_back({static_cast<long>(telk::cp437_to_unicode[static_cast<std::size_t>(c)]), 100,
                                                         {std::string(100, '#')}, 0, 0});
    big.ascent = 13;
    big.descent = 0;
    struct Case {
        std::string name;
        std::optional<Bytes> content;  // none: not written, the name is looked for as it is
        std::string error;
    };
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    std::string long_line = good;
    long_line.insert(long_line.find("BITMAP\n", long_line.find("STARTCHAR g65")) + 7, std::string(1 << 20, '7') + "x");
    std::string no_encoding = good;
    no_encoding.erase(no_encoding.find("ENCODING 65\n"), 12);
    const std::string serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    const Case cases[] = {
        {"missing.bdf", std::nullopt,
         "telkfont: \"missing.bdf\": no such font file, and no installed font of that family (fontconfig's nearest: "},
        {"Liberaton Serif", std::nullopt,
         "telkfont: \"Liberaton Serif\": no such font file, and no installed font of that family (fontconfig's nearest: "},
        {serif, std::nullopt,
         "telkfont: " + serif + ": a TrueType font is drawn from outlines at any size: give its size with --size POINTS before it\n"},
        {"Liberation Serif", std::nullopt, "telkfont: " + serif + ": a TrueType font is drawn from outlines at any size"},
        {"/usr/share/fonts/opentype/terminus/terminus-normal.otb", std::nullopt,
         "terminus-normal.otb: it holds bitmaps of 9 sizes (12, 14, 16, 18, 20, 22, 24, 28, 32); choose one with --size\n"},
        {"cut.bdf", text(good.substr(0, good.size() / 2)), "telkfont: cut.bdf: a damaged BDF font, or one cut short (FreeType: "},
        {"encoding.bdf", text(no_encoding), "telkfont: encoding.bdf: a damaged BDF font, or one cut short (FreeType: "},
        {"long.bdf", text(long_line), "telkfont: long.bdf: a damaged BDF font, or one cut short (FreeType: "},
        {"cut.pcf", Bytes(pcf.begin(), pcf.begin() + static_cast<long>(pcf.size() / 2)), "telkfont: cut.pcf: a damaged PCF font, or one cut short"},
        {"cut.ttf", Bytes(ttf.begin(), ttf.begin() + 4000), "telkfont: cut.ttf: a damaged TrueType font, or one cut short"},
        {"cut.psf", Bytes(psf.begin(), psf.begin() + 40), "telkfont: cut.psf: PSF2: 2 glyphs of 8 bytes take 16 bytes, the file holds 8 after its header\n"},
        {"words.txt", text("Dear Sir,\nwe have received your letter.\n"),
         "telkfont: words.txt: neither a font that FreeType reads (BDF, PCF, TrueType, OpenType, Type 1, ...) nor a PSF font\n"},
        {"damaged.gz", Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF}, "telkfont: damaged.gz: the gzip data is damaged"},
        {"big.bdf", text(bdf_text(big)),
         "telkfont: big.bdf: its glyphs for codes 0x20-0xFF take 37856 bytes; the converters load at most 24600 (--range 32-126 takes 16055)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content) write_file(dir / c.name, *c.content);
        write_file(dir / "good.bdf", good);
        ASSERT_EQ(telkfont(dir.path(), {"good.bdf", "-o", "out.fnt"}).status, 0);
        const Bytes before = read_file(dir / "out.fnt");
        const RunResult run = telkfont(dir.path(), {"good.bdf", c.name, "-o", "out.fnt"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("telkfont: out.fnt not written\n"), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir / "out.fnt"), before);
    }
    // The large font fits with the range the message offers, and telk2 loads it.
    TempDir dir;
    write_file(dir / "big.bdf", bdf_text(big));
    const RunResult run = telkfont(dir.path(), {"--range", "32-126", "big.bdf", "-o", "big.fnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    write_file(dir / "a.txt", "ABC\n");
    EXPECT_EQ(telk2(dir.path(), {"/FN:0,big.fnt", "a.txt", "a.fax"}).status, 0);
}

TEST(Telkfont, OutputIsReplacedOnlyWhenItIsAFontFileAndNeverAnInput)
{
    TempDir dir;
    write_file(dir / "f.bdf", bdf_text(fixed_bdf_spec()));
    ASSERT_EQ(telkfont(dir.path(), {"f.bdf", "-o", "made.fnt"}).status, 0);
    const Bytes made = read_file(dir / "made.fnt");
    write_file(dir / "letter.txt", "Dear Sir,\n");
    mkdir((dir / "folder").c_str(), 0755);
    ASSERT_EQ(symlink("f.bdf", (dir / "link.bdf").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"f.bdf", "-o", "letter.txt"}, "telkfont: letter.txt exists and is not a font file (it does not begin with \"TELKFNT\"); left as it was\n"},
        {{"f.bdf", "-o", "f.bdf"}, "telkfont: f.bdf is the input f.bdf; refused, nothing written\n"},
        {{"f.bdf", "-o", "link.bdf"}, "telkfont: link.bdf is the input f.bdf; refused, nothing written\n"},
        {{"f.bdf", "-o", "folder"}, "telkfont: folder is a directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = telkfont(dir.path(), c.args);
        EXPECT_EQ(run.status, 3) << c.error;
        EXPECT_EQ(run.err, c.error);
    }
    EXPECT_EQ(read_file(dir / "letter.txt"), Bytes({'D', 'e', 'a', 'r', ' ', 'S', 'i', 'r', ',', '\n'}));
    EXPECT_NE(read_file(dir / "f.bdf").size(), 0u);

    // An old font file and an empty file are replaced; a link to a font file stays a link.
    write_file(dir / "old.fnt", std::string("TELKFNT\x01", 8) + std::string(100, 'x'));
    write_file(dir / "empty.fnt", "");
    ASSERT_EQ(symlink("old.fnt", (dir / "link.fnt").c_str()), 0);
    for (const char* name : {"empty.fnt", "link.fnt"}) {
        const RunResult run = telkfont(dir.path(), {"f.bdf", "-o", name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir / name), made) << name;
    }
    struct stat info;
    ASSERT_EQ(lstat((dir / "link.fnt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir / "old.fnt"), made);
    // Nothing is left beside the outputs.
    const RunResult listing = run_program("/bin/ls", {"-A"}, dir.path());
    EXPECT_EQ(listing.out, "empty.fnt\nf.bdf\nfolder\nletter.txt\nlink.bdf\nlink.fnt\nmade.fnt\nold.fnt\n");
}

// The font file installed with the programs is the third place a font file is looked
// for: only when the name itself and the PELDA directory fail, and with the messages of
// today when it is not there either.
TEST(InstalledFontFile, IsLookedForOnlyWhenTheNameAndPeldaFail)
{
    TempDir dir;
    mkdir((dir / "share").c_str(), 0755);
    mkdir((dir / "pelda").c_str(), 0755);
    mkdir((dir / "work").c_str(), 0755);
    // Three font files that draw "A" differently: each run shows which one it loaded.
    auto font = [](int column) {
        return font_file({fixed_font(8, 8, 'A', 'A', [column](int, int x, int) { return x == column; })});
    };
    write_file(dir / "share/TELK.FNT", font(1));
    write_file(dir / "work/a.txt", "A\n");
    const std::string share = dir / "share";

    const InProcess plain = telk2_installed(dir, "", {"work/a.txt", "work/plain.fax"});
    ASSERT_EQ(plain.status, 0);
    const InProcess installed = telk2_installed(dir, share, {"/F0", "work/a.txt", "work/installed.fax"});
    EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(installed.err, "");
    const DecodedFax fax = decode_fax_file(dir / "work/installed.fax");
    EXPECT_EQ(fax.pages.at(0).row(8, 64, 72), ".#......") << "the installed font draws the A";

    // A font file by the name itself or in PELDA comes first.
    write_file(dir / "pelda/TELK.FNT", font(3));
    const InProcess from_pelda = telk2_installed(dir, share, {"/F0", "work/a.txt", "work/pelda.fax"}, dir / "pelda");
    EXPECT_EQ(from_pelda.status, 0);
    EXPECT_EQ(decode_fax_file(dir / "work/pelda.fax").pages.at(0).row(8, 64, 72), "...#....");
    write_file(dir / "TELK.FNT", font(5));
    const InProcess from_name = telk2_installed(dir, share, {"/F0", "work/a.txt", "work/name.fax"}, dir / "pelda");
    EXPECT_EQ(from_name.status, 0);
    EXPECT_EQ(decode_fax_file(dir / "work/name.fax").pages.at(0).row(8, 64, 72), ".....#..");

    // Nowhere: the message names the PELDA path as before, and the status is 3.
    const InProcess nowhere = telk2_installed(dir, dir / "work", {"/FN:0,other.fnt", "work/a.txt", "work/none.fax"});
    EXPECT_EQ(nowhere.status, 3);
    EXPECT_NE(nowhere.out.find("Font file [.\\other.fnt] not found !\n"), std::string::npos) << nowhere.out;
    EXPECT_EQ(read_file(dir / "work/none.fax"), read_file(dir / "work/plain.fax"));
    // A name with a path of its own is not looked for in the data directory.
    const InProcess absolute = telk2_installed(dir, share, {"/FN:0," + (dir / "work/TELK.FNT"), "work/a.txt", "work/abs.fax"});
    EXPECT_EQ(absolute.status, 3);
    EXPECT_EQ(read_file(dir / "work/abs.fax"), read_file(dir / "work/plain.fax"));
}
