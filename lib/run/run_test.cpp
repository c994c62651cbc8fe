// The run called in-process: it must do exactly what the programs do, with relative
// names taken from its directory instead of the process's, its messages going to the
// stream it is given, side by side with another run on another thread, and without
// ending the process when it stops.

#include "run/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fax_decoder.h"
#include "fixtures.h"
#include "support.h"

using namespace telk;

namespace {

// A stdio stream writing into memory.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_))
    {
        if (file_ == nullptr) throw std::runtime_error("open_memstream failed");
    }
    ~MemoryStream()
    {
        std::fclose(file_);
        std::free(buffer_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    std::string text()
    {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// One in-process run in `dir`, its messages caught as run_program catches a program's.
RunResult run_in_process(Variant variant, const std::string& dir, const std::vector<std::string>& args)
{
    MemoryStream messages;
    MemoryStream diagnostics;
    RunConfig config;
    config.variant = variant;
    config.messages = messages.file();
    config.diagnostics = diagnostics.file();
    config.directory = dir;
    const int status = run_converter(config, args);
    return {status, messages.text()};
}

// The built program of the variant, run in `dir`.
RunResult run_built_program(Variant variant, const std::string& dir, const std::vector<std::string>& args)
{
    return variant == Variant::dos ? telk_dos(dir, args) : telk2(dir, args);
}

const char* variant_name(Variant variant)
{
    return variant == Variant::dos ? "telk" : "telk2";
}

// Every file of a directory with its bytes, so that two runs' directories can be compared
// whole: what was written, what was deleted, what was left alone.
std::map<std::string, Bytes> directory_files(const std::string& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

void expect_same_run(const RunResult& in_process, const RunResult& program, const std::string& in_process_dir,
                     const std::string& program_dir)
{
    EXPECT_EQ(in_process.status, program.status);
    EXPECT_EQ(in_process.out, program.out);
    EXPECT_EQ(directory_files(in_process_dir), directory_files(program_dir));
}

// A picture with ink on every line, different for each `seed`.
Picture test_picture(int width, int height, int seed)
{
    return make_picture(width, height, [seed](int x, int y) { return (x / (4 + seed) + y / (3 + seed)) % 3 == 0; });
}

// The image laid under the text: wider than any of the text's lines, so that its right
// part shows alone.
Picture overlay_picture()
{
    return test_picture(600, 60, 0);
}

// The inputs of the comparisons: a text that lays an image under its lines, the image
// also as an input of its own, and a configuration file that only the run's directory has.
void write_overlay_inputs(const std::string& dir)
{
    write_file(dir + "/a.txt", std::string("Above the image\n"
                                           ".OVERLAY:2,logo.pcx\n"
                                           "Text over the image\n"
                                           "\tand a second line\n"
                                           "Below\n"));
    write_file(dir + "/logo.pcx", pcx_file(overlay_picture()));
    write_file(dir + "/telk.cnf", std::string("sp\n"));
}

TEST(RunConverter, InProcessRunsMatchThePrograms)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool fax_left;
    };
    const Case cases[] = {
        {"text with an overlay image, then the image", {"a.txt", "logo.pcx", "out.fax"}, 0, true},
        {"a missing input", {"a.txt", "missing.txt", "out.fax"}, 1, true},
        {"stop on error deletes the fax file", {"/SEC", "a.txt", "missing.txt", "out.fax"}, 1, false},
        {"the usage text", {"a.txt"}, 1, false},
    };
    for (const Variant variant : {Variant::telk2, Variant::dos}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(variant_name(variant)) + ": " + c.name);
            TempDir in_process_dir;
            TempDir program_dir;
            write_overlay_inputs(in_process_dir.path());
            write_overlay_inputs(program_dir.path());

            const RunResult in_process = run_in_process(variant, in_process_dir.path(), c.args);
            const RunResult program = run_built_program(variant, program_dir.path(), c.args);
            expect_same_run(in_process, program, in_process_dir.path(), program_dir.path());
            EXPECT_EQ(in_process.status, c.status);
            EXPECT_EQ(file_exists_at(in_process_dir / "out.fax"), c.fax_left);
            EXPECT_EQ(in_process.out.rfind(banner(), 0), 0u) << in_process.out;
        }
    }
}

// The overlay comparison means something only if the image is really drawn under the
// text; the independent decoder shows that it is.
TEST(RunConverter, InProcessOverlayRunDrawsTheImage)
{
    TempDir dir;
    write_overlay_inputs(dir.path());
    const RunResult run = run_in_process(Variant::telk2, dir.path(), {"a.txt", "out.fax"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, banner() + "Reading a.txt...\nReading logo.pcx... [600 width,  60 lines]\nTotal 1 page(s).\n");
    const DecodedFax fax = decode_fax_file(dir / "out.fax");
    ASSERT_EQ(fax.pages.size(), 1u);
    // A short page (telk.cnf says so): 8 blank lines, then four text lines of 16 scan lines.
    const FaxPage& page = fax.pages[0];
    ASSERT_EQ(page.height, 8 + 4 * 16);
    // From the second text line on, the image lies 2 steps of 16 pixels into the text
    // area, taking every second of its lines in normal resolution. Past the end of the
    // longest text line (25 characters) only the image shows.
    const Picture picture = overlay_picture();
    const int image_x = 64 + 32;
    const int alone = 25 * 16 - 32 + 16;
    const int first = 8 + 16;
    for (int y = 0; y < page.height; ++y) {
        const int line = 2 * (y - first) + 1;
        const std::string expected = y >= first && line < picture.height
                                         ? picture.rows[static_cast<std::size_t>(line)].substr(alone)
                                         : std::string(static_cast<std::size_t>(picture.width - alone), '.');
        EXPECT_EQ(page.row(y, image_x + alone, image_x + picture.width), expected) << "scan line " << y;
    }
}

// A document of several pages with images, different for each seed, and the switches
// its run is given.
struct Document {
    Variant variant;
    std::vector<std::string> args;
};

Document write_document(const std::string& dir, int seed)
{
    std::string letter;
    for (int line = 0; line < 25; ++line) {
        letter += "Line " + std::to_string(line) + " of document " + std::to_string(seed) + "\n";
        if (line == 4) letter += ".OVERLAY:" + std::to_string(seed) + ",logo.pcx\n";
        if (line == 12) letter += "\f";
        if (line == 16) letter += ".INCLUDE:" + std::to_string(3 * seed) + ",stamp.pcx\n";
    }
    write_file(dir + "/letter.txt", letter);
    write_file(dir + "/notes.txt", "Notes " + std::to_string(seed) + "\n\tindented\n\x1b" "Uunderlined\n");
    write_file(dir + "/logo.pcx", pcx_file(test_picture(200 + 40 * seed, 90, seed)));
    write_file(dir + "/stamp.pcx", pcx_file(test_picture(64, 40 + 10 * seed, seed + 1)));
    if (seed == 1) return {Variant::telk2, {"letter.txt", "stamp.pcx", "notes.txt", "out.fax", "/HR"}};
    return {Variant::dos, {"/2D", "/SC:2", "letter.txt", "notes.txt", "logo.pcx", "out.fax"}};
}

TEST(RunConverter, TwoRunsOnTwoThreadsMatchTheProgramsRunOneAfterTheOther)
{
    constexpr int documents = 2;
    TempDir program_dirs[documents];
    RunResult programs[documents];
    for (int d = 0; d < documents; ++d) {
        const Document document = write_document(program_dirs[d].path(), d + 1);
        programs[d] = run_built_program(document.variant, program_dirs[d].path(), document.args);
        ASSERT_EQ(programs[d].status, 0) << programs[d].out;
        const DecodedFax fax = decode_fax_file(program_dirs[d] / "out.fax");
        EXPECT_EQ(fax.pages.size(), 4u) << "document " << d + 1;
    }

    // Runs of two threads meet at the start so that they overlap; a few rounds give them
    // more chances to get in each other's way.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dirs[documents];
        Document document[documents];
        for (int d = 0; d < documents; ++d) document[d] = write_document(dirs[d].path(), d + 1);
        RunResult results[documents];
        std::latch start(documents);
        std::vector<std::thread> threads;
        for (int d = 0; d < documents; ++d)
            threads.emplace_back([&, d] {
                start.arrive_and_wait();
                results[d] = run_in_process(document[d].variant, dirs[d].path(), document[d].args);
            });
        for (std::thread& thread : threads) thread.join();
        for (int d = 0; d < documents; ++d) {
            SCOPED_TRACE("document " + std::to_string(d + 1));
            expect_same_run(results[d], programs[d], dirs[d].path(), program_dirs[d].path());
        }
    }
}

TEST(RunConverter, AStoppedRunLeavesNoFaxFileAndTheProcessGoesOn)
{
    TempDir dir;
    write_file(dir / "a.txt", std::string("text\n"));
    // An unknown dot command is recorded without stopping; the stop it then turns on
    // ends the run at the missing input, with the error that came first.
    write_file(dir / "b.txt", std::string(".BOGUS\n.SEC\nline\n"));
    const auto inputs = directory_files(dir.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string messages;
    };
    const Case cases[] = {
        {{"/SEC", "a.txt", "missing.txt", "out.fax"}, 1, "Reading a.txt...\nFile missing.txt not found !\nTotal 1 page(s).\n"},
        {{"b.txt", "missing.txt", "out.fax"}, 10, "Reading b.txt...\nFile missing.txt not found !\nTotal 1 page(s).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult stopped = run_in_process(Variant::telk2, dir.path(), c.args);
        EXPECT_EQ(stopped.status, c.status);
        EXPECT_EQ(stopped.out, banner() + c.messages);
        EXPECT_FALSE(file_exists_at(dir / "out.fax"));
        EXPECT_EQ(directory_files(dir.path()), inputs) << "the inputs stay as they were";

        // The process goes on, and the next run in it starts afresh: no stop-on-error, no
        // error carried over.
        const RunResult next = run_in_process(Variant::telk2, dir.path(), {"a.txt", "out.fax"});
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.out, banner() + "Reading a.txt...\nTotal 1 page(s).\n");
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        EXPECT_EQ(fax.pages[0].height, 1078);
        EXPECT_FALSE(fax.pages[0].row_white(8 + 8)) << "the text is drawn";
        std::filesystem::remove(dir / "out.fax");
    }
}

}  // namespace
