// Faults mended in what the converter writes and in how it treats the user's files: a
// black run of length 0 under an underlined cell of width 0, a fax file that is a FIFO,
// stop-on-error through a symbolic link, text after a form feed at the start of a line,
// a slip that would make an image or a document the fax file, and a file-size limit
// reached while writing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

const std::string esc = "\x1b";

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// How often `needle` occurs in `haystack`.
int occurrences(const Bytes& haystack, const Bytes& needle)
{
    int count = 0;
    for (auto at = haystack.begin(); (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++at)
        ++count;
    return count;
}

// One coded line from a byte boundary in MH mode: its runs' codes, written out from the
// T.4 tables here, then fill bits and the EOL so that the EOL ends its byte.
Bytes coded_line(const std::vector<std::string>& codes)
{
    Bits bits;
    for (const std::string& code : codes) append_bits(bits, code);
    while ((bits.size() + 12) % 8 != 0) bits.push_back(false);
    append_bits(bits, "000000000001");
    return pack_bits(bits);
}

const std::string white_64 = "11011", white_0 = "00110101", black_0 = "0000110111";
const std::string white_1664 = "011000", white_1600 = "010011010", white_56 = "01011001";
const std::string white_8 = "10011";

// A proportional font of 4 rows for 'Y' (8 pixels of paper) and 'Z' (width 0); glyph
// row 2 is the underline row.
FontSpec zero_width_font()
{
    FontSpec font = proportional_font(4, 'Y', 'Z', {{'Y', {"........", "........", "........", "........"}},
                                                    {'Z', {"", "", "", ""}}});
    font.underline_row = 0;
    font.underline_rows = 1;
    return font;
}

struct ZeroWidthCase {
    const char* name;
    std::string line;
    std::vector<std::string> underline_row_codes;
};

TEST(ZeroWidthUnderline, HandsOverABlackRunOfLengthZero)
{
    const std::vector<ZeroWidthCase> cases = {
        // white 64, black 0, white 1664
        {"alone", esc + "UZ", {white_64, white_0, black_0, white_1664, white_0}},
        // white 72, black 0, white 1656: the paper glyph after it hands the empty run over
        {"between drawn characters", "Y" + esc + "UZ" + esc + "uY", {white_64, white_8, black_0, white_1600, white_56}},
    };
    for (const ZeroWidthCase& c : cases) {
        for (const bool overlay : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (overlay ? ", over an image" : ""));
            TempDir dir;
            write_file(dir / "font.fnt", font_file({zero_width_font()}));
            // An image of white lines keeps the overlay pass on for the text line.
            write_file(dir / "white.pcx", pcx_file(make_picture(16, 40, [](int, int) { return false; })));
            write_file(dir / "in.txt", text(std::string(overlay ? ".OVERLAY:0,white.pcx\n" : "") + c.line + "\n"));
            const RunResult run = telk2(dir.path(), {"/FN:0,font.fnt", "/SP", "in.txt", "out.fax"});
            ASSERT_EQ(run.status, 0) << run.out;
            const Bytes fax = read_file(dir / "out.fax");
            // The underline row is coded once; its pixels stay all white.
            EXPECT_EQ(occurrences(fax, coded_line(c.underline_row_codes)), 1);
            const DecodedFax decoded = decode_fax(fax);
            ASSERT_EQ(decoded.pages.size(), 1u);
            for (int y = 0; y < decoded.pages[0].height; ++y) EXPECT_TRUE(decoded.pages[0].row_white(y)) << "row " << y;
        }
    }
}

TEST(FaxFileAsFifo, TheReaderGetsWhatARegularFileHolds)
{
    TempDir dir;
    write_file(dir / "in.txt", text("A letter\n\fon two pages\n"));
    const RunResult regular = telk2(dir.path(), {"/Q", "in.txt", "regular.fax"});
    ASSERT_EQ(regular.status, 0) << regular.out;

    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0);
    // The reader is a second process, as a fax sender at the end of a pipe would be.
    RunResult received;
    std::thread reader([&] { received = run_program("/bin/cat", {"out.fifo"}, dir.path()); });
    const RunResult piped = telk2(dir.path(), {"/Q", "in.txt", "out.fifo"});
    reader.join();

    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(piped.out, regular.out);
    EXPECT_EQ(received.status, 0);
    const Bytes expected = read_file(dir / "regular.fax");
    EXPECT_EQ(Bytes(received.out.begin(), received.out.end()), expected);
    ASSERT_GE(expected.size(), 16u);
    EXPECT_EQ(expected[12], 2);  // the page count, in the header at the start
}

