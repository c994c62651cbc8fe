// Outputs named through symbolic links: a link whose file is not made yet stays a link and
// the file is made where it leads, for every program that replaces a user's file; a name
// that leads into /proc (standard output closed) is refused, and the link stays.

#include <gtest/gtest.h>

#include <filesystem>

#include "font_sources.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// What each writer needs in its directory: a fax file, a console font, a companion font.
void write_inputs(const TempDir& dir)
{
    write_file(dir / "a.txt", std::string("Dear Sir,\n"));
    ASSERT_EQ(telk2(dir.path(), {"/Q", "a.txt", "a.fax"}).status, 0);
    write_file(dir / "a.psf", psf2_font(8, 8, 1, {{"#.#", ".#."}}, {{U'A'}}));
    write_file(dir / "pelda.fnt", Bytes(49152, 0x55));
}

struct Writer {
    const char* what;
    std::string program;
    std::vector<std::string> args;  // "OUT" stands for the output's name
};

std::vector<Writer> writers()
{
    return {
        {"telkview pdf", telkview_path(), {"pdf", "a.fax", "OUT"}},
        {"telkview tiff", telkview_path(), {"tiff", "a.fax", "OUT"}},
        {"telkview png", telkview_path(), {"png", "a.fax", "OUT"}},
        {"telkfont", telkfont_path(), {"a.psf", "-o", "OUT"}},
        {"pdtelkfnt", pdtelkfnt_path(), {"pelda.fnt", "OUT"}},
    };
}

std::vector<std::string> with_output(std::vector<std::string> args, const std::string& name)
{
    for (std::string& arg : args)
        if (arg == "OUT") arg = name;
    return args;
}

// The names in `dir`, sorted.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputLinks, ALinkToAFileNotYetMadeStaysALinkAndTheFileIsMadeWhereItLeads)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.what);
        TempDir dir;
        write_inputs(dir);
        fs::create_directory(dir / "store");
        fs::create_directory(dir / "links");
        // telkview png names its pages after the name given: the link is the first page's.
        const bool pages = writer.args[0] == "png";
        const std::string link = pages ? "links/out-1.png" : "links/out";
        fs::create_symlink("../store/made", dir / link);
        const RunResult run = run_program(writer.program, with_output(writer.args, pages ? "links/out" : link), dir.path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(fs::read_symlink(dir / link), "../store/made");
        ASSERT_TRUE(fs::is_regular_file(dir / "store/made"));
        EXPECT_GT(fs::file_size(dir / "store/made"), 0u);
        EXPECT_EQ(listing(dir / "store"), std::vector<std::string>{"made"}) << "a temporary was left";
        EXPECT_EQ(listing(dir / "links"), std::vector<std::string>{pages ? "out-1.png" : "out"});
    }
}

TEST(OutputLinks, WithStandardOutputClosedItsNameIsRefusedAndLeftAsItIs)
{
    for (const Writer& writer : writers()) {
        if (writer.args[0] == "png") continue;  // pages are named after the name, never written to it
        SCOPED_TRACE(writer.what);
        TempDir dir;
        write_inputs(dir);
        const std::vector<std::string> before = listing(dir.path());
        const Bytes fax = read_file(dir / "a.fax"), font = read_file(dir / "pelda.fnt");
        // The test's own stand-in for /dev/stdout.
        fs::create_symlink("/proc/self/fd/1", dir / "stdout");
        std::string command = "cd '" + dir.path() + "' && exec '" + writer.program + "'";
        for (const std::string& arg : with_output(writer.args, "stdout")) command += " '" + arg + "'";
        std::string output;
        const int status = shell(command + " >&-", output);
        // The first file the program opens takes descriptor 1: the input, which is then
        // refused as the output, or else the name leads into /proc, which is refused too.
        EXPECT_NE(status, 0) << output;
        EXPECT_NE(output.find("stdout"), std::string::npos) << output;
        EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
        EXPECT_EQ(fs::read_symlink(dir / "stdout"), "/proc/self/fd/1");
        std::vector<std::string> after = listing(dir.path());
        std::erase(after, "stdout");
        EXPECT_EQ(after, before);
        EXPECT_EQ(read_file(dir / "a.fax"), fax);
        EXPECT_EQ(read_file(dir / "pelda.fnt"), font);
    }
}

}  // namespace
