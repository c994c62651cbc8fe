// Switches on the command line and in the configuration file, and the directory named by
// "PELDA", run end to end: their order, what they print and what they do to the fax file.

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

using Env = std::vector<std::pair<std::string, const char*>>;

// Offset of the flags in the file header. The tests below expect 1 for fine resolution, 2 for MR
// coding and 3 for both.
constexpr std::size_t flags_byte = 14;

// A font of 8 x 8 cells in which only "A" has ink, a solid block.
Bytes block_font()
{
    return font_file({fixed_font(8, 8, 32, 126, [](int c, int, int) { return c == 'A'; })});
}

// A corner of -1 means that no black pixel was found, and width and height are then 0 instead of
// 1.
struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // black pixels from (x0, y0) to (x1, y1), inclusive
    int width() const { return x0 < 0 ? 0 : x1 - x0 + 1; }
    int height() const { return y0 < 0 ? 0 : y1 - y0 + 1; }
};

Box black_box(const FaxPage& page)
{
    Box box;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (!page.is_black(x, y)) continue;
            if (box.x0 < 0 || x < box.x0) box.x0 = x;
            // Rows are visited from the top, so the first black pixel fixes y0 and the latest one
            // gives y1. The x limits have to be compared, because a lower row may reach further to
            // either side.
            if (box.y0 < 0) box.y0 = y;
            if (x > box.x1) box.x1 = x;
            box.y1 = y;
        }
    return box;
}

struct EolScan {
    int eols = 0;
    std::vector<bool> after;  // the bit after each EOL that has one: in MR mode its tag bit
};

// Counts a 1 after 11 or more zeros as an EOL. Fill bits only lengthen the zeros, and T.4 run
// codes can't produce so many in a row, so nothing else is counted. An EOL that ends the stream
// has no bit after it, which leaves `after` one shorter than `eols`.
EolScan scan_eols(const Bytes& file)
{
    const Bits bits = stream_bits(file);
    EolScan scan;
    int zeros = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (!bits[i]) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) {
            ++scan.eols;
            if (i + 1 < bits.size()) scan.after.push_back(bits[i + 1]);
        }
        zeros = 0;
    }
    return scan;
}

// The order of the arguments matters to these tests: `a` comes first on the command line, then
// `b`.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) text += arg + " ";
    return text;
}

TEST(SettingsEndToEnd, PageLengthAndShortPagesFollowTheReadingOrder)
{
    struct Case {
        std::vector<std::string> switches;
        int height;
    };
    // /PL:n gives 16 * n + 8 scan lines, so 60 makes 968 and 66 makes 1064; /PI:n gives 98 * n, so
    // 12 makes 1176. A length given after /SP cancels short pages, whereas /SP given last leaves 8
    // lines. Between /PI and /PL the later one counts: 2 * 16 + 8 = 40. /HR doubles the lines to
    // 1936.
    const Case cases[] = {
        {{"/SP", "/PL:60"}, 968},
        {{"/PL:60", "/SP"}, 8},
        {{"/SP", "/PI:12"}, 1176},
        {{"/pl:66"}, 1064},
        {{"/PL:60", "/HR"}, 1936},
        {{"/PI:3", "/PL:2"}, 40},
    };
    TempDir dir;
    // An empty input still makes a page, and its height then depends on the switches alone.
    write_file(dir / "empty.txt", std::string(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.switches));
        const RunResult run = telk2(dir.path(), concat(c.switches, {"empty.txt", "out.fax"}));
        ASSERT_EQ(run.status, 0) << run.out;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        EXPECT_EQ(fax.pages[0].height, c.height);
    }
}

