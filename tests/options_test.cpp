// The usual options of the three programs (--help and --version, each only as the one
// argument) and the names pdtelkfnt takes: pdtelkfnt [INPUT [OUTPUT]].

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support.h"

#ifndef TELK_VERSION
#error "TELK_VERSION (the project's version) is given by the build"
#endif

namespace {

namespace fs = std::filesystem;

// Expected at the start of standard output whether pdtelkfnt converts or fails on a file. The text
// is compared exactly, so the run of spaces and the tab matter. --help, --version and the refusal
// of a third name print no banner.
const std::string tool_banner = "PDTELKFNT                      \t  PELDA.FNT to TELK.FNT converter\n\n";
// Follows the banner only when a conversion succeeds. The PELDA names stay the same whatever the
// input file is called.
const std::string converting_all = "Converting PELDA_F0 16x16 ...\n"
                                   "Converting PELDA_F1 16x32 ...\n"
                                   "Converting PELDA_F2 24x32 ...\n";

struct Program {
    // Serves as expected output as well as a trace label: --version must print it, and --help must
    // mention it followed by "(1)".
    const char* name;
    std::string path;
    bool converter;  // telk2 or telk, which print the usage text
};

std::vector<Program> programs()
{
    // A program added here is run by each test that loops over programs(). The flag decides which
    // form of help is expected of it.
    return {{"telk2", telk2_path(), true}, {"telk", telk_path(), true}, {"pdtelkfnt", pdtelkfnt_path(), false}};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Options, HelpPrintsTheUsageAndWhereToReadMore)
{
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        const RunResult result = run_program(program.path, {"--help"}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // rfind() with position 0 can match only at the start of the text, so the result is 0 when
        // the output begins with the prefix and npos otherwise.
        EXPECT_EQ(result.out.rfind(program.converter ? std::string(program.name) + ": " : "Usage: pdtelkfnt", 0), 0u)
            << result.out;
        if (program.converter) {
            // The usage text must be set off by a blank line before it and be followed by a
            // newline, so finding its words somewhere in the output is not enough.
            EXPECT_TRUE(contains(result.out, "\n\n" + usage_text() + "\n")) << result.out;
            EXPECT_FALSE(contains(result.out, "PELDA PCX/ASCII to FAX")) << "no banner";
        } else {
            EXPECT_TRUE(contains(result.out, "pdtelkfnt [INPUT [OUTPUT]]")) << result.out;
        }
        EXPECT_TRUE(contains(result.out, "README.md")) << result.out;
        EXPECT_TRUE(contains(result.out, std::string(program.name) + "(1)")) << result.out;
        // The program runs with this new directory as its working directory, so a file made there
        // by taking the option for a name would show.
        EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written";
    }
}

TEST(Options, VersionPrintsTheNameAndVersion)
{
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        const RunResult result = run_program(program.path, {"--version"}, dir.path());
        EXPECT_EQ(result.status, 0);
        // The whole output is compared, so a banner or any extra line fails. Starting from
        // std::string is what makes + join the pieces, since two plain literals cannot be added.
        EXPECT_EQ(result.out, std::string(program.name) + " " + TELK_VERSION + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written";
    }
}

// Anywhere but alone, the options are names as any other argument that does not begin
// with "/", as the converters always took them.
TEST(Options, OnlyAloneAreTheyOptions)
{
    TempDir dir;
    write_file(dir / "a.txt", "x\n");
    // The last name is the output and those before it are inputs, so --help is looked up as a
    // file. The missing input sets status 1 but the run goes on: its page and the page of a.txt
    // give the total of 2.
    RunResult result = telk2(dir.path(), {"--help", "a.txt", "out.fax"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, banner() + "File --help not found !\nReading a.txt...\nTotal 2 page(s).\n");
    EXPECT_EQ(result.err, "telk2: --help: No such file or directory; options other than --help and --version are "
                          "switches beginning with / (status 1)\n");

    // Here --version comes last and so names the output: the run succeeds and leaves a fax file
    // with that name.
    result = telk_dos(dir.path(), {"a.txt", "--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, banner() + "Reading a.txt...\nTotal 1 page(s).\n");
    EXPECT_TRUE(file_exists_at(dir / "--version")) << "the fax file";

    // With two names --help is the input. pdtelkfnt stops there, and its diagnostic carries no
    // hint about switches, unlike that of telk2.
    result = run_program(pdtelkfnt_path(), {"--help", "out.fnt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, tool_banner + "--help  file not found !\n");
    EXPECT_EQ(result.err, "pdtelkfnt: --help: No such file or directory; nothing written (status 1)\n");
}

// A name beginning with "--" that is not found is most likely a mistaken option: its
// diagnostic says how switches are written. Other names, and the message on standard
// output, stay as they are.
TEST(Options, AMissingNameThatLooksLikeAnOptionGetsAHint)
{
    const std::string hint = "; options other than --help and --version are switches beginning with /";
    struct Case {
        const char* name;
        bool hinted;
    };
    // The cases mark the limits of the hint: two dashes with something after them get it, while
    // the bare "--", a single dash and dashes inside a name do not.
    for (const Case& c : {Case{"--verbose", true}, Case{"--", false}, Case{"-v", false}, Case{"notes--old.txt", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "x\n");
        // "--" alone ends the switches, so the name that follows it is the one looked up.
        const std::vector<std::string> args = std::string(c.name) == "--"
                                                  ? std::vector<std::string>{"/Q", "--", "--", "a.txt", "out.fax"}
                                                  : std::vector<std::string>{"/Q", c.name, "a.txt", "out.fax"};
        const RunResult result = telk2(dir.path(), args);
        EXPECT_EQ(result.status, 1);
        // /Q drops the "Reading a.txt..." line, but the not-found message and the total remain.
        // The missing file still counts as a page, hence 2.
        EXPECT_EQ(result.out, banner() + "File " + c.name + " not found !\nTotal 2 page(s).\n");
        EXPECT_EQ(result.err, "telk2: " + std::string(c.name) + ": No such file or directory" + (c.hinted ? hint : "") +
                                  " (status 1)\n");
    }
}

TEST(Options, HelpNamesTheSwitchesTheUsageTextLeavesOut)
{
    for (const Program& program : programs()) {
        if (!program.converter) continue;
        SCOPED_TRACE(program.name);
        TempDir dir;
        const RunResult result = run_program(program.path, {"--help"}, dir.path());
        const std::size_t usage_end = result.out.find(usage_text());
        // This must stop the test: adding to npos would wrap round, and the search below would
        // start at an unrelated place.
        ASSERT_NE(usage_end, std::string::npos);
        // Only the text after the usage is searched, so a switch mentioned inside the usage text
        // cannot satisfy the checks.
        const std::string after = result.out.substr(usage_end + usage_text().size());
        EXPECT_TRUE(contains(after, "/2D = MR coding")) << after;
        EXPECT_TRUE(contains(after, "/NC = no dot commands")) << after;
        EXPECT_TRUE(contains(after, "/UTF8 = text files are UTF-8")) << after;
    }
}

// A pelda.fnt whose every byte shows where it came from.
Bytes pelda_bytes(std::size_t size = 49152)
{
    Bytes bytes(size);
    // The product alone repeats every 256 bytes; the slowly growing i / 251 breaks that up. Byte 0
    // is 0, while byte 256 is 256 * 131 + 1, which keeps 1 in its low eight bits. Data taken from
    // the wrong offset therefore tends to show.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 251);
    return bytes;
}

// The font file that pdtelkfnt makes of pelda_bytes(), from a run with no names.
Bytes default_output()
{
    TempDir dir;
    write_file(dir / "pelda.fnt", pelda_bytes());
    // With no names the program reads pelda.fnt and writes telk.fnt in its working directory, so
    // the input must be stored under that very name.
    const RunResult result = run_program(pdtelkfnt_path(), {}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    return read_file(dir / "telk.fnt");
}

TEST(PdtelkfntNames, InputAndOutputAsGivenWriteWhatTheDefaultsWrite)
{
    const Bytes expected = default_output();
    // The size is fixed first, so that the cases below are not compared with an empty or cut-off
    // result. It is 86 bytes more than the 49152 bytes of input.
    ASSERT_EQ(expected.size(), 49238u);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;   // where the input is put
        std::string output;  // where the font file must appear
    };
    const Case cases[] = {
        {"both names", {"fonts.bin", "mine.fnt"}, "fonts.bin", "mine.fnt"},
        {"the input alone: telk.fnt here", {"fonts.bin"}, "fonts.bin", "telk.fnt"},
        {"in other directories", {"in/fonts.bin", "out/deep/x.fnt"}, "in/fonts.bin", "out/deep/x.fnt"},
        {"the input looked up ignoring case", {"IN\\FONTS.BIN", "x.fnt"}, "in/fonts.bin", "x.fnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "in");
        // The output's directory has to exist beforehand: FailuresNameTheFiles expects status 3
        // when it does not.
        fs::create_directories(dir / "out/deep");
        write_file(dir / c.input, pelda_bytes());
        const RunResult result = run_program(pdtelkfnt_path(), c.args, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, tool_banner + converting_all);
        EXPECT_EQ(result.err, "");
        // Stops before reading a file that is not there, which also shows a result written under
        // another name.
        ASSERT_TRUE(file_exists_at(dir / c.output));
        EXPECT_EQ(read_file(dir / c.output), expected);
    }
}

TEST(PdtelkfntNames, AnOutputLinkKeepsLeadingToTheFontFile)
{
    TempDir dir;
    write_file(dir / "pelda.bin", pelda_bytes());
    write_file(dir / "real.fnt", "TELKFNT old");
    // The target is relative, so it is resolved from the directory that holds the link.
    fs::create_symlink("real.fnt", dir / "link.fnt");
    const RunResult result = run_program(pdtelkfnt_path(), {"pelda.bin", "link.fnt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    // Writing a new file over the name would also give the right bytes under link.fnt; this check
    // and the next together require the link to survive and its target to be replaced.
    EXPECT_TRUE(fs::is_symlink(dir / "link.fnt"));
    EXPECT_EQ(read_file(dir / "real.fnt"), default_output());
}

// Failures name the files as given, on standard output as the defaults' messages do and
// in one line on standard error; nothing is left behind.
TEST(PdtelkfntNames, FailuresNameTheFiles)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::size_t input_size;  // of "in.fnt"; 0: none
        // In these cases 1 means the input cannot be opened as a file, 2 that it is too short, and
        // 3 that the output is refused or cannot be created.
        int status;
        std::string out;  // after the banner
        std::string err;
    };
    // With default names the two streams differ in case: PELDA.FNT on standard output, pelda.fnt
    // on standard error. Names given by the user appear unchanged on both.
    const Case cases[] = {
        {"no input, defaults", {}, 0, 1, "PELDA.FNT  file not found !\n",
         "pdtelkfnt: pelda.fnt: No such file or directory; nothing written (status 1)\n"},
        {"no input", {"gone.fnt", "out.fnt"}, 0, 1, "gone.fnt  file not found !\n",
         "pdtelkfnt: gone.fnt: No such file or directory; nothing written (status 1)\n"},
        {"input a directory", {"in", "out.fnt"}, 0, 1, "in  file not found !\n",
         "pdtelkfnt: in: Is a directory; nothing written (status 1)\n"},
        {"input too short", {"in.fnt", "out.fnt"}, 100, 2, "in.fnt  file too short: 100 bytes, 49152 needed !\n",
         "pdtelkfnt: in.fnt: 100 bytes, the three fonts take 49152; nothing written (status 2)\n"},
        {"output in no directory", {"in.fnt", "nodir/out.fnt"}, 49152, 3,
         "Cannot create nodir/out.fnt: No such file or directory !\n",
         "pdtelkfnt: cannot create nodir/out.fnt: No such file or directory; nothing written (status 3)\n"},
        {"output the input", {"in.fnt", "in.fnt"}, 49152, 3, "Font file in.fnt is also the input file !\n",
         "pdtelkfnt: in.fnt: is the input file in.fnt; nothing written (status 3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Made for every case, though only "input a directory" names it.
        fs::create_directories(dir / "in");
        // Size 0 must leave the file out altogether, since an empty in.fnt would be a different
        // case from a missing one.
        if (c.input_size > 0) write_file(dir / "in.fnt", pelda_bytes(c.input_size));
        const RunResult result = run_program(pdtelkfnt_path(), c.args, dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, tool_banner + c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(file_exists_at(dir / "out.fnt"));
        // The default output name is checked too, so a failed run cannot fall back on it
        // unnoticed.
        EXPECT_FALSE(file_exists_at(dir / "telk.fnt"));
    }
}

TEST(PdtelkfntNames, MoreThanTwoNamesShowTheUsage)
{
    TempDir dir;
    // The first name is a complete, valid input, so the number of names is the only reason left
    // for the refusal.
    write_file(dir / "a", pelda_bytes());
    const RunResult result = run_program(pdtelkfnt_path(), {"a", "b", "c"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // The refusal comes before the banner, and the usage goes to standard error, leaving standard
    // output empty.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pdtelkfnt: 3 names given, at most two (the input and the output) are taken\n"
                          "Usage: pdtelkfnt [INPUT [OUTPUT]]\n"
                          "       pdtelkfnt --help | --version\n");
    EXPECT_FALSE(file_exists_at(dir / "b"));
    EXPECT_FALSE(file_exists_at(dir / "c"));
}

}  // namespace
