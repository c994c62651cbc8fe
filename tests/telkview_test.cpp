// telkview end to end: fax files made by telk2 (MH and MR, normal and fine, several pages,
// a page of 20,000 scan lines) shown, checked and handed on, each output read back by an
// independent tool: netpbm's g3topbm, pngtopnm and tifftopnm, libtiff's tiffinfo, tiffcp,
// tiffsplit, tiff2pdf and fax2tiff. Then damaged and hostile files: the fault found and
// reported, the status, no crash, and memory that stays small on a page of a million lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

namespace {

// What one run of telkview left behind, as telkview() below gathers it. The tests tell runs apart
// by status: 0 for a clean file, 1 for faults found, 2 for an input that cannot be read, 3 for an
// output that cannot be written, 4 for a mistake on the command line.
struct ViewRun {
    // The exit code, or 128 plus the signal number when a signal ended the process.
    int status = -1;
    std::string out;
    std::string err;
    long peak_kb = 0;  // telkview's peak resident memory
};

// Runs telkview in `dir` with its standard output and error caught in files (its
// standard output in `stdout_path` instead, when given).
ViewRun telkview(const std::string& dir, const std::vector<std::string>& args, const std::string& stdout_path = "")
{
    // The three catch files lie in the directory under test, so two runs in one directory must not
    // overlap. They are removed before the return, because some tests compare the directory's
    // listing before and after a run.
    const std::string out_path = dir + "/.telkview.out";
    const std::string err_path = dir + "/.telkview.err";
    const std::string peak_path = dir + "/.telkview.peak";
    // Empties the stdio buffers before the fork, so that the child starts without a copy of output
    // still pending here.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A given stdout_path is opened without O_CREAT, so it has to exist already; it is meant
        // for a device, not for a new file. Both files are opened before the chdir below, so
        // relative paths here would count from the test's own directory.
        const int out = stdout_path.empty() ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                            : open(stdout_path.c_str(), O_WRONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and buffers copied from the test process. 126 here and 127
        // after a failed execv follow the shell's convention and match no status that the tests
        // expect of telkview, so a failed start cannot pass for a result.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
        // Started through peak_memory, so that its peak is its own, not this process's.
        std::vector<char*> argv;
        // These strings own the characters that argv points into, so they must live until execv.
        // The const_casts are there because execv takes char* const[]; it does not change the
        // strings.
        const std::string launcher = peak_memory_path();
        const std::string program = telkview_path();
        argv.push_back(const_cast<char*>(launcher.c_str()));
        argv.push_back(const_cast<char*>(peak_path.c_str()));
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        // execv returns only when it fails, so the next line is reached only then.
        execv(launcher.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    ViewRun run;
    // A process killed by signal 11 becomes 139, for example. A crash therefore fails the status
    // check of a test instead of looking like an ordinary exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With a stdout_path there is no catch file for standard output, so run.out stays empty and a
    // test can look only at the status and at standard error.
    const Bytes out = stdout_path.empty() ? read_file(out_path) : Bytes{};
    const Bytes err = read_file(err_path);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    const Bytes peak = read_file(peak_path);
    // std::stol throws on text that does not begin with a number, so a run without a recorded peak
    // cannot pass a memory limit as if it had used 0 KB.
    run.peak_kb = std::stol(std::string(peak.begin(), peak.end()));
    std::remove(peak_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return run;
}

// Runs a converter that writes a PBM on its standard output and reads the image back. The
// redirection is added at the end, so the command may carry its own "2>/dev/null" but no other
// redirection of standard output. A failing converter throws, with what it said in the message,
// which ends the test.
Pbm pbm_of(const std::string& command)
{
    TempDir dir;
    std::string errors;
    if (shell(command + " > " + (dir / "x.pbm"), errors) != 0) throw std::runtime_error(command + " failed: " + errors);
    return read_pbm(read_file(dir / "x.pbm"));
}

// The page as g3topbm decoded it, packed as a PBM is (1 black).
Bytes packed(const FaxPage& page)
{
    // A row is 1728 / 8 = 216 bytes and starts all white (0 bits). The offsets below take that row
    // length for granted, so the page must not be wider than 1728 pixels. Pixel x = 10 lands in
    // byte 1 of its row with the mask 0x80 >> 2 = 0x20, the leftmost pixel being the highest bit.
    Bytes rows(static_cast<std::size_t>(page.height) * 216, 0);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.is_black(x, y)) rows[static_cast<std::size_t>(y) * 216 + static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return rows;
}

// The first row where two page images differ, or -1.
int first_difference(const Bytes& a, const Bytes& b)
{
    // Only the rows that both images have are compared here; the division drops an incomplete last
    // row.
    const std::size_t rows = std::min(a.size(), b.size()) / 216;
    for (std::size_t y = 0; y < rows; ++y)
        if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(y * 216), a.begin() + static_cast<std::ptrdiff_t>((y + 1) * 216),
                        b.begin() + static_cast<std::ptrdiff_t>(y * 216)))
            return static_cast<int>(y);
    // Images that agree as far as both go but differ in length still count as different: 3 rows
    // against the same 3 and 2 more give 3, the first row that one of them lacks. So -1 also
    // vouches for equal sizes.
    return a.size() == b.size() ? -1 : static_cast<int>(rows);
}

// ---------------------------------------------------------------------------------------
// The documents: made once, with every page decoded by g3topbm.

struct Document {
    // The base name of the fax file, without ".fax"; the tests also use it to label their
    // failures.
    std::string name;
    bool fine;
    bool mr;
    std::vector<int> page_lines;  // as decoded by g3topbm
    // One count for each page, in page order, taken from the split of the coded bits and not from
    // telkview.
    std::vector<int> end_of_page_eols;
    std::vector<Bytes> pages;     // g3topbm's pixels, packed
    std::vector<std::size_t> line_bits;  // each page's bits on the line, counted from the split
};

// Fixture for clean files. The fax files are made and decoded once for the whole suite, since the
// tall page makes that slow to repeat, and the tests then share them as read-only data. Each test
// sends telkview's output to a TempDir of its own, so no test changes what the next one reads.
class TelkviewDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const TempDir& dir = *dir_;
        std::string text;
        // 80 numbered lines, no two alike, so that a missing or repeated stretch of text shows as
        // a difference in pixels.
        for (int i = 0; i < 80; ++i) text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog #$%&*@\n";
        write_file(dir / "letter.txt", text);
        // The form feed starts a second page within one text file. It is why mr-normal, made from
        // this file alone, still has the two pages that the tests ask of every document.
        write_file(dir / "break.txt", "first page\n\fsecond page after a break inside the file\n");
        // A diagonal that moves one pixel to the right with each row (row 65 sets x = 1) and a
        // full line at every 1000th row. Neighbouring rows differ, so a scan line that is dropped
        // or doubled far down the page changes the rows compared after it.
        write_file(dir / "tall.pcx", pcx_file(make_picture(64, 20000, [](int x, int y) { return x == y % 64 || y % 1000 == 0; })));
        // The last argument of each entry is the output file and has to be the entry's name plus
        // ".fax", because that is the name read back below. The order matters too: the tests refer
        // to entries 0 and 3 by index.
        const struct {
            const char* name;
            std::vector<std::string> args;
        } made[] = {
            {"mh-normal", {"letter.txt", "break.txt", "mh-normal.fax"}},
            {"mr-fine", {"/HR", "/2D", "letter.txt", "break.txt", "mr-fine.fax"}},
            {"mr-normal", {"/2D", "/SP", "break.txt", "mr-normal.fax"}},
            {"mh-fine-tall", {"/HR", "/SP", "tall.pcx", "letter.txt", "mh-fine-tall.fax"}},
        };
        for (const auto& m : made) {
            // A document that cannot be made ends the setup with an exception that names it,
            // instead of leaving a gap that would shift the indexes.
            const RunResult run = telk2(dir.path(), m.args);
            if (run.status != 0) throw std::runtime_error(std::string("telk2 failed for ") + m.name);
            Document doc;
            doc.name = m.name;
            const Bytes file = read_file(dir / (doc.name + ".fax"));
            // Resolution and coding are read from the flag byte of the file, bit 0 for fine and
            // bit 1 for MR, so the expectations follow what telk2 wrote and not the switches it
            // was given.
            doc.fine = (file[14] & 1) != 0;
            doc.mr = (file[14] & 2) != 0;
            // This decoding is independent of telkview and is the reference for the page heights,
            // the pixels and the EOL counts in all the tests of this fixture.
            const DecodedFax decoded = decode_fax(file);
            doc.end_of_page_eols = decoded.split.end_of_page_eols;
            for (const FaxPage& page : decoded.pages) {
                doc.page_lines.push_back(page.height);
                doc.pages.push_back(packed(page));
            }
            // The split lines (tag bits taken out), the tag bits, the end-of-page sequence,
            // and on the first page the leading EOL.
            for (std::size_t p = 0; p < decoded.split.pages.size(); ++p)
                doc.line_bits.push_back(decoded.split.pages[p].size() +
                                        (doc.mr ? static_cast<std::size_t>(doc.page_lines[p]) : 0) +
                                        static_cast<std::size_t>(decoded.split.end_of_page_eols[p]) * (doc.mr ? 13 : 12) +
                                        (p == 0 ? 16 : 0));
            // The bit count of a page adds up as follows: with 6 EOLs at its end an MH page gets 6
            // * 12 = 72 bits on top of its split lines, an MR page 6 * 13 = 78 and one tag bit for
            // each scan line. The first page gets 16 more for the two bytes of the leading EOL.
            documents_->push_back(doc);
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        // The vector is emptied but not deleted, because its static initialiser runs only once in
        // the process. If the suite is run again in the same process, the setup fills it afresh;
        // without the clear it would hold each document twice and the count of 4 would fail.
        documents_->clear();
    }

    static const std::vector<Document>& documents() { return *documents_; }
    // The path is handed to a telkview that has changed into another directory, so it has to be
    // valid from there. It can be asked for only between the suite's setup and its teardown, while
    // dir_ is set.
    static std::string fax(const Document& doc) { return *dir_ / (doc.name + ".fax"); }

    static TempDir* dir_;
    static std::vector<Document>* documents_;
};

TempDir* TelkviewDocuments::dir_ = nullptr;
// Made at static initialisation, so documents() has a vector to refer to even before the setup has
// run; dir_ has none until then.
std::vector<Document>* TelkviewDocuments::documents_ = new std::vector<Document>;

// Guards what the other tests take for granted. If telk2 came to lay out its pages differently,
// this test would say so directly, where the others might still pass while covering less.
TEST_F(TelkviewDocuments, TheDocumentsAreWhatTheTestsNeed)
{
    ASSERT_EQ(documents().size(), 4u);
    for (const Document& doc : documents()) EXPECT_GE(doc.pages.size(), 2u) << doc.name;
    // Page 1 of mh-fine-tall, the one made from the picture. Its height is what makes the G3 test
    // below leave g3topbm out for this page and rely on fax2tiff.
    EXPECT_GT(documents()[3].page_lines[0], 20000) << "a page past g3topbm's 14,400 lines";
    // The other count that a sound page may end with is 6, so with this page both valid forms of
    // the end-of-page sequence occur in clean files.
    EXPECT_EQ(documents()[0].end_of_page_eols[0], 7) << "a page broken inside a text file";
}

// The whole report is built from the reference data and compared as one string, so a line too
// many, a line missing or a changed wording fails, not only a wrong number.
TEST_F(TelkviewDocuments, InfoReportsTheHeaderAndEveryPageOfACleanFile)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const ViewRun run = telkview(out.path(), {"info", fax(doc)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::size_t pages = doc.page_lines.size();
        std::string expected = "file: " + fax(doc) + "\nsize: " + std::to_string(read_file(fax(doc)).size()) +
                               " bytes\nversion: 2\nline width: 1728\npage count: " + std::to_string(pages) + "\n" +
                               (doc.fine ? "resolution: fine, 196 lines per inch\n" : "resolution: normal, 98 lines per inch\n") +
                               (doc.mr ? "coding: MR, one-dimensional lines with a tag bit after each EOL\n" : "coding: MH\n");
        // Coded bits over 9600 and 14400 bit/s.
        auto line_time = [](std::size_t bits) {
            // For 9600 bits this gives "9600 bits, 1.0 s at 9600 bit/s, 0.7 s at 14400 bit/s". The
            // format must stay the same as telkview's to the letter, because the result is
            // compared as text.
            char text[120];
            std::snprintf(text, sizeof text, "line time: %zu bits, %.1f s at 9600 bit/s, %.1f s at 14400 bit/s\n", bits,
                          static_cast<double>(bits) / 9600, static_cast<double>(bits) / 14400);
            return std::string(text);
        };
        std::size_t all_bits = 0;
        for (std::size_t p = 0; p < pages; ++p) {
            const int eols = doc.end_of_page_eols[p];
            expected += "page " + std::to_string(p + 1) + ": " + std::to_string(doc.page_lines[p]) +
                        " scan lines, end-of-page sequence of " + std::to_string(eols) + " EOLs\n  " +
                        line_time(doc.line_bits[p]);
            all_bits += doc.line_bits[p];
        }
        // All pages together are the file after its header, but for the free bits of its
        // last byte.
        EXPECT_EQ((all_bits + 7) / 8, read_file(fax(doc)).size() - 16);
        // The closing total is worked out from the sum of the bits, not by adding up the rounded
        // seconds of the pages, which could differ in the last digit.
        expected += "pages found: " + std::to_string(pages) + "\n" + line_time(all_bits) + "faults: 0\n";
        EXPECT_EQ(run.out, expected);
    }
}

// Compares the pixels that telkview decodes with those of g3topbm, row by row, so that a failure
// names the first row that differs.
TEST_F(TelkviewDocuments, PbmPagesAreWhatG3topbmDecodes)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const ViewRun run = telkview(out.path(), {"pbm", fax(doc), "page"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            // Files are numbered from 1 and the reference pages from 0.
            const Pbm pbm = read_pbm(read_file(out / ("page-" + std::to_string(p + 1) + ".pbm")));
            EXPECT_EQ(pbm.width, 1728);
            EXPECT_EQ(pbm.height, doc.page_lines[p]);
            EXPECT_EQ(first_difference(pbm.rows, doc.pages[p]), -1) << "page " << p + 1;
        }
        // The name after the last page must not exist: an end-of-page sequence taken for one more,
        // empty page would show here.
        EXPECT_FALSE(file_exists_at(out / ("page-" + std::to_string(doc.pages.size() + 1) + ".pbm")));
    }
}