TEST(SettingsEndToEnd, ScaleSwitchesTakeEffectInOrder)
{
    struct Case {
        std::vector<std::string> switches;
        int width;
        int height;
    };
    // /SC sets both directions and /SX or /SY one, each replacing the earlier value instead of
    // multiplying it. The block is 8 x 8, so /SC:2 and then /SX:3 give 24 x 16, while the other
    // order gives 16 x 16.
    const Case cases[] = {
        {{}, 8, 8},
        {{"/SC:2", "/SX:3"}, 24, 16},
        {{"/SX:3", "/SC:2"}, 16, 16},
        {{"/SY:3"}, 8, 24},
        {{"/sx:2", "/SY:2", "/SX:4"}, 32, 16},
    };
    TempDir dir;
    write_file(dir / "x.fnt", block_font());
    write_file(dir / "a.txt", std::string("A\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.switches));
        const RunResult run = telk2(dir.path(), concat(concat({"/FN:0,x.fnt", "/SP"}, c.switches), {"a.txt", "out.fax"}));
        ASSERT_EQ(run.status, 0) << run.out;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        const Box box = black_box(fax.pages[0]);
        EXPECT_EQ(box.x0, 64) << "the text starts after the border";
        EXPECT_EQ(box.width(), c.width);
        EXPECT_EQ(box.height(), c.height);
    }
}

TEST(SettingsEndToEnd, SwitchesBeforeAndAfterNamesGiveTheSameFile)
{
    TempDir dir;
    write_file(dir / "x.fnt", block_font());
    write_file(dir / "a.txt", std::string("AA A\nA\n"));
    // Switches may stand among the names, but their order relative to each other stays the same in
    // all three rows, since /SC after /SX would give another width. The names keep their order as
    // well, with the output last.
    const std::vector<std::vector<std::string>> orders = {
        {"/FN:0,x.fnt", "/SC:2", "/SX:3", "/HR", "/LM:2", "/PL:30", "/SP", "a.txt", "a.txt", "out.fax"},
        {"a.txt", "a.txt", "out.fax", "/FN:0,x.fnt", "/SC:2", "/SX:3", "/HR", "/LM:2", "/PL:30", "/SP"},
        {"/FN:0,x.fnt", "a.txt", "/SC:2", "/SX:3", "a.txt", "/HR", "/LM:2", "out.fax", "/PL:30", "/SP"},
    };
    Bytes first;
    for (const auto& args : orders) {
        SCOPED_TRACE(joined(args));
        const RunResult run = telk2(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.out;
        const Bytes file = read_file(dir / "out.fax");
        // The first run sets the model and the later ones must equal it byte for byte, so a header
        // that depended on the argument order would fail too.
        if (first.empty()) first = file;
        else EXPECT_EQ(file, first);
    }
    // The switches did take effect: fine resolution, short pages, scaled text at the margin.
    const DecodedFax fax = decode_fax(first);
    EXPECT_EQ(fax.header[flags_byte], 1);
    // a.txt is named twice and each input starts a page of its own.
    ASSERT_EQ(fax.pages.size(), 2u);
    const Box box = black_box(fax.pages[0]);
    // The border takes 64 pixels and /LM:2 adds 2 * 16.
    EXPECT_EQ(box.x0, 64 + 32);
    // "AA A" spans four cells of 8 pixels, tripled by /SX:3. The blank has no ink but lies inside
    // the box, and the second text line is narrower.
    EXPECT_EQ(box.width(), 4 * 8 * 3);
}

TEST(SettingsEndToEnd, QuietSilencesProgressButNotErrorsOrTheTotal)
{
    TempDir dir;
    std::string ten_lines;
    for (int i = 0; i < 10; ++i) ten_lines += "line\n";
    write_file(dir / "a.txt", ten_lines);
    write_file(dir / "pic.pcx", pcx_file(make_picture(16, 4, [](int x, int) { return x < 4; })));
    // Two things are missing here, an input and the font file that /F3 asks for. The font message
    // is expected before a.txt is read although /F3 comes later, because switches apply before any
    // input is processed. The missing input still counts as a page, which makes the total 3.
    const std::vector<std::string> inputs = {"a.txt", "pic.pcx", "missing.txt", "/F3", "out.fax"};

    const RunResult loud = telk2(dir.path(), inputs);
    EXPECT_EQ(loud.status, 3);
    EXPECT_EQ(loud.out, banner() + "Font file [.\\TELK.FNT] not found !\nReading a.txt...\n{page1, line 10}\r" +
                            "Reading pic.pcx... [16 width,  4 lines]\nFile missing.txt not found !\nTotal 3 page(s).\n");

    // What quiet leaves: the banner, both errors and the total. The reading lines, the line
    // counter and the picture size go.
    const std::string quiet_out =
        banner() + "Font file [.\\TELK.FNT] not found !\nFile missing.txt not found !\nTotal 3 page(s).\n";
    // The position and the case of the switch make no difference: even as the last argument it
    // silences the whole run.
    for (const std::vector<std::string>& quiet : {concat({"/Q"}, inputs), concat(inputs, {"/q"})}) {
        SCOPED_TRACE(joined(quiet));
        const RunResult run = telk2(dir.path(), quiet);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, quiet_out);
    }
    write_file(dir / "telk.cnf", std::string("q\n"));
    const RunResult configured = telk2(dir.path(), inputs);
    EXPECT_EQ(configured.status, 3);
    EXPECT_EQ(configured.out, quiet_out) << "quiet from the configuration file";
}

TEST(SettingsEndToEnd, MrIsNoSwitchAnd2dSwitchesMrModeOn)
{
    TempDir dir;
    write_file(dir / "x.fnt", block_font());
    write_file(dir / "a.txt", std::string("AAA\n\nA\n"));
    const std::vector<std::string> common = {"/FN:0,x.fnt", "/PL:4", "a.txt", "a.txt"};

    ASSERT_EQ(telk2(dir.path(), concat(common, {"mh.fax"})).status, 0);
    const Bytes mh = read_file(dir / "mh.fax");
    EXPECT_EQ(mh[flags_byte], 0);
    EXPECT_EQ(mh[16], 0x00);
    // Bits fill a byte from the lowest up, so 0x00 0x80 is 15 zeros and a 1, an EOL with fill that
    // ends on the byte boundary. With a tag bit the EOL's own 1 moves to bit 6 and the tag takes
    // bit 7, giving the 0xC0 expected below.
    EXPECT_EQ(mh[17], 0x80);

    // An unknown switch shows in the exit status alone. The run goes on and writes the same bytes
    // as without it.
    const RunResult mr_run = telk2(dir.path(), concat(common, {"/MR", "mr.fax"}));
    EXPECT_EQ(mr_run.status, 10) << "/MR is an unknown switch";
    EXPECT_EQ(mr_run.out, banner() + "Reading a.txt...\nReading a.txt...\nTotal 2 page(s).\n") << "and says nothing";
    EXPECT_EQ(read_file(dir / "mr.fax"), mh) << "/MR leaves the coding as it is";

    const RunResult two_d = telk2(dir.path(), concat(common, {"/2d", "2d.fax"}));
    EXPECT_EQ(two_d.status, 0);
    const Bytes mr = read_file(dir / "2d.fax");
    EXPECT_EQ(mr[flags_byte], 2);
    EXPECT_EQ(mr[16], 0x00);
    EXPECT_EQ(mr[17], 0xC0) << "the leading EOL carries its tag bit";

    const EolScan mh_eols = scan_eols(mh);
    const EolScan mr_eols = scan_eols(mr);
    EXPECT_EQ(mh_eols.eols, mr_eols.eols) << "the same lines and EOLs";
    // The sizes agree only if a bit follows the very last EOL, so a file that ended without its
    // tag bit would fail here.
    EXPECT_EQ(mr_eols.after.size(), static_cast<std::size_t>(mr_eols.eols)) << "even the last EOL has its tag bit";
    // At the end of an MH page one EOL follows another directly, so the bit after it is a 0 of the
    // next.
    EXPECT_NE(std::count(mh_eols.after.begin(), mh_eols.after.end(), false), 0) << "no tag bits in MH mode";
    EXPECT_EQ(std::count(mr_eols.after.begin(), mr_eols.after.end(), false), 0) << "a tag bit 1 after every EOL";

    const DecodedFax mh_fax = decode_fax(mh);
    const DecodedFax mr_fax = decode_fax(mr);
    ASSERT_EQ(mr_fax.pages.size(), 2u);
    for (std::size_t p = 0; p < mr_fax.pages.size(); ++p) {
        EXPECT_EQ(mr_fax.pages[p].height, mh_fax.pages[p].height);
        // Comparing the pixels shows that the two modes differ in tag bits and fill, not in the
        // picture.
        EXPECT_EQ(mr_fax.pages[p].black, mh_fax.pages[p].black) << "page " << p;
        EXPECT_EQ(mr_fax.split.end_of_page_eols[p], 6);
    }
    EXPECT_EQ(black_box(mr_fax.pages[0]).width(), 24);
}

struct ConfigPlace {
    std::string cwd_name;    // configuration file in the current directory, "" for none
    std::string cwd_text;
    std::string pelda_name;  // configuration file in PELDA's directory, "" for none
    std::string pelda_text;
};

TEST(ConfigurationFile, CurrentDirectoryComesBeforePeldasDirectory)
{
    struct Case {
        ConfigPlace place;
        std::string pelda;  // the value of PELDA, relative to the run's directory
        int flags;
    };
    // Just one configuration file is read: with "2d" here and "hr" in PELDA's directory the flags
    // are 2, not 3. The file name matches in any case, and so does the directory, since "PELDA"
    // has to find "pelda". The last row has no file at all, which is no error.
    const Case cases[] = {
        {{"telk.cnf", "2d\n", "telk.cnf", "hr\n"}, "pelda", 2},
        {{"", "", "telk.cnf", "hr\n"}, "pelda", 1},
        {{"TELK.CNF", "2d\n", "telk.cnf", "hr\n"}, "pelda", 2},
        {{"", "", "TELK.CNF", "hr\n"}, "pelda", 1},
        {{"", "", "Telk.Cnf", "hr\n2d\n"}, "PELDA", 3},
        {{"", "", "", ""}, "pelda", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cwd [" + c.place.cwd_name + "] pelda [" + c.place.pelda_name + "] PELDA=" + c.pelda);
        TempDir dir;
        mkdir((dir / "pelda").c_str(), 0755);
        write_file(dir / "empty.txt", std::string(""));
        if (!c.place.cwd_name.empty()) write_file(dir / c.place.cwd_name, c.place.cwd_text);
        if (!c.place.pelda_name.empty()) write_file(dir / ("pelda/" + c.place.pelda_name), c.place.pelda_text);
        const RunResult run = telk2(dir.path(), {"empty.txt", "out.fax"}, {{"PELDA", c.pelda.c_str()}});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(dir / "out.fax")[flags_byte], c.flags);
    }
}

TEST(ConfigurationFile, DirectoryNamedLikeItDoesNotHidePeldas)
{
    TempDir dir;
    // A directory can't be read as a configuration file, so the search has to go on to PELDA's
    // directory instead of stopping at the first matching name.
    mkdir((dir / "telk.cnf").c_str(), 0755);
    mkdir((dir / "pelda").c_str(), 0755);
    write_file(dir / "pelda/telk.cnf", std::string("hr\n"));
    write_file(dir / "empty.txt", std::string(""));
    const RunResult run = telk2(dir.path(), {"empty.txt", "out.fax"}, {{"PELDA", (dir / "pelda").c_str()}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir / "out.fax")[flags_byte], 1);
}

TEST(ConfigurationFile, LinesCommentsAndPieces)
{
    // A line is read in pieces of at most 131 characters, line feed included. "hr" and 128 more
    // fill a piece together with the line feed. With 129 more the line feed is left over and
    // counts as an empty line, hence status 10. "q ", these 129 characters and then "2d" put "2d"
    // at the start of a new piece, where it works as a switch. A carriage return before the line
    // feed doesn't count towards the length.
    const std::string comment_129(129, 'c');
    struct Case {
        std::string name;
        std::string text;
        int status;
        int flags;
        bool quiet;
    };
    // Status 10 marks a piece that is no switch, and the pieces after it still take effect: "q",
    // "mr", "2d" end with flags 2 and quiet on. A piece is cut at its first blank, so a leading
    // blank leaves nothing and fails, even before a comment sign. A tab doesn't cut, but "q" is
    // recognised with other characters behind it. The literal after Ctrl-Z is split in two because
    // "2d" would otherwise be read as more digits of the hex escape.
    const Case cases[] = {
        {"switches", "hr\nq\n2d\n", 0, 3, true},
        {"upper case", "HR\nQ\n", 0, 1, true},
        {"comments", "# hr\n#q\n2d\n", 0, 2, false},
        {"comment after two blanks", "hr  # fine resolution\n", 0, 1, false},
        {"cut at the first blank", "q 2d\n", 0, 0, true},
        {"tab is no blank", "q\t2d\n", 0, 0, true},
        {"no final line feed", "hr", 0, 1, false},
        {"leading blank", " hr\n", 10, 0, false},
        {"indented comment", "  # hr\n", 10, 0, false},
        {"leading slash", "/hr\n", 10, 0, false},
        {"empty line", "hr\n\nq\n", 10, 1, true},
        {"blank line", "hr\n   \nq\n", 10, 1, true},
        {"unknown switch", "q\nmr\n2d\n", 10, 2, true},
        {"trailing control characters", "hr\x01\x1f\nq\t\n", 0, 1, true},
        {"CR LF", "hr\r\n# note\r\nq\r\n", 0, 1, true},
        {"Ctrl-Z ends the file", "hr\r\nq\r\n\x1a", 0, 1, true},
        {"nothing after Ctrl-Z", "hr\n\x1a" "2d\n", 0, 1, false},
        {"130 characters", "hr" + std::string(128, 'x') + "\n2d\n", 0, 3, false},
        {"130 characters, CR LF", "hr" + std::string(128, 'x') + "\r\n2d\r\n", 0, 3, false},
        {"131 characters: the line feed is a further line", "hr" + std::string(129, 'x') + "\n2d\n", 10, 3, false},
        {"the rest of a long line is a further line", "q " + comment_129 + "2d\nhr\n", 0, 3, true},
        {"a rest that is no switch", "q " + comment_129 + "xyz\n2d\n", 10, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "telk.cnf", c.text);
        write_file(dir / "empty.txt", std::string(""));
        const RunResult run = telk2(dir.path(), {"empty.txt", "out.fax"});
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(read_file(dir / "out.fax")[flags_byte], c.flags);
        // Quiet leaves no mark in the fax file, so it is told by the missing reading message.
        EXPECT_EQ(run.out.find("Reading empty.txt...") == std::string::npos, c.quiet) << run.out;
        EXPECT_NE(run.out.find("Total 1 page(s).\n"), std::string::npos) << "the run goes on";
    }
}

TEST(ConfigurationFile, ComesBeforeTheCommandLine)
{
    struct Case {
        std::string config;
        std::vector<std::string> switches;
        int height;
    };
    // The file acts as if its switches stood first on the command line, so later ones override it:
    // "pl:60" and then /SP give 8 lines, "sp" and then /PL:60 give 60 * 16 + 8 = 968, and /PI:2
    // replaces the length with 2 * 98 = 196.
    const Case cases[] = {
        {"pl:60\n", {"/SP"}, 8},
        {"sp\n", {"/PL:60"}, 968},
        {"pl:60\nsp\n", {}, 8},
        {"pl:60\n", {"/PI:2"}, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + joined(c.switches));
        TempDir dir;
        write_file(dir / "telk.cnf", c.config);
        write_file(dir / "empty.txt", std::string(""));
        const RunResult run = telk2(dir.path(), concat(c.switches, {"empty.txt", "out.fax"}));
        ASSERT_EQ(run.status, 0) << run.out;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        EXPECT_EQ(fax.pages[0].height, c.height);
    }
}

TEST(ConfigurationFile, UnknownSwitchComesBeforeAMissingInput)
{
    TempDir dir;
    write_file(dir / "telk.cnf", std::string("bogus\n"));
    const RunResult run = telk2(dir.path(), {"missing.txt", "out.fax"});
    // Both errors occur, but the status stays that of the unknown switch. The missing input is
    // still reported and counted as a page.
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, banner() + "File missing.txt not found !\nTotal 1 page(s).\n");
}

