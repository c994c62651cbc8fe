// The converter's command line, exit statuses, page structure and fax file handling,
// run end to end.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

// Each list leaves fewer than two names once the switches are taken out, while a run needs at
// least an input and a fax file. {"/Q", "report.txt"} has two arguments but one name, so counting
// raw arguments would let it through. The last check makes sure that this lone name was not taken
// as the fax file and created.
TEST(Driver, TooFewArgumentsPrintTheUsage)
{
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {{}, {"a.txt"}, {"/Q", "report.txt"}, {"/SP", "/Q", "x"}};
    for (const auto& args : cases) {
        const RunResult run = telk2(dir.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, banner() + usage_text());
    }
    EXPECT_FALSE(file_exists_at(dir / "report.txt"));
}

// One name alone would give the usage text and status 1, so status 10 with nothing after the
// banner shows that the configuration was read, and stopped the run, before the names were
// counted.
TEST(Driver, ConfigurationErrorsComeBeforeTheUsage)
{
    TempDir dir;
    write_file(dir / "telk.cnf", std::string("sec\nbogus\n"));
    const RunResult run = telk2(dir.path(), {"only.txt"});
    EXPECT_EQ(run.status, 10) << "the configuration's stop comes before the usage";
    EXPECT_EQ(run.out, banner());
}

// The empty b.txt and the repeated a.txt both count, so three inputs give three pages, and byte 12
// of the header holds that number.
TEST(Driver, EveryInputStartsAPageOfItsOwn)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("one\n"));
    write_file(dir / "b.txt", std::string(""));
    const RunResult run = telk2(dir.path(), {"a.txt", "b.txt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nReading b.txt...\nReading a.txt...\nTotal 3 page(s).\n");
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 3u);
    EXPECT_EQ(fax.header[12], 3);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(fax.pages[p].width, 1728);
        EXPECT_EQ(fax.pages[p].height, 1078) << "page " << p;
        // split_pages does not count the EOL that closes the page's last line, so 6 here means
        // seven EOLs in a row in the stream.
        EXPECT_EQ(fax.split.end_of_page_eols[p], 6);
        for (int y = 0; y < 8; ++y) EXPECT_TRUE(fax.pages[p].row_white(y)) << "top line " << y;
    }
    EXPECT_EQ(fax.split.trailing_bits, 0u) << "the file ends with the last end-of-page sequence";
}

// Empty inputs leave the page length to the switches alone. /HR doubles 1078 lines to 2156, and
// /SP cuts the page to the 8 white lines at its top, with or without /HR. /2D keeps the height but
// sends the file through the decoder's MR path.
TEST(Driver, PageLengthFollowsResolutionAndShortPages)
{
    struct Case {
        std::vector<std::string> switches;
        int height;
    };
    const Case cases[] = {{{}, 1078}, {{"/HR"}, 2156}, {{"/SP"}, 8}, {{"/HR", "/SP"}, 8}, {{"/PL:10"}, 168}, {{"/2D"}, 1078}};
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "empty.txt", std::string(""));
        std::vector<std::string> args = c.switches;
        // Two pages are converted so that a length which is right on the first page but wrong on
        // the next is caught too.
        args.insert(args.end(), {"empty.txt", "empty.txt", "out.fax"});
        const RunResult run = telk2(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.out;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 2u);
        for (const FaxPage& page : fax.pages) EXPECT_EQ(page.height, c.height) << c.switches.size();
    }
}

// Without /SEC a missing input does not end the run: its "not found" message stands in place of
// the "Reading" line, a blank page of full length keeps its place between the other two, and the
// total still counts it. The error shows in the exit status, 1.
TEST(Driver, MissingInputStillGetsItsPage)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    const RunResult run = telk2(dir.path(), {"a.txt", "missing.txt", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nFile missing.txt not found !\nReading a.txt...\nTotal 3 page(s).\n");
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 3u);
    EXPECT_EQ(fax.pages[1].height, 1078);
    // ASSERT_TRUE ends the test at the first line with ink, where EXPECT_TRUE could report up to
    // 1078 failures.
    for (int y = 0; y < fax.pages[1].height; ++y) ASSERT_TRUE(fax.pages[1].row_white(y));
}

// Statuses tell the errors apart: 10 for an unknown switch, 3 for the font and 1 for a missing
// input. First means first in time, not in the argument list: missing.txt stands before /XYZ in
// the second run, yet 10 wins because inputs are opened after the whole list has been scanned.
TEST(Driver, FirstErrorWins)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    EXPECT_EQ(telk2(dir.path(), {"/XYZ", "missing.txt", "out.fax"}).status, 10);
    EXPECT_EQ(telk2(dir.path(), {"missing.txt", "/XYZ", "out.fax"}).status, 10) << "switches act during the scan";
    EXPECT_EQ(telk2(dir.path(), {"missing.txt", "/F1", "out.fax"}).status, 3) << "the font loads during the scan";
}