TEST(FaxFileAsFifo, AStoppedRunSendsNothing)
{
    // /SEC finishes and deletes a regular fax file; a reader at the end of a FIFO must not
    // get the unfinished fax instead.
    TempDir dir;
    write_file(dir / "in.txt", text("A letter\n\fon two pages\n"));
    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0);
    RunResult received;
    std::thread reader([&] { received = run_program("/bin/cat", {"out.fifo"}, dir.path()); });
    const RunResult stopped = telk2(dir.path(), {"/Q", "/SEC", "in.txt", "missing.txt", "out.fifo"});
    reader.join();

    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, banner() + "File missing.txt not found !\nTotal 2 page(s).\n");
    EXPECT_EQ(received.status, 0);
    EXPECT_EQ(received.out.size(), 0u);
    struct stat info;
    ASSERT_EQ(lstat((dir / "out.fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(FaxFileOnStandardOutput, TheStreamHoldsOnlyTheFaxAndTheMessagesGoToStandardError)
{
    TempDir dir;
    write_file(dir / "in.txt", text("A letter\n\fon two pages\n"));
    ASSERT_EQ(telk2(dir.path(), {"/Q", "in.txt", "regular.fax"}).status, 0);
    const Bytes regular = read_file(dir / "regular.fax");
    const std::string messages = banner() + "Total 2 page(s).\n";
    // The test's own link to standard output, as /dev/stdout is one: a fault that replaced
    // or removed the fax file then cannot take /dev/stdout with it.
    const std::string to_stdout = stdout_link(dir);

    struct Case {
        const char* name;
        std::string shell;  // run by bash with the program as $0
        const char* file;   // where the fax goes, when not to the captured standard output
        bool diverted;      // the messages on standard error
    };
    const std::vector<Case> cases = {
        {"a link to standard output, a pipe", "exec \"$0\" /Q in.txt -- '" + to_stdout + "'", nullptr, true},
        {"/dev/fd/1, a pipe", "exec \"$0\" /Q in.txt -- /dev/fd/1", nullptr, true},
        {"a link to standard output, a file", "exec \"$0\" /Q in.txt -- '" + to_stdout + "' >out.fax", "out.fax", true},
        {"the file itself", "exec \"$0\" /Q in.txt same.fax >same.fax", "same.fax", true},
        {"another descriptor", "exec \"$0\" /Q in.txt -- /dev/fd/3 3>other.fax", "other.fax", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program("/bin/bash", {"-c", c.shell, telk2_path()}, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes fax = c.file == nullptr ? Bytes(run.out.begin(), run.out.end()) : read_file(dir / c.file);
        EXPECT_EQ(fax, regular);
        EXPECT_EQ(c.diverted ? run.err : run.out, messages);
        if (c.file != nullptr) {
            EXPECT_EQ(c.diverted ? run.out : run.err, "");
        }
        EXPECT_TRUE(is_stdout_link(to_stdout)) << "the link stays";
    }
}

TEST(FaxFileAsFifo, ANullDeviceStaysAccepted)
{
    TempDir dir;
    write_file(dir / "in.txt", text("text\n"));
    // A node of the test's own, so that a fault cannot replace /dev/null.
    const std::string null = null_device(dir);
    if (null.empty()) GTEST_SKIP() << no_device_nodes;
    const RunResult run = telk2(dir.path(), {"/Q", "in.txt", "null"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner() + "Total 1 page(s).\n");
    EXPECT_TRUE(is_character_device(null)) << "the device stays";
}

TEST(StopOnError, DeletesTheFileWrittenThroughASymbolicLink)
{
    TempDir dir;
    write_file(dir / "in.txt", text("text\n"));
    ASSERT_EQ(symlink("target.fax", (dir / "link.fax").c_str()), 0);

    const RunResult stopped = telk2(dir.path(), {"/SEC", "in.txt", "missing.txt", "link.fax"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_FALSE(file_exists_at(dir / "target.fax"));
    struct stat info;
    ASSERT_EQ(lstat((dir / "link.fax").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // Without an error the fax file is written through the link.
    const RunResult done = telk2(dir.path(), {"/SEC", "in.txt", "link.fax"});
    EXPECT_EQ(done.status, 0);
    EXPECT_TRUE(file_exists_at(dir / "target.fax"));
    ASSERT_EQ(lstat((dir / "link.fax").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// Whether each page of the decoded file has ink below its 8 white top lines.
std::vector<bool> pages_with_ink(const DecodedFax& fax)
{
    std::vector<bool> ink;
    for (const FaxPage& page : fax.pages) {
        bool any = false;
        for (int y = 0; y < page.height; ++y) any = any || !page.row_white(y);
        ink.push_back(any);
    }
    return ink;
}

TEST(FormFeedAtLineStart, TheRestOfTheLineIsALineOfItsOwn)
{
    struct Case {
        const char* name;
        std::string document;
        std::vector<bool> ink;  // per page
        int first_ink_row;      // on the last page: where the text after the form feed starts
    };
    const std::vector<Case> cases = {
        {"heading after a form feed", "one\n\fChapter 2\n", {true, true}, 8},
        {"form feed and blanks only", "one\n\f \t\n", {true, false}, -1},
        {"two form feeds and nothing", "one\n\f\f\n", {true, false}, -1},
        {"two form feeds then text", "one\n\f\fText\n", {true, false, true}, 8},
        {"a dot command after the form feed", "one\n\f.lm:2\nText\n", {true, true}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "in.txt", text(c.document));
        const RunResult run = telk2(dir.path(), {"/SP", "/Q", "in.txt", "out.fax"});
        EXPECT_EQ(run.status, 0) << run.out;
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        EXPECT_EQ(pages_with_ink(fax), c.ink);
        if (c.first_ink_row < 0) continue;
        const FaxPage& last = fax.pages.back();
        int first = 0;
        while (first < last.height && last.row_white(first)) ++first;
        EXPECT_EQ(first, c.first_ink_row + 2);  // the built-in capitals start on glyph row 2
    }
}

TEST(FormFeedAtLineStart, TheLeftMarginOfADotCommandAfterItApplies)
{
    TempDir dir;
    write_file(dir / "in.txt", text("\f.lm:2\nT\n"));
    ASSERT_EQ(telk2(dir.path(), {"/SP", "/Q", "in.txt", "out.fax"}).status, 0);
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 2u);
    const FaxPage& page = fax.pages[1];
    int leftmost = page.width;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.is_black(x, y)) leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, 64 + 32);  // the border and a margin of 2 x 16 pixels
    EXPECT_LT(leftmost, 64 + 32 + 16);
}

TEST(ExistingOutput, AFileThatIsNotAFaxFileIsNeverOverwritten)
{
    struct Case {
        const char* name;
        Bytes existing;  // empty: no file
        std::vector<std::string> switches;
        int status;
        bool replaced;
    };
    const Bytes image = pcx_file(make_picture(8, 8, [](int x, int y) { return x == y; }));
    const Bytes old_fax = text(std::string("ZyXEL") + '\0' + "old pages");
    const std::vector<Case> cases = {
        {"an image", image, {}, 12, false},
        {"a document", text("Dear Sir,\n"), {}, 12, false},
        {"five letters of the magic only", text("ZyXEL!"), {}, 12, false},
        {"an earlier error decides the status", text("notes\n"), {"/XYZ"}, 10, false},
        {"an earlier fax file", old_fax, {}, 0, true},
        // Emptied before it is written: nothing of the old pages is left at its end.
        {"a longer earlier fax file", [&] {
             Bytes longer = old_fax;
             longer.resize(100000, 0x55);
             return longer;
         }(), {}, 0, true},
        {"an empty file", Bytes{}, {}, 0, true},
    };
    TempDir fresh_dir;
    write_file(fresh_dir / "in.txt", text("text\n"));
    ASSERT_EQ(telk2(fresh_dir.path(), {"/Q", "in.txt", "out.fax"}).status, 0);
    const Bytes fresh = read_file(fresh_dir / "out.fax");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "in.txt", text("text\n"));
        write_file(dir / "out.fax", c.existing);
        std::vector<std::string> args = c.switches;
        args.insert(args.end(), {"/Q", "in.txt", "out.fax"});
        const RunResult run = telk2(dir.path(), args);
        EXPECT_EQ(run.status, c.status);
        const Bytes after = read_file(dir / "out.fax");
        if (c.replaced) {
            EXPECT_EQ(run.out, banner() + "Total 1 page(s).\n");
            EXPECT_EQ(after, fresh);
        } else {
            EXPECT_EQ(run.out, banner() + "File out.fax exists and is not a fax file !\n");
            EXPECT_EQ(after, c.existing);
        }
    }
}

TEST(ExistingOutput, AnAbsolutePathTakenForASwitchLeavesTheLastNameAlone)
{
    // "telk2 report.txt logo.pcx /tmp/out.fax": the path is an unknown switch (status 10,
    // the first error), the image the last name. The image survives.
    TempDir dir;
    write_file(dir / "report.txt", text("text\n"));
    const Bytes image = pcx_file(make_picture(8, 8, [](int x, int) { return x < 4; }));
    write_file(dir / "logo.pcx", image);
    const RunResult run = telk2(dir.path(), {"report.txt", "logo.pcx", dir / "out.fax"});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, banner() + "File logo.pcx exists and is not a fax file !\n");
    EXPECT_EQ(read_file(dir / "logo.pcx"), image);
    EXPECT_FALSE(file_exists_at(dir / "out.fax"));
}

TEST(FileSizeLimit, AWritePastItFailsAsAWrite)
{
    // Under "ulimit -f 32" (32 KB) each program's output outgrows the limit. The write
    // that passes it fails, the program reports it with its status for an output that
    // cannot be written, and nothing unfinished is left behind, rather than the process
    // being killed by SIGXFSZ half way through its file.
    TempDir dir;
    std::string pages;
    for (int page = 0; page < 20; ++page) pages += "page " + std::to_string(page + 1) + "\n\f";
    write_file(dir / "long.txt", text(pages));
    ASSERT_EQ(telk2(dir.path(), {"/Q", "long.txt", "whole.fax"}).status, 0);
    Bytes pelda(49152);
    for (std::size_t i = 0; i < pelda.size(); ++i) pelda[i] = static_cast<uint8_t>(i * 7);
    write_file(dir / "pelda.fnt", pelda);

    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string output;  // must not be left behind
    };
    const std::vector<Case> cases = {
        {telk2_path(), {"/Q", "long.txt", "out.fax"}, 12, "out.fax"},
        {telk_path(), {"/Q", "long.txt", "out.fax"}, 12, "out.fax"},
        {pdtelkfnt_path(), {"pelda.fnt", "out.fnt"}, 3, "out.fnt"},
        {telkview_path(), {"pbm", "whole.fax", "page"}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<std::string> args = {"-c", "ulimit -f 32 && exec \"$0\" \"$@\"", c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = run_program("/bin/bash", args, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(file_exists_at(dir / c.output));
        }
    }
    // Nothing but what was there and telkview's pages.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "long.txt" || name == "whole.fax" || name == "pelda.fnt" || name.rfind("page-", 0) == 0)
            << name;
    }
}

TEST(PageCount, PastWhatTheHeaderCountsTheRunStopsInsteadOfWritingAWrongCount)
{
    struct Case {
        int pages;
        bool fits;
    };
    // 40,001 once printed a negative total; 65,536 once wrote a header counting 0.
    const std::vector<Case> cases = {{40001, true}, {65535, true}, {65536, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        TempDir dir;
        std::string pages;
        for (int i = 1; i < c.pages; ++i) pages += "x\n\f";
        write_file(dir / "in.txt", pages + "x\n");
        const RunResult run = telk2(dir.path(), {"/Q", "/SP", "in.txt", "out.fax"});
        if (c.fits) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, banner() + "Total " + std::to_string(c.pages) + " page(s).\n");
            const Bytes fax = read_file(dir / "out.fax");
            ASSERT_GE(fax.size(), 16u);
            EXPECT_EQ(fax[12] | fax[13] << 8, c.pages);
        } else {
            EXPECT_EQ(run.status, 12);
            EXPECT_EQ(run.out, banner());
            EXPECT_NE(run.err.find("more than 65535 pages"), std::string::npos) << run.err;
            EXPECT_FALSE(file_exists_at(dir / "out.fax"));
        }
    }
}

}  // namespace