TEST(ConfigurationFile, FontLinesLoadFromTheFontFile)
{
    TempDir dir;
    write_file(dir / "x.fnt", block_font());
    write_file(dir / "a.txt", std::string("A\n"));
    // The blanks before the comment end the font name, so they can't become part of it. The
    // switches have no slash in the file, and "sc:2" doubles the 8 x 8 block to 16 x 16.
    write_file(dir / "telk.cnf", std::string("fn:0,x.fnt   # the block font\nsc:2\nsp\n"));
    const RunResult run = telk2(dir.path(), {"a.txt", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.out;
    const Box box = black_box(decode_fax_file(dir / "out.fax").pages.at(0));
    EXPECT_EQ(box.width(), 16);
    EXPECT_EQ(box.height(), 16);
}

TEST(Pelda, NamesTheSecondPlaceOfTheFontFile)
{
    struct Case {
        const char* pelda;
        std::string message;
    };
    // An unset PELDA stands for the current directory, an empty one for the root. The message
    // joins directory and name with a backslash whatever the system uses.
    const Case cases[] = {
        {nullptr, "Font file [.\\TELK.FNT] not found !\n"},
        {"", "Font file [\\TELK.FNT] not found !\n"},
        {"C:\\PELDA", "Font file [C:\\PELDA\\TELK.FNT] not found !\n"},
    };
    TempDir dir;
    write_file(dir / "empty.txt", std::string(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pelda != nullptr ? c.pelda : "(unset)");
        const RunResult run = telk2(dir.path(), {"/F0", "empty.txt", "out.fax"}, {{"PELDA", c.pelda}});
        // A missing font file sets the status but doesn't stop the run, so the page is still made
        // and counted.
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, banner() + c.message + "Reading empty.txt...\nTotal 1 page(s).\n");
    }
}

TEST(Pelda, EmptyValueLooksInTheRootAndBreaksNothing)
{
    TempDir dir;
    write_file(dir / "empty.txt", std::string(""));
    const RunResult run = telk2(dir.path(), {"empty.txt", "out.fax"}, {{"PELDA", ""}});
    EXPECT_EQ(run.out.substr(0, banner().size()), banner());
    EXPECT_NE(run.out.find("Total 1 page(s).\n"), std::string::npos);
    // With an empty PELDA the configuration file is looked for in the root of the machine that
    // runs the test. If there is one, its switches could change the output, so the exact text is
    // checked only without it.
    if (!file_exists_at("/telk.cnf")) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, banner() + "Reading empty.txt...\nTotal 1 page(s).\n");
    }
    EXPECT_TRUE(file_exists_at(dir / "out.fax"));
}