// The files are compared byte for byte, header included, so the header must not hold anything that
// differs between runs, such as the output's name. In the third run the switch follows three.fax,
// which shows that the fax file is the last name and not the last argument.
TEST(Driver, SwitchesAnywhereGiveTheSameFile)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    ASSERT_EQ(telk2(dir.path(), {"a.txt", "/SP", "one.fax"}).status, 0);
    ASSERT_EQ(telk2(dir.path(), {"/SP", "a.txt", "two.fax"}).status, 0);
    ASSERT_EQ(telk2(dir.path(), {"a.txt", "three.fax", "/SP"}).status, 0);
    EXPECT_EQ(read_file(dir / "one.fax"), read_file(dir / "two.fax"));
    EXPECT_EQ(read_file(dir / "one.fax"), read_file(dir / "three.fax"));
}

// With /SEC the missing input gets no blank page, unlike in MissingInputStillGetsItsPage: the
// total is 1, for the page already converted. The total is still printed before the run ends,
// although the fax file is then deleted.
TEST(Driver, StopOnErrorFinishesAndDeletesTheFaxFile)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    const RunResult run = telk2(dir.path(), {"/SEC", "a.txt", "missing.txt", "out.fax"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nFile missing.txt not found !\nTotal 1 page(s).\n");
    EXPECT_FALSE(file_exists_at(dir / "out.fax"));

    // A fax file that existed before the run was emptied by it, and goes too.
    write_file(dir / "old.fax", std::string("ZyXEL") + '\0' + "previous fax");
    // /SEC comes last here and still governs the names before it, because the switches are scanned
    // before an input is opened.
    EXPECT_EQ(telk2(dir.path(), {"a.txt", "missing.txt", "old.fax", "/SEC"}).status, 1);
    EXPECT_FALSE(file_exists_at(dir / "old.fax"));
}

// The unknown switch stops the run during the scan, before the fax file is opened. Opening it
// earlier would empty out.fax, and deleting it on this path would lose a file that the run never
// wrote.
TEST(Driver, StopOnErrorBeforeTheFaxFileTouchesNothing)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    write_file(dir / "out.fax", std::string("keep me"));
    const RunResult run = telk2(dir.path(), {"/SEC", "/BOGUS", "a.txt", "out.fax"});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, banner());
    EXPECT_EQ(read_file(dir / "out.fax"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST(Driver, StopOnErrorLeavesDevicesAndOtherFilesAlone)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    // A link to an earlier fax file: the run writes through it and deletes what it wrote,
    // the link's target; the link itself stays.
    write_file(dir / "target.fax", std::string("ZyXEL") + '\0' + "earlier fax");
    ASSERT_EQ(symlink((dir / "target.fax").c_str(), (dir / "link.fax").c_str()), 0);
    EXPECT_EQ(telk2(dir.path(), {"/SEC", "a.txt", "missing.txt", "link.fax"}).status, 1);
    EXPECT_FALSE(file_exists_at(dir / "target.fax")) << "the file written through the link goes";
    struct stat link;
    // lstat looks at the link itself; stat would follow it to the deleted target and fail.
    ASSERT_EQ(lstat((dir / "link.fax").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays";

    // A device (a node of the test's own: a fault deleting it must not delete /dev/null).
    const std::string null = null_device(dir);
    // GTEST_SKIP returns from the test, so the device part has to stay behind the link checks,
    // which need no device node.
    if (null.empty()) GTEST_SKIP() << no_device_nodes;
    // The "--" lets the device's path begin with a slash without being read as a switch.
    EXPECT_EQ(telk2(dir.path(), {"/SEC", "a.txt", "missing.txt", "--", null}).status, 1);
    EXPECT_TRUE(is_character_device(null)) << "the device stays";
}

// The last argument is the fax file and the one before it the input. Comparing the names as text
// would catch the first case alone: LETTER.TXT finds letter.txt because case is ignored, and
// ./letter.txt is another spelling of the same file. The message shows the fax file's name as
// given. The check has to come before the fax file is opened, since opening would empty the input;
// the cases share one letter.txt and rely on that as well.
TEST(Driver, FaxFileThatIsAnInputIsRefused)
{
    TempDir dir;
    write_file(dir / "letter.txt", std::string("Dear reader\n"));
    const Bytes before = read_file(dir / "letter.txt");
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"letter.txt", "letter.txt"}, "letter.txt"},
        {{"LETTER.TXT", "letter.txt"}, "letter.txt"},
        {{"letter.txt", "./letter.txt"}, "./letter.txt"},
    };
    for (const Case& c : cases) {
        const RunResult run = telk2(dir.path(), c.args);
        EXPECT_EQ(run.status, 12);
        EXPECT_EQ(run.out, banner() + "Fax file " + c.named + " is also an input file !\n");
        EXPECT_EQ(read_file(dir / "letter.txt"), before);
    }
}