// Normal resolution has 98 lines per inch against 204 pixels across, so a viewer that takes pixels
// as square would show the page at half its height. Each line is therefore expected twice in the
// PNG, while a fine page keeps its lines as they are: 1000 normal lines make 2000 rows.
TEST_F(TelkviewDocuments, PngPagesShowNormalResolutionLinesTwice)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const ViewRun run = telkview(out.path(), {"png", fax(doc), "page"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            // pngtopnm turns the PNG back into a bitmap, so telkview's PNG writer is judged by a
            // reader that shares no code with it.
            const Pbm png = pbm_of("pngtopnm " + (out / ("page-" + std::to_string(p + 1) + ".png")));
            EXPECT_EQ(png.width, 1728);
            Bytes expected;
            for (int y = 0; y < doc.page_lines[p]; ++y)
                for (int copy = doc.fine ? 1 : 2; copy > 0; --copy)
                    expected.insert(expected.end(), doc.pages[p].begin() + y * 216, doc.pages[p].begin() + (y + 1) * 216);
            EXPECT_EQ(png.height, doc.page_lines[p] * (doc.fine ? 1 : 2));
            EXPECT_EQ(first_difference(png.rows, expected), -1) << "page " << p + 1;
        }
    }
}

// Checks the TIFF in three steps: its tags as tiffinfo prints them, whether libtiff can decode
// every strip without complaint, and at last the pixels of each page against the reference.
TEST_F(TelkviewDocuments, TiffIsClassFThatLibtiffToolsReadBack)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const ViewRun run = telkview(out.path(), {"tiff", fax(doc), "fax.tif"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string tif = out / "fax.tif";
        const int pages = static_cast<int>(doc.pages.size());

        std::string info;
        ASSERT_EQ(shell("tiffinfo " + tif, info), 0) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        // "rror" matches both "Error" and "error". The text is searched as well because a tool may
        // report a problem and still end with status 0.
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        const std::regex directory("TIFF Directory at offset");
        // Counts the directories, since find() would only tell that there is at least one. A TIFF
        // has one directory for each page.
        EXPECT_EQ(std::distance(std::sregex_iterator(info.begin(), info.end(), directory), std::sregex_iterator()), pages);
        for (int p = 0; p < pages; ++p) {
            EXPECT_NE(info.find("Image Width: 1728 Image Length: " + std::to_string(doc.page_lines[static_cast<std::size_t>(p)])),
                      std::string::npos);
            // The page number in the tag counts from 0, so a file of two pages has "0-2" and
            // "1-2".
            EXPECT_NE(info.find("Page Number: " + std::to_string(p) + "-" + std::to_string(pages)), std::string::npos);
        }
        EXPECT_NE(info.find(doc.fine ? "Resolution: 204, 196 pixels/inch" : "Resolution: 204, 98 pixels/inch"), std::string::npos);
        EXPECT_NE(info.find("Compression Scheme: CCITT Group 3"), std::string::npos);
        EXPECT_NE(info.find("FillOrder: lsb-to-msb"), std::string::npos);
        EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos);
        EXPECT_NE(info.find("Subfile Type: multi-page document"), std::string::npos);

        // tiffcp decodes every strip when it writes them uncompressed; tiff2pdf reads all.
        std::string output;
        EXPECT_EQ(shell("tiffcp -c none " + tif + " " + (out / "plain.tif"), output), 0) << output;
        // An empty output matters as much as the status here: a warning about a damaged strip
        // would be printed even if the copy went through.
        EXPECT_EQ(output, "");
        EXPECT_EQ(shell("tiff2pdf -o " + (out / "fax.pdf") + " " + tif, output), 0) << output;
        EXPECT_EQ(output, "");
        // Only a rough check that the PDF holds something; the pixels are compared further down.
        EXPECT_GT(read_file(out / "fax.pdf").size(), 1000u);

        // Each page, split off and decoded by libtiff (through tifftopnm), is the page.
        ASSERT_EQ(shell("cd " + out.path() + " && tiffsplit plain.tif part-", output), 0) << output;
        for (int p = 0; p < pages; ++p) {
            // tiffsplit names its parts by three letters, aaa, aab and so on. Only the last letter
            // is varied here, which is enough for up to 26 pages.
            const std::string part = out / ("part-aa" + std::string(1, static_cast<char>('a' + p)) + ".tif");
            const Pbm page = pbm_of("tifftopnm " + part + " 2>/dev/null");
            EXPECT_EQ(page.height, doc.page_lines[static_cast<std::size_t>(p)]);
            EXPECT_EQ(first_difference(page.rows, doc.pages[static_cast<std::size_t>(p)]), -1) << "page " << p + 1;
        }
    }
}