TEST(Pelda, LongDirectoryIsTakenWhole)
{
    TempDir dir;
    // The part below the temporary directory alone has 70 + 1 + 30 = 101 characters, so a name cut
    // after 67 would find neither file. mkdir makes one level at a time, hence the two calls.
    const std::string pelda = dir / (std::string(70, 'p') + "/" + std::string(30, 'q'));
    ASSERT_GT(pelda.size(), 67u);
    ASSERT_EQ(mkdir((dir / std::string(70, 'p')).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(pelda.c_str(), 0755), 0);
    // "f0" asks for the font file, so one run tests both searches: "hr" shows in the flags and the
    // block font in the width of the "A".
    write_file(pelda + "/telk.cnf", std::string("hr\nf0\nsp\n"));
    write_file(pelda + "/TELK.FNT", block_font());
    write_file(dir / "a.txt", std::string("A\n"));
    const RunResult run = telk2(dir.path(), {"a.txt", "out.fax"}, {{"PELDA", pelda.c_str()}});
    EXPECT_EQ(run.status, 0) << run.out;
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    EXPECT_EQ(fax.header[flags_byte], 1) << "the configuration file was found there";
    EXPECT_EQ(black_box(fax.pages.at(0)).width(), 8) << "and the font file";
}

TEST(Pelda, DosBuildTakesAnEmptyValueForTheCurrentDirectory)
{
    TempDir dir;
    write_file(dir / "empty.txt", std::string(""));
    const RunResult run = telk_dos(dir.path(), {"/F0", "empty.txt", "out.fax"}, {{"PELDA", ""}});
    EXPECT_EQ(run.status, 3);
    // telk2 names the root for the same empty value; here the current directory is expected, as if
    // PELDA were unset.
    EXPECT_NE(run.out.find("Font file [.\\TELK.FNT] not found !\n"), std::string::npos) << run.out;
}

TEST(SettingsEndToEnd, DosBuildCountsTheStartingFontFromOne)
{
    TempDir dir;
    const auto solid = [](int c, int, int) { return c == 'A'; };
    // The fonts differ only in width, so the drawn "A" tells which one was chosen: 8 pixels for
    // the first font in the file, 12 for the second.
    write_file(dir / "two.fnt", font_file({fixed_font(8, 8, 32, 126, solid), fixed_font(12, 8, 32, 126, solid)}));
    write_file(dir / "a.txt", std::string("A\n"));
    struct Case {
        bool dos;
        int width;
    };
    // "fn:" with a comma but no readable number keeps the name and the number it had.
    const std::vector<std::string> args = {"/FN:two.fnt", "/FN:,x", "/SP", "a.txt", "out.fax"};
    // The same arguments go to both programs: telk2 has to start with the first font and telk with
    // the second.
    for (const Case c : {Case{false, 8}, Case{true, 12}}) {
        SCOPED_TRACE(c.dos ? "telk" : "telk2");
        const RunResult run = c.dos ? telk_dos(dir.path(), args) : telk2(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(black_box(decode_fax_file(dir / "out.fax").pages.at(0)).width(), c.width);
    }
}

}  // namespace