TEST(Driver, FaxFileThatCannotBeWrittenEndsTheRun)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    mkdir((dir / "folder").c_str(), 0755);
    struct Case {
        std::string output;
        std::string message;
    };
    // The first two cases fail when the file is created and the third when it is written, which
    // gives another message but the same status, 12.
    const Case cases[] = {
        {"no/such/dir/out.fax", "Unable to create fax file no/such/dir/out.fax\n"},
        {"folder", "Unable to create fax file folder\n"},
        {"full", "Unable to write fax file full\n"},  // a device that fails every write
    };
    // The device is a node of the test's own: a fault replacing the fax file it cannot
    // write must not replace /dev/full.
    const bool device = !full_device(dir).empty();
    for (const Case& c : cases) {
        if (c.output == "full" && !device) continue;
        const RunResult run = telk2(dir.path(), {"a.txt", "--", c.output});
        EXPECT_EQ(run.status, 12) << c.output;
        // The message is searched for rather than compared with the whole output, so the test does
        // not fix which lines come before it.
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Total"), std::string::npos) << "no total for a fax that was not finished";
    }
    if (!device) GTEST_SKIP() << no_device_nodes;
    EXPECT_EQ(telk2(dir.path(), {"/XYZ", "a.txt", "--", "full"}).status, 10) << "an earlier error stays first";
    EXPECT_TRUE(is_character_device(dir / "full")) << "the device stays";
}

// /Q drops the "Reading" line but keeps the banner and the total.
TEST(Driver, DoubleDashEndsTheSwitches)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    const RunResult run = telk2(dir.path(), {"/Q", "--", dir / "a.txt", dir / "out.fax"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, banner() + "Total 1 page(s).\n");
    EXPECT_TRUE(file_exists_at(dir / "out.fax"));
    // Without it, an absolute path is a switch: here an unknown one.
    EXPECT_EQ(telk2(dir.path(), {dir / "a.txt", "a.txt", "out2.fax"}).status, 10);
}

// Case is ignored in the folder's name as well as in the file's, and the backslash separates them
// as a slash would.
TEST(Driver, InputsAreFoundIgnoringCaseAndBackslashes)
{
    TempDir dir;
    mkdir((dir / "Sub").c_str(), 0755);
    write_file(dir / "Sub/Letter.txt", std::string("text\n"));
    const RunResult run = telk2(dir.path(), {"SUB\\LETTER.TXT", "out.fax"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Reading SUB\\LETTER.TXT..."), std::string::npos) << "messages show the name as given";
}

// In blank-first.txt the second byte is 'h' (104) where the PCX header has version 5, so the first
// byte alone must not decide. The refused image still counts as a page in the total.
TEST(Driver, ImageSlotsAreToldByTheirFirstThreeBytes)
{
    // A text that begins with an empty line begins with byte 10, like a PCX file, but is
    // text; a PCX header (10, version 5, encoding 1) is an image, refused here as grey.
    TempDir dir;
    write_file(dir / "blank-first.txt", std::string("\nhello\n"));
    const RunResult text = telk2(dir.path(), {"blank-first.txt", "out.fax"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, banner() + "Reading blank-first.txt...\nTotal 1 page(s).\n");
    write_file(dir / "grey.pcx", pcx_header(15, 1, 16, 8));
    const RunResult image = telk2(dir.path(), {"grey.pcx", "out.fax"});
    EXPECT_EQ(image.status, 8);
    EXPECT_EQ(image.out, banner() + "Only 2-color PCX files can be converted\nTotal 1 page(s).\n");
}

// The names are 104 and 94 characters long. Looking for the output under its full name would show
// a name that was cut short even if the run itself succeeded.
TEST(Driver, LongNamesAreAcceptedWhole)
{
    TempDir dir;
    const std::string long_name = std::string(100, 'n') + ".txt";
    write_file(dir / long_name, std::string("text\n"));
    const std::string long_output = std::string(90, 'o') + ".fax";
    const RunResult run = telk2(dir.path(), {long_name, long_output});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(file_exists_at(dir / long_output));
}

}  // namespace
