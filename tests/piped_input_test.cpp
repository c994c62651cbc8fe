// Inputs that cannot be read twice: standard input through a pipe, a process substitution
// and a named FIFO. The converter tells the kind of an input from its first bytes and
// must then convert it from the same stream, so each gives the fax a regular file gives,
// and a FIFO never leaves the run waiting for a second writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "image_files.h"
#include "support.h"

namespace {

// Inputs larger than the bytes looked at to tell the kind and than a stdio buffer, so
// that the bytes read first and those after them both matter.
Bytes long_text()
{
    std::string text = ".PL:40\n";
    for (int line = 0; line < 120; ++line)
        text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog.\n";
    return Bytes(text.begin(), text.end());
}

Bytes noisy_pcx()
{
    return pcx_file(make_picture(800, 300, [](int x, int y) { return (x * 7 + y * 13) % 11 < 4 || (x / 9 + y / 5) % 3 == 0; }));
}

Bytes noisy_png()
{
    PngImage image;
    image.width = 600;
    image.height = 200;
    image.sample = [](uint32_t x, uint32_t y, unsigned) { return (x * 31 + y * 17) % 256; };
    return png_file(image);
}

// Runs bash with `script`, telk2 as $0, the input file as $1; whatever the script does
// is bounded in time, so that a run waiting on a FIFO fails instead of hanging the test.
RunResult run_script(const TempDir& dir, const std::string& script, const std::string& input)
{
    return run_program("/usr/bin/timeout", {"30", "/bin/bash", "-c", script, telk2_path(), input}, dir.path());
}

TEST(PipedInput, GivesTheFaxOfARegularFile)
{
    struct Input {
        const char* name;
        const char* file;
        Bytes bytes;
    };
    const std::vector<Input> inputs = {
        {"text", "in.txt", long_text()},
        {"PCX", "in.pcx", noisy_pcx()},
        {"PNG", "in.png", noisy_png()},
    };
    struct Way {
        const char* name;
        std::string script;  // $0 is telk2, $1 the input; the fax goes to out.fax
    };
    const std::vector<Way> ways = {
        {"a pipe on /dev/stdin", "cat \"$1\" | \"$0\" /Q -- /dev/stdin out.fax"},
        {"a process substitution", "\"$0\" /Q -- <(cat \"$1\") out.fax"},
        {"a named FIFO", "rm -f in.fifo; mkfifo in.fifo; cat \"$1\" >in.fifo & \"$0\" /Q in.fifo out.fax"},
        {"a FIFO included", "rm -f in.fifo; mkfifo in.fifo; cat \"$1\" >in.fifo & "
                            "printf \".INCLUDE:1,in.fifo\\n\" >include.txt; \"$0\" /Q include.txt out.fax"},
    };
    for (const Input& input : inputs) {
        TempDir dir;
        write_file(dir / input.file, input.bytes);
        const RunResult regular = telk2(dir.path(), {"/Q", input.file, "regular.fax"});
        ASSERT_EQ(regular.status, 0) << input.name << ": " << regular.out;
        const Bytes expected = read_file(dir / "regular.fax");
        ASSERT_GT(expected.size(), 16u + 4000u) << input.name;
        write_file(dir / "include.txt", std::string(".INCLUDE:1,") + input.file + "\n");
        ASSERT_EQ(telk2(dir.path(), {"/Q", "include.txt", "included.fax"}).status, 0) << input.name;
        const Bytes expected_included = read_file(dir / "included.fax");
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(input.name) + " through " + way.name);
            const RunResult run = run_script(dir, way.script, input.file);
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(run.out, regular.out);
            const bool included = std::string(way.name) == "a FIFO included";
            ASSERT_TRUE(file_exists_at(dir / "out.fax"));
            EXPECT_EQ(read_file(dir / "out.fax"), included ? expected_included : expected);
        }
    }
}

TEST(PipedInput, AnImageOverlaidFromAFifoIsDrawnUnderTheText)
{
    TempDir dir;
    write_file(dir / "in.pcx", noisy_pcx());
    write_file(dir / "regular.txt", ".OVERLAY:0,in.pcx\nover the image\n");
    ASSERT_EQ(telk2(dir.path(), {"/Q", "regular.txt", "regular.fax"}).status, 0);
    write_file(dir / "fifo.txt", ".OVERLAY:0,in.fifo\nover the image\n");
    const RunResult run =
        run_script(dir, "mkfifo in.fifo; cat \"$1\" >in.fifo & \"$0\" /Q fifo.txt out.fax", "in.pcx");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir / "out.fax"), read_file(dir / "regular.fax"));
}

TEST(PipedInput, ADocumentThroughAPipeIsRefusedSayingWhy)
{
    // Ghostscript reads a document from a file it can seek in; a pipe is not one.
    TempDir dir;
    write_file(dir / "in.ps", "%!PS\n/Helvetica findfont 40 scalefont setfont 100 500 moveto (Hi) show showpage\n");
    const RunResult run = run_script(dir, "cat \"$1\" | \"$0\" /Q -- /dev/stdin out.fax", "in.ps");
    EXPECT_EQ(run.status, 7) << run.out << run.err;
    EXPECT_NE(run.err.find("/dev/stdin: a PostScript document read through a pipe cannot be rendered"),
              std::string::npos)
        << run.err;
}

}  // namespace