// Writes every page as a raw G3 file in both bit orders and decodes them with tools of two
// separate origins, libtiff and netpbm.
TEST_F(TelkviewDocuments, G3PagesDecodeWithG3topbmAndFax2tiff)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        // Without an option the lowest bit of each byte comes first, as in the fax file; the next
        // run asks for the opposite order.
        ASSERT_EQ(telkview(out.path(), {"g3", fax(doc), "lsb"}).status, 0);
        ASSERT_EQ(telkview(out.path(), {"g3", fax(doc), "msb", "--msb-first"}).status, 0);
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const std::string lsb = out / ("lsb-" + std::to_string(p + 1) + ".g3");
            const std::string msb = out / ("msb-" + std::to_string(p + 1) + ".g3");
            Bytes reversed = read_file(lsb);
            for (uint8_t& byte : reversed) {
                uint8_t r = 0;
                // Mirrors one byte: bit i goes to bit 7 - i, so 0x01 becomes 0x80 and 0xB2 becomes
                // 0x4D.
                for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((byte >> i) & 1) << (7 - i)));
                byte = r;
            }
            EXPECT_EQ(read_file(msb), reversed) << "--msb-first reverses each byte";
            // libtiff's fax2tiff takes the page whatever its length.
            std::string output;
            // -1 says the lines are coded in one dimension, -L that the lowest bit comes first,
            // and -R gives the lines per inch. The MR documents get -1 as well, so their pages
            // pass only if they are written as plain one-dimensional lines, without the tag bits.
            ASSERT_EQ(shell("fax2tiff -1 -L -R " + std::string(doc.fine ? "196" : "98") + " -o " + (out / "page.tif") + " " + lsb, output), 0)
                << output;
            // Matches "Bad code" and "bad code". The complaint is looked for in the text, because
            // the exit status alone may not tell of a line that could not be decoded.
            EXPECT_EQ(output.find("ad code"), std::string::npos) << output;
            // fax2tiff knows no end-of-page sequence: it takes its five EOLs after the last
            // line's for five empty lines, which it writes white.
            const Pbm via_libtiff = pbm_of("tifftopnm " + (out / "page.tif") + " 2>/dev/null");
            ASSERT_EQ(via_libtiff.height, doc.page_lines[p] + 5);
            Bytes expected = doc.pages[p];
            // The five lines that are added are zero bytes, which is white in a PBM.
            expected.resize(expected.size() + 5 * 216, 0);
            EXPECT_EQ(first_difference(via_libtiff.rows, expected), -1);
            // g3topbm stops at 14,400 lines.
            if (doc.page_lines[p] <= 14400) {
                // -stop_error makes g3topbm fail at the first faulty line instead of patching it,
                // and pbm_of then throws. The lsb file needs -reversebits and the msb file must do
                // without it, so both bit orders are really put to the test.
                EXPECT_EQ(first_difference(pbm_of("g3topbm -reversebits -stop_error " + lsb).rows, doc.pages[p]), -1);
                EXPECT_EQ(first_difference(pbm_of("g3topbm -stop_error " + msb).rows, doc.pages[p]), -1);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Damaged and hostile files.

class TelkviewFaults : public ::testing::Test {
protected:
    // Runs before every test of this fixture, so each one gets a fresh directory with a clean MH
    // and a clean MR file of two pages. An assertion that fails here ends the test before its body
    // runs.
    void SetUp() override
    {
        write_file(dir_ / "a.txt", "A page of text\nwith two lines\n");
        write_file(dir_ / "b.txt", "and a second page\n");
        ASSERT_EQ(telk2(dir_.path(), {"/SP", "a.txt", "b.txt", "mh.fax"}).status, 0);
        ASSERT_EQ(telk2(dir_.path(), {"/SP", "/2D", "a.txt", "b.txt", "mr.fax"}).status, 0);
        // The bytes are kept in memory as well, so that a test can damage a copy, or write over
        // the file, and still have the clean version to compare with.
        mh_ = read_file(dir_ / "mh.fax");
        mr_ = read_file(dir_ / "mr.fax");
    }

    TempDir dir_;
    Bytes mh_;
    Bytes mr_;
};

TEST_F(TelkviewFaults, InfoFindsEachFaultPlantedInADamagedFile)
{
    // Where page 1's second text line is coded: well inside the first page.
    const std::size_t inside = 16 + 2 + 8 * 4 + 40;
    // Takes the file by value: each case changes a copy, so mh_ and mr_ stay clean and the cases
    // do not depend on their order.
    auto with = [](Bytes file, auto change) {
        change(file);
        return file;
    };
    // In the cases below, 00 08 80 is two EOLs, read from the lowest bit of each byte: eleven 0s
    // and a 1, twice, in 24 bits. Cutting 3 bytes from the 6 EOLs at the end thus leaves 4, and
    // adding the three bytes 297 times gives 6 + 594 = 600. Header numbers have their low byte
    // first, so 0 and 8 in bytes 10 and 11 make a width of 0x0800 = 2048.
    const struct {
        const char* name;
        Bytes file;
        int status;
        const char* report;  // in the report (status 1) or on standard error (status 2)
    } cases[] = {
        {"clean MH", mh_, 0, "faults: 0"},
        {"clean MR", mr_, 0, "faults: 0"},
        {"empty", {}, 2, "empty"},
        {"text file", with(Bytes{'h', 'e', 'l', 'l', 'o'}, [](Bytes&) {}), 2, "not a fax file"},
        {"wrong magic", with(mh_, [](Bytes& f) { f[0] = 'z'; }), 2, "not a fax file"},
        {"cut inside the header", Bytes(mh_.begin(), mh_.begin() + 10), 2, "inside its 16-byte header"},
        {"version 3", with(mh_, [](Bytes& f) { f[6] = 3; }), 1, "fault: byte 6: the header's version is 3, not 2"},
        {"line width 2048", with(mh_, [](Bytes& f) { f[10] = 0; f[11] = 8; }), 1, "line width is 2048"},
        {"page count 65535", with(mh_, [](Bytes& f) { f[12] = 0xFF; f[13] = 0xFF; }), 1, "the header counts 65535 pages, the file holds 2"},
        {"page count 1", with(mh_, [](Bytes& f) { f[12] = 1; }), 1, "the header counts 1 page, the file holds 2"},
        {"garbage codes", with(mh_, [inside](Bytes& f) { for (int i = 0; i < 6; ++i) f[inside + static_cast<std::size_t>(i)] = 0x01; }), 1,
         "end-of-page sequence of 6 EOLs, 1 faulty\n  fault: scan line "},
        {"bytes after the last page", with(mh_, [](Bytes& f) { f.push_back(0xA5); f.push_back(0x5A); }), 1,
         "2 bytes after the end of the last page"},
        {"cut inside page 2", Bytes(mh_.begin(), mh_.end() - 30), 1, "the file ends"},
        {"cut after page 1's lines", with(mh_, [this](Bytes& f) { f.resize(18 + split_pages(stream_bits(mh_), false).pages[0].size() / 8); }),
         1, "scan lines, no end-of-page sequence\n  fault: byte "},
        {"end-of-page sequence cut short", with(mh_, [](Bytes& f) { f.resize(f.size() - 3); }), 1,
         "end-of-page sequence of 4 EOLs after the last line, not 6 or 7"},
        // The last page ends with 6 EOLs; one more is 7, still an end-of-page sequence.
        {"end-of-page sequence of 7 EOLs", with(mh_, [](Bytes& f) { f.insert(f.end(), {0x00, 0x08}); }), 0,
         "scan lines, end-of-page sequence of 7 EOLs\n  line time: "},
        {"end-of-page sequence of 8 EOLs", with(mh_, [](Bytes& f) { f.insert(f.end(), {0x00, 0x08, 0x80}); }), 1,
         "end-of-page sequence of 8 EOLs after the last line, not 6 or 7"},
        {"end-of-page sequence of 600 EOLs", with(mh_, [](Bytes& f) { for (int i = 0; i < 297; ++i) f.insert(f.end(), {0x00, 0x08, 0x80}); }), 1,
         "end-of-page sequence of 600 EOLs after the last line, not 6 or 7"},
        {"MR tag bit 0", with(mr_, [](Bytes& f) {
             // The search starts at 18, behind the 16 bytes of header and the 2 of the leading
             // EOL, so it is the EOL of a later scan line that gets changed.
             for (std::size_t i = 18; i + 1 < f.size(); ++i)
                 if (f[i] == 0x01 && f[i + 1] == 0xC0) {
                     // In 0xC0, read from the lowest bit, six 0s are followed by the 1 that ends
                     // the EOL and by the tag bit. 0x40 keeps the EOL and clears just the tag. The
                     // break leaves all later lines as they were, so there is one fault to find.
                     f[i + 1] = 0x40;
                     break;
                 }
         }), 1, "the tag bit after the EOL is 0"},
        {"MR file marked MH", with(mr_, [](Bytes& f) { f[14] = 0; }), 1, "the leading EOL is not 00 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& file = c.file;
        write_file(dir_ / "case.fax", file);
        const ViewRun run = telkview(dir_.path(), {"info", "case.fax"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // With status 1 there is a full report and the fault is looked for in it; with status 2
        // the input was refused, so there is only a message on standard error and standard output
        // must stay empty.
        const std::string& text = c.status == 2 ? run.err : run.out;
        EXPECT_NE(text.find(c.report), std::string::npos) << "looked for \"" << c.report << "\" in:\n" << text;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        } else if (c.status == 1) {
            // The faults have to be mentioned on standard error too, so that they are noticed when
            // the report itself goes into a file.
            EXPECT_NE(run.err.find("fault"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
}

// Both names must give the same status whichever command meets them, and the message must say
// which file it was. A folder is a case of its own because on Linux it can be opened for reading
// and fails only at the first read.
TEST_F(TelkviewFaults, FilesThatCannotBeReadAreStatusTwo)
{
    std::filesystem::create_directory(dir_ / "folder");
    for (const char* name : {"missing.fax", "folder"}) {
        SCOPED_TRACE(name);
        for (const char* command : {"info", "pbm", "tiff"}) {
            std::vector<std::string> args = {command, name};
            // info takes no output name; a second argument would be a command-line mistake with
            // status 4 and would hide the status looked for here.
            if (std::string(command) != "info") args.push_back("out");
            const ViewRun run = telkview(dir_.path(), args);
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        }
    }
}

// Showing a page and handing it on are treated differently: a damaged page is still worth looking
// at, while a TIFF or G3 file made from it would carry the damage to another program.
TEST_F(TelkviewFaults, ADamagedFileStillShowsAsPbmButIsNotHandedOn)
{
    Bytes file = mh_;
    // A single byte in the middle of page 1, at the same offset that the fault table uses for its
    // garbage codes.
    file[16 + 2 + 8 * 4 + 40] = 0x01;
    write_file(dir_ / "damaged.fax", file);
    const ViewRun pbm = telkview(dir_.path(), {"pbm", "damaged.fax", "page"});
    EXPECT_EQ(pbm.status, 1);
    EXPECT_NE(pbm.err.find("telkview: damaged.fax: page 1, scan line"), std::string::npos) << pbm.err;
    EXPECT_TRUE(file_exists_at(dir_ / "page-1.pbm"));
    EXPECT_TRUE(file_exists_at(dir_ / "page-2.pbm"));
    // Page 2 is compared with the clean file, because the damage in page 1 must not carry over
    // into the pages after it.
    EXPECT_EQ(read_pbm(read_file(dir_ / "page-2.pbm")).rows, packed(decode_fax(mh_).pages[1])) << "the undamaged page as it is";

    for (const std::vector<std::string>& args : {std::vector<std::string>{"tiff", "damaged.fax", "out.tif"},
                                                 std::vector<std::string>{"g3", "damaged.fax", "raw"}}) {
        const ViewRun run = telkview(dir_.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("the file has faults, so no"), std::string::npos) << run.err;
    }
    // Being refused is not enough; no file that looks like a result may be left behind either.
    EXPECT_FALSE(file_exists_at(dir_ / "out.tif"));
    EXPECT_FALSE(file_exists_at(dir_ / "raw-1.g3"));
}

// Two ways for an output to fail: its folder does not exist, so it cannot be created, and a device
// that takes no data, so it can be opened but not written.
TEST_F(TelkviewFaults, OutputThatCannotBeWrittenIsStatusThree)
{
    for (const char* command : {"pbm", "png", "tiff", "g3"}) {
        SCOPED_TRACE(command);
        const ViewRun run = telkview(dir_.path(), {command, "mh.fax", "no-such-folder/out"});
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("no-such-folder/out"), std::string::npos) << run.err;
    }
    // A device that fails every write, by its name and as standard output, is reported
    // and left in place (before the mend, root's run removed it). The device is a node of
    // the test's own, so that such a fault cannot take /dev/full.
    const std::string full = full_device(dir_);
    // Making a device node needs rights that the user may lack. The checks above have been made by
    // then; only the device part is skipped.
    if (full.empty()) GTEST_SKIP() << no_device_nodes;
    for (const char* command : {"tiff", "pbm"}) {
        SCOPED_TRACE(command);
        const bool by_name = std::string(command) == "tiff";
        // The tiff run names the device itself, while the pbm run writes to "-" and so reaches it
        // through standard output, which telkview() connects to the path given last.
        const ViewRun run = telkview(dir_.path(), {command, "mh.fax", by_name ? "full" : "-"}, full);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find(by_name ? "full: cannot be written" : "-: cannot be written"), std::string::npos) << run.err;
        EXPECT_TRUE(is_character_device(full)) << "the device stays";
    }
}

// The file is about 4 MB but its page would take 1,000,000 * 216 bytes when decoded, so the peak
// shows whether lines are passed on as they are read or collected first.
TEST_F(TelkviewFaults, AMillionLinePageIsReadInLittleMemory)
{
    // 1,000,000 blank lines (4 bytes each in MH) and the end of the page: 216 MB of pixels.
    Bytes file = {'Z', 'y', 'X', 'E', 'L', 0, 2, 0, 0, 0, 0xC0, 6, 1, 0, 0, 0, 0x00, 0x80};
    // Room for the two loops below: 4 bytes for each of the million lines and 9 for the end of the
    // page.
    file.reserve(file.size() + 4'000'000 + 9);
    for (int i = 0; i < 1'000'000; ++i) file.insert(file.end(), {0xB2, 0x59, 0x01, 0x80});
    // Three times two EOLs, the 6 that info is expected to report.
    for (int i = 0; i < 3; ++i) file.insert(file.end(), {0x00, 0x08, 0x80});
    write_file(dir_ / "million.fax", file);

    // Proves first that the file made by hand counts as clean, with the lines and EOLs intended;
    // otherwise the memory figures below would be about some other path through the program.
    const ViewRun info = telkview(dir_.path(), {"info", "million.fax"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("page 1: 1000000 scan lines, end-of-page sequence of 6 EOLs"), std::string::npos) << info.out;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"png", "million.fax", "page"},
                                                 std::vector<std::string>{"tiff", "million.fax", "million.tif"}}) {
        SCOPED_TRACE(args[0]);
        const ViewRun run = telkview(dir_.path(), args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The sanitizers' own memory is counted too; a page held whole would add 216 MB.
        EXPECT_LT(run.peak_kb, 32 * 1024) << "peak resident memory in KB";
        // Prints the figure even when the test passes, so that slow growth towards the limit can
        // be seen.
        std::cerr << "telkview " << args[0] << " on a page of a million lines: peak " << run.peak_kb / 1024 << " MB\n";
    }
    std::string info_text;
    ASSERT_EQ(shell("tiffinfo " + (dir_ / "million.tif"), info_text), 0) << info_text;
    EXPECT_NE(info_text.find("Image Length: 1000000"), std::string::npos) << info_text;
    // The PNG: 2,000,000 rows, all white (pngtopnm refuses images this tall).
    const Bytes png = read_file(dir_ / "page-1.png");
    // Keeps the four bytes read next within the data.
    ASSERT_GT(png.size(), 24u);
    // A PNG begins with 8 bytes of signature, then the length and type of IHDR, 4 bytes each, and
    // the width in bytes 16 to 19, so the height is in bytes 20 to 23, highest byte first. It is
    // twice the line count because the header made above says normal resolution.
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 2'000'000) << "IHDR height";
}

// Files that get past the header check and then hold nothing sensible. Each has to end with status
// 1 exactly, so a crash or an assertion of the program, which end in other statuses, fails the
// test.
TEST_F(TelkviewFaults, HostileFilesEndWithAMessageAndAStatusNotACrash)
{
    // The seed is fixed and the standard defines the output of mt19937, so the same bytes are
    // tried on every run and a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::pair<std::string, Bytes>> files;
    // A header that is accepted, with a page count of 65535 that the data cannot bear out and with
    // both flag bits set, fine and MR.
    Bytes garbage = {'Z', 'y', 'X', 'E', 'L', 0, 2, 0, 0, 0, 0xC0, 6, 0xFF, 0xFF, 3, 0};
    for (int i = 0; i < 200000; ++i) garbage.push_back(static_cast<uint8_t>(random()));
    files.emplace_back("random codes", garbage);
    // The first 18 bytes of a clean file are its header and leading EOL; keeping them takes the
    // run past those checks and into the decoding of lines.
    Bytes zeros = Bytes(mh_.begin(), mh_.begin() + 18);
    zeros.resize(1 << 20, 0);
    files.emplace_back("a megabyte of zeros", zeros);
    Bytes eols = Bytes(mh_.begin(), mh_.begin() + 18);
    // 200,000 EOLs in a row: an end-of-page sequence that goes on and on, without a single scan
    // line.
    for (int i = 0; i < 100000; ++i) eols.insert(eols.end(), {0x00, 0x08, 0x80});
    files.emplace_back("EOLs only", eols);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        write_file(dir_ / "hostile.fax", bytes);
        for (const char* command : {"info", "pbm", "png", "tiff", "g3"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args = {command, "hostile.fax"};
            // tiff takes the name of one file, the others a prefix to which the page number is
            // added, and info takes neither.
            if (std::string(command) != "info") args.push_back(std::string(command) == "tiff" ? "h.tif" : "h");
            const ViewRun run = telkview(dir_.path(), args);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("telkview: hostile.fax: "), std::string::npos) << run.err;
            // The file can hold a great many faults, so the length of the messages must not grow
            // with their number.
            EXPECT_LT(run.err.size(), 4000u) << "faults on standard error are few, then counted";
        }
    }
}

// ---------------------------------------------------------------------------------------
// A user's files: an output that is the input is refused; a regular output is replaced
// only by a complete new one; anything else is written straight through and kept.

// The names in a directory, to see that nothing was left behind or taken away.
std::string listing(const std::string& dir)
{
    // Only names are gathered, hidden files included, so a forgotten temporary file shows up.
    // Contents have to be compared separately.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so without the sort two listings of the same directory
    // could differ.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

std::string text_of(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The input is reached in each way that it can turn up as an output: by its own name, through a
// symbolic link, through a hard link, and as a page file whose name comes about from prefix and
// number.
TEST_F(TelkviewFaults, AnOutputThatIsTheInputIsRefusedAndTheInputKept)
{
    // Before the mend `tiff same.fax same.fax` deleted the fax file, and through a link
    // cut it to 8 bytes and removed the link.
    std::filesystem::create_symlink("in.fax", dir_ / "link.fax");
    // A second name for the same file. Comparing paths would not reveal this, even after links are
    // resolved; the identity of the file itself has to be looked at.
    std::filesystem::create_hard_link(dir_ / "mh.fax", dir_ / "hard.tif");
    // With the prefix "p", the names p-2.png and p-2.g3 are met only at the second page. The
    // listing must be unchanged all the same, so the clash has to be found before page 1 is
    // written.
    const struct {
        std::string input;
        std::vector<std::string> args;
    } cases[] = {
        {"mh.fax", {"tiff", "mh.fax", "mh.fax"}},
        {"in.fax", {"tiff", "in.fax", "link.fax"}},
        {"mh.fax", {"tiff", "mh.fax", "hard.tif"}},
        {"p-1.pbm", {"pbm", "p-1.pbm", "p"}},
        {"p-2.png", {"png", "p-2.png", "p"}},
        {"p-2.g3", {"g3", "p-2.g3", "p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Puts the clean file in place under the input name of this case. For in.fax it also gives
        // link.fax its target, which does not exist until then.
        write_file(dir_ / c.input, mh_);
        const std::string before = listing(dir_.path());
        const ViewRun run = telkview(dir_.path(), c.args);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("is the fax file being read, so nothing is written over it"), std::string::npos) << run.err;
        // Bytes and listing are both compared: the bytes show that the input was not cut short,
        // the listing that nothing was added or removed.
        EXPECT_EQ(read_file(dir_ / c.input), mh_) << "the fax file is whole";
        EXPECT_EQ(listing(dir_.path()), before) << "no output was opened";
        EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.fax"));
        // The inputs named like page files are cleared away for the next case. mh.fax and in.fax
        // stay, because the links point to them.
        if (c.input != "mh.fax" && c.input != "in.fax") std::filesystem::remove(dir_ / c.input);
    }
}

// Makes writing fail in the middle of the output, where a program that writes over the old file
// directly would already have destroyed it, and checks that the old file and the directory are as
// they were.
TEST_F(TelkviewFaults, AFailedWriteLeavesTheOldFileWholeAndNothingBehind)
{
    // Outputs larger than their fax file (which telkview copies for its second reading):
    // a PBM of a short page of 200 lines, a TIFF of 30 short pages.
    std::string lines;
    // Few lines of text, but at 216 bytes a scan line the PBM goes far beyond the limit of 8 KB:
    // 200 lines are 43,200 bytes.
    for (int i = 0; i < 12; ++i) lines += "x\n";
    write_file(dir_ / "tall.txt", lines);
    ASSERT_EQ(telk2(dir_.path(), {"/SP", "tall.txt", "tall.fax"}).status, 0);
    std::vector<std::string> many = {"/SP"};
    for (int i = 1; i <= 30; ++i) {
        write_file(dir_ / ("p" + std::to_string(i) + ".txt"), "page " + std::to_string(i) + "\n");
        many.push_back("p" + std::to_string(i) + ".txt");
    }
    many.push_back("many.fax");
    ASSERT_EQ(telk2(dir_.path(), many).status, 0);
    // telkview's copy of the input falls under the same limit of 8192 bytes. Both inputs must stay
    // below it, or the run would fail at the copy and the output would not be tested at all.
    ASSERT_LT(read_file(dir_ / "many.fax").size(), 6000u);
    ASSERT_LT(read_file(dir_ / "tall.fax").size(), 6000u);

    const struct {
        std::vector<std::string> args;
        std::string output;  // the user's file, which must stay as it was
        bool limit;          // a file-size limit of 8 KB makes the write fail; else the
                             // second page's name is a folder
        std::string reason;
    } cases[] = {
        {{"pbm", "tall.fax", "old"}, "old-1.pbm", true, "old-1.pbm: cannot be written: File too large"},
        {{"tiff", "many.fax", "old.tif"}, "old.tif", true, "old.tif: cannot be written: TIFFAppendToStrip: Write error"},
        {{"png", "mh.fax", "old"}, "old-2.png", false, "old-2.png: cannot be written: Is a directory"},
        {{"g3", "mh.fax", "old"}, "old-2.g3", false, "old-2.g3: cannot be written: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        if (c.limit)
            write_file(dir_ / c.output, "the user's old file");
        else
            std::filesystem::create_directory(dir_ / c.output);
        // Taken after the old file or folder has been put in place, so it counts as part of what
        // must still be there afterwards.
        const std::string before = listing(dir_.path());
        // bash's ulimit -f counts kilobytes (dash's, 512-byte blocks).
        std::string command = "cd " + dir_.path() + (c.limit ? " && ulimit -f 8 && " : " && ") + telkview_path();
        for (const std::string& arg : c.args) command += " " + arg;
        // bash is named outright because of the unit of its ulimit. The command stands in single
        // quotes, so no argument or path in it may contain one.
        command = "bash -c '" + command + "'";
        std::string output;
        // Going past the file-size limit raises SIGXFSZ, which by default kills the process.
        // Status 3 and the text "File too large" thus also show that telkview lives on to report
        // the failed write and clean up.
        EXPECT_EQ(shell(command, output), 3) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        if (c.limit) {
            EXPECT_EQ(text_of(read_file(dir_ / c.output)), "the user's old file");
            EXPECT_EQ(listing(dir_.path()), before) << "no temporary file left behind";
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(dir_ / c.output));
            std::string first = c.output;
            // Turns "old-2.png" into "old-1.png": find() gives the place of the hyphen, and the
            // digit is one further on.
            first[first.find("-2.") + 1] = '1';
            EXPECT_TRUE(file_exists_at(dir_ / first)) << "the first page, complete, stays";
            std::filesystem::remove(dir_ / first);
            EXPECT_EQ(listing(dir_.path()), before) << "nothing but the first page was made";
        }
        // Clears the name for the next case; in the cases with a limit the old file goes, in the
        // others the empty folder.
        std::filesystem::remove(dir_ / c.output);
    }
}

// An output that is not a regular file cannot be replaced by a finished new one. It must receive
// the same bytes as a regular file would, and must still be there as what it was: a link, a FIFO
// or standard output.
TEST_F(TelkviewFaults, StandardOutputAndFifosAreWrittenStraightThroughAndKept)
{
    // What each command writes into regular files, the reference.
    ASSERT_EQ(telkview(dir_.path(), {"tiff", "mh.fax", "file.tif"}).status, 0);
    ASSERT_EQ(telkview(dir_.path(), {"g3", "mh.fax", "file"}).status, 0);
    ASSERT_EQ(telkview(dir_.path(), {"pbm", "mh.fax", "file"}).status, 0);
    const Bytes tif = read_file(dir_ / "file.tif");
    Bytes g3_pages = read_file(dir_ / "file-1.g3");
    Bytes pbm_pages = read_file(dir_ / "file-1.pbm");
    // The list holds a single element and the loop serves to give it a name. Page 2 is appended to
    // page 1, which is how both are expected on one stream.
    for (const Bytes& more : {read_file(dir_ / "file-2.g3")}) g3_pages.insert(g3_pages.end(), more.begin(), more.end());
    for (const Bytes& more : {read_file(dir_ / "file-2.pbm")}) pbm_pages.insert(pbm_pages.end(), more.begin(), more.end());

    const std::string cd = "cd " + dir_.path() + " && ";
    const std::string view = telkview_path();
    std::string output;
    // Before the mend, the link to standard output (/dev/stdout) was unlinked (as root)
    // after the TIFF was written; the test's own link stands in for it, so that such a
    // fault cannot take /dev/stdout.
    const std::string to_stdout = stdout_link(dir_);
    // The status of a pipeline is that of its last command, here cat, so a failure of telkview
    // would not show in it. That is why the bytes that came through are compared below.
    ASSERT_EQ(shell(cd + view + " tiff mh.fax stdout | cat > piped.tif", output), 0) << output;
    EXPECT_TRUE(is_stdout_link(to_stdout)) << "the link stays";
    EXPECT_EQ(read_file(dir_ / "piped.tif"), tif);
    // The same through "-", which must mean standard output and not a file of that name.
    ASSERT_EQ(shell(cd + view + " tiff mh.fax - | cat > dash.tif", output), 0) << output;
    EXPECT_EQ(read_file(dir_ / "dash.tif"), tif);
    // "-" as the prefix: every page on standard output, one after the other.
    ASSERT_EQ(shell(cd + view + " g3 mh.fax - > pages.g3", output), 0) << output;
    EXPECT_EQ(read_file(dir_ / "pages.g3"), g3_pages);
    ASSERT_EQ(shell(cd + view + " pbm mh.fax - | cat > pages.pbm", output), 0) << output;
    EXPECT_EQ(read_file(dir_ / "pages.pbm"), pbm_pages);
    std::string pages;
    ASSERT_EQ(shell("pnmsplit " + (dir_ / "pages.pbm") + " " + (dir_ / "split-%d.pbm") + " 2>/dev/null && ls " + dir_.path() + " | grep -c split-", pages), 0) << pages;
    // The count from grep shows that the second header is found where the first image ends, so
    // nothing stands between the pages.
    EXPECT_EQ(pages, "2\n") << "netpbm reads the stream as two images";

    // A FIFO: before the mend it was unlinked after the TIFF was written into it.
    ASSERT_EQ(mkfifo((dir_ / "fifo.tif").c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so the reader is started in the background first.
    // timeout turns a hang into a failure after 60 seconds, and the short sleep lets cat write its
    // last bytes before they are compared.
    ASSERT_EQ(shell(cd + "(cat fifo.tif > from-fifo.tif &) && timeout 60 " + view + " tiff mh.fax fifo.tif && sleep 0.2", output), 0) << output;
    EXPECT_EQ(std::filesystem::status(dir_ / "fifo.tif").type(), std::filesystem::file_type::fifo) << "the FIFO stays";
    EXPECT_EQ(read_file(dir_ / "from-fifo.tif"), tif);
    ASSERT_EQ(mkfifo((dir_ / "fifo-1.g3").c_str(), 0600), 0);
    // Only the name of page 1 is a FIFO here; page 2 goes into an ordinary new file in the same
    // run. Each output is thus treated by its own kind, not by that of the first.
    ASSERT_EQ(shell(cd + "(cat fifo-1.g3 > from-fifo.g3 &) && timeout 60 " + view + " g3 mh.fax fifo && sleep 0.2", output), 0) << output;
    EXPECT_EQ(std::filesystem::status(dir_ / "fifo-1.g3").type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(read_file(dir_ / "from-fifo.g3"), read_file(dir_ / "file-1.g3"));
    EXPECT_EQ(read_file(dir_ / "fifo-2.g3"), read_file(dir_ / "file-2.g3"));
    // The TIFF decodes, page by page, to what g3topbm makes of the fax file.
    std::string info;
    ASSERT_EQ(shell("tiffinfo " + (dir_ / "from-fifo.tif"), info), 0) << info;
    // Numbers count from 0, so "1-2" is the second page of two: the stream was written to its end.
    EXPECT_NE(info.find("Page Number: 1-2"), std::string::npos) << info;
}

// A pipe gives its bytes once and cannot be wound back, yet the output must be the same as from a
// regular file. The files made first are the reference for that.
TEST_F(TelkviewFaults, TheInputIsReadOnceAsAStreamFromAPipeOrAFifo)
{
    // Before the mend a FIFO hung (read twice) and standard input read as empty.
    ASSERT_EQ(telkview(dir_.path(), {"png", "mh.fax", "file"}).status, 0);
    ASSERT_EQ(telkview(dir_.path(), {"tiff", "mh.fax", "file.tif"}).status, 0);
    ASSERT_EQ(telkview(dir_.path(), {"g3", "mh.fax", "file"}).status, 0);
    const ViewRun report = telkview(dir_.path(), {"info", "mh.fax"});
    ASSERT_EQ(report.status, 0);
    ASSERT_EQ(mkfifo((dir_ / "fax.fifo").c_str(), 0600), 0);
    const std::string cd = "cd " + dir_.path() + " && ";
    const std::string view = "timeout 60 " + telkview_path();
    // In each command the first %s takes telkview's command and the second the output name. All
    // ways run under timeout, so waiting for a second reading that cannot come fails the test
    // instead of blocking it.
    const struct {
        const char* how;
        std::string command;
    } ways[] = {
        {"a pipe as /dev/stdin", "cat mh.fax | " + view + " %s /dev/stdin %s"},
        {"a pipe as -", "cat mh.fax | " + view + " %s - %s"},
        {"a FIFO", "(cat mh.fax > fax.fifo &) && " + view + " %s fax.fifo %s"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        for (const std::string command : {"png", "tiff", "g3", "info"}) {
            SCOPED_TRACE(command);
            // tiff gets a full file name, info nothing at all and the others the prefix "in",
            // which keeps these outputs apart from the references called "file".
            const std::string output = command == "tiff" ? "in.tif" : command == "info" ? "" : "in";
            char line[512];
            std::snprintf(line, sizeof line, way.command.c_str(), command.c_str(), output.c_str());
            std::string said;
            ASSERT_EQ(shell(cd + line + (command == "info" ? " > report.txt" : ""), said), 0) << said;
            // Nothing may be said on success; a remark about the input not being a regular file
            // would fail here.
            EXPECT_EQ(said, "");
            if (command == "png") {
                for (const char* page : {"-1.png", "-2.png"})
                    EXPECT_EQ(read_file(dir_ / ("in" + std::string(page))), read_file(dir_ / ("file" + std::string(page))));
                // The pages, read back by netpbm, are the pages g3topbm decodes, each line twice.
                const Pbm png = pbm_of("pngtopnm " + (dir_ / "in-2.png"));
                // The fax has normal resolution, so the PNG has two rows for each decoded line.
                // Its second row, bytes 216 to 431, must therefore be the first decoded line
                // again.
                const Bytes decoded = packed(decode_fax(mh_).pages[1]);
                EXPECT_EQ(png.height * 216, static_cast<int>(decoded.size()) * 2);
                EXPECT_EQ(Bytes(png.rows.begin() + 216, png.rows.begin() + 432), Bytes(decoded.begin(), decoded.begin() + 216));
            } else if (command == "tiff") {
                EXPECT_EQ(read_file(dir_ / "in.tif"), read_file(dir_ / "file.tif"));
            } else if (command == "g3") {
                EXPECT_EQ(read_file(dir_ / "in-1.g3"), read_file(dir_ / "file-1.g3"));
                EXPECT_EQ(read_file(dir_ / "in-2.g3"), read_file(dir_ / "file-2.g3"));
            } else {
                // The same report, but for the name and the size, which a stream has not.
                const std::string streamed = text_of(read_file(dir_ / "report.txt"));
                // The report opens with the file's name and its size, and the comparison starts
                // behind them, at "version:". The rest has to agree to the letter.
                const std::size_t from_file = report.out.find("version:");
                ASSERT_NE(from_file, std::string::npos);
                EXPECT_EQ(streamed.substr(streamed.find("version:")), report.out.substr(from_file));
            }
        }
    }
}

// Compares the peak on a small and on a large file of the same kind. A limit on the difference
// holds with and without the sanitizers, whose share is in both figures and cancels out.
TEST_F(TelkviewFaults, FaultsBeforeAPageAreHeldInMemoryThatDoesNotGrowWithTheFile)
{
    // MR EOLs with the tag bit 0 and nothing else: one fault per 13 bits, all met before
    // any page is known to be one. Before the mend they were all held: a 1.6 MB file took
    // 129 MB, a 26 MB one 2 GB.
    auto reproduction = [](std::size_t bytes) {
        Bytes file = {'Z', 'y', 'X', 'E', 'L', 0, 2, 0, 0, 0, 0xC0, 6, 1, 0, 2, 0, 0x00, 0xC0};
        // A small bit buffer: new bits go in above those that wait, and whole bytes leave from the
        // low end, which is the bit order of the fax file. After the first EOL 0x00 is written and
        // 5 bits wait; after the second 0x08 and 0x00 follow and 2 bits wait. At most 7 bits are
        // left over, so 20 are the most it holds.
        std::uint64_t bits = 0;
        int count = 0;
        while (file.size() < bytes) {
            bits |= std::uint64_t{0x800} << count;  // eleven 0s, a 1, the tag bit 0
            count += 13;
            while (count >= 8) {
                file.push_back(static_cast<std::uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        }
        return file;
    };
    // The sanitizers' quarantine of freed memory would hide what is held; without it
    // the test build's peak is its own overhead plus what telkview holds.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0", 1);
    // Status 1 is checked along with the peak, since a run that gave up early would use little
    // memory and prove nothing.
    auto peak_kb = [this](const std::vector<std::string>& args) {
        const ViewRun run = telkview(dir_.path(), args);
        EXPECT_EQ(run.status, 1) << run.err;
        return run.peak_kb;
    };
    // 20 KB against 3 MB, 150 times as many faults: about 12,000 and 1.8 million, at 13 bits each.
    write_file(dir_ / "small.fax", reproduction(20'000));
    write_file(dir_ / "large.fax", reproduction(3'000'000));
    for (const std::string command : {"info", "pbm"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> small_args = {command, "small.fax"};
        std::vector<std::string> large_args = {command, "large.fax"};
        if (command != "info") {
            small_args.push_back("out");
            large_args.push_back("out");
        }
        // The small run is the baseline: the program itself, its libraries and its fixed buffers.
        const long small = peak_kb(small_args);
        const long large = peak_kb(large_args);
        std::cerr << "telkview " << command << " peak: " << small << " KB on 20 KB, " << large << " KB on 3 MB of tag-0 EOLs\n";
        // 1.8 million faults: held, even at 40 bytes each, they would take 70 MB more. The
        // sanitizers' overhead is the same for both sizes, so the difference is reliable.
        EXPECT_LT(large - small, 4 * 1024) << "peak KB on 20 KB: " << small << ", on 3 MB: " << large;
#ifndef __SANITIZE_ADDRESS__
        // GCC defines the macro in a build with the address sanitizer. There the absolute figure
        // would mostly measure the sanitizer, so this limit is left to plain builds.
        EXPECT_LT(large, 16 * 1024) << "peak KB of a build without the sanitizers";
#endif
    }
    // The variable is inherited by every process started from here, so it is taken back and later
    // tests run with the defaults again.
    unsetenv("ASAN_OPTIONS");
}

// Needs no fax file, hence no fixture. That a.fax does not exist is part of the check: a mistake
// must give status 4 and not the 2 of an unreadable file, so the arguments are judged before any
// file is opened.
TEST(TelkviewCommandLine, HelpVersionAndMistakes)
{
    TempDir dir;
    const ViewRun help = telkview(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: telkview info FILE"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ViewRun version = telkview(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "telkview 1.63\n");

    // In turn: no command, an unknown command, no file, an argument too many, no output name, an
    // option that belongs to g3 given to pbm, and an unknown option.
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"show", "a.fax"}, {"info"}, {"info", "a.fax", "b"}, {"pbm", "a.fax"}, {"pbm", "a.fax", "p", "--msb-first"},
        {"tiff", "--bogus", "a.fax", "b.tif"},
    };
    for (const std::vector<std::string>& args : wrong) {
        const ViewRun run = telkview(dir.path(), args);
        EXPECT_EQ(run.status, 4) << testing::PrintToString(args);
        EXPECT_NE(run.err.find("Usage: telkview"), std::string::npos) << run.err;
        // The usage text goes to standard error only, so a mistake in a pipeline does not send it
        // on as if it were data.
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
