// The font tool run end to end: its messages, the font file it writes, how it treats an
// existing font file when it succeeds and when it fails, and the converter drawing text
// in the fonts it wrote.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "fax_decoder.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

const std::string tool_banner = "PDTELKFNT                      \t  PELDA.FNT to TELK.FNT converter\n\n";
const std::string converting_all = "Converting PELDA_F0 16x16 ...\n"
                                   "Converting PELDA_F1 16x32 ...\n"
                                   "Converting PELDA_F2 24x32 ...\n";
const std::string not_found = "PELDA.FNT  file not found !\n";

constexpr std::size_t pelda_size = 49152;
constexpr std::size_t telk_size = 49238;

// Where each input block starts and how long it is, with the offset of its font's
// header in the output.
struct Block {
    std::size_t input_offset;
    std::size_t size;
    std::size_t header_offset;
};
const Block blocks[] = {{0, 8192, 8}, {8192, 16384, 8226}, {24576, 24576, 24636}};

// A pelda.fnt of `size` bytes in a pseudo-random pattern, so that a glyph copied from the
// wrong place or in the wrong order shows.
Bytes random_pelda(std::size_t size)
{
    Bytes bytes(size);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// The 26 header bytes the tool must write, spelled out byte by byte.
Bytes header_bytes(int bitmap_size, const std::string& name, char resolution, int underline_row,
                   int underline_rows, int width, int height)
{
    Bytes bytes = {static_cast<uint8_t>(bitmap_size & 0xFF), static_cast<uint8_t>(bitmap_size >> 8)};
    Bytes name_field(16, 0);
    std::copy(name.begin(), name.end(), name_field.begin());
    bytes.insert(bytes.end(), name_field.begin(), name_field.end());
    for (int value : {int('F'), int(resolution), underline_row, underline_rows, width, height, 0, 255})
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// An earlier font file of `size` (at least 7) bytes: the magic, then bytes that would show
// if any of them stayed.
Bytes earlier_font_file(std::size_t size)
{
    Bytes bytes = random_pelda(size);
    std::memcpy(bytes.data(), "TELKFNT", 7);
    return bytes;
}

// The whole font file that the tool must make from `pelda` (at least 49152 bytes).
Bytes expected_font_file(const Bytes& pelda)
{
    const Bytes headers[] = {header_bytes(8192, "PELDA_F0 16x16", 'L', 11, 1, 16, 16),
                             header_bytes(16384, "PELDA_F1 16x32", 'H', 25, 2, 16, 32),
                             header_bytes(24576, "PELDA_F2 24x32", 'H', 25, 2, 24, 32)};
    Bytes file = {'T', 'E', 'L', 'K', 'F', 'N', 'T', 3};
    for (int font = 0; font < 3; ++font) {
        EXPECT_EQ(file.size(), blocks[font].header_offset);
        file.insert(file.end(), headers[font].begin(), headers[font].end());
        const auto start = pelda.begin() + static_cast<std::ptrdiff_t>(blocks[font].input_offset);
        file.insert(file.end(), start, start + static_cast<std::ptrdiff_t>(blocks[font].size));
    }
    return file;
}

// The names in `dir`, sorted.
std::vector<std::string> entries(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path)
{
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

mode_t current_umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

RunResult pdtelkfnt(const TempDir& dir)
{
    return run_program(pdtelkfnt_path(), {}, dir.path());
}

TEST(PdtelkfntOutput, CopiesEveryGlyphByteBehindTheThreeHeaders)
{
    const Bytes pelda = random_pelda(pelda_size);
    for (const Block& block : blocks) {
        bool seen[256] = {};
        for (std::size_t i = 0; i < block.size; ++i) seen[pelda[block.input_offset + i]] = true;
        ASSERT_EQ(std::count(std::begin(seen), std::end(seen), true), 256) << "every byte value in every block";
    }
    const Bytes expected = expected_font_file(pelda);
    ASSERT_EQ(expected.size(), telk_size);

    struct Case {
        const char* what;
        std::string input_name;
        std::size_t trailing;  // bytes after the three blocks, which are not read
    };
    const Case cases[] = {
        {"exactly the three blocks", "pelda.fnt", 0},
        {"trailing bytes", "pelda.fnt", 5000},
        {"upper-case input name", "PELDA.FNT", 1},
        {"mixed-case input name", "Pelda.Fnt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes input = pelda;
        const Bytes tail = random_pelda(pelda_size + c.trailing);
        input.insert(input.end(), tail.end() - static_cast<std::ptrdiff_t>(c.trailing), tail.end());
        write_file(dir / c.input_name, input);

        const RunResult run = pdtelkfnt(dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, tool_banner + converting_all);
        ASSERT_TRUE(file_exists_at(dir / "telk.fnt"));
        const Bytes written = read_file(dir / "telk.fnt");
        ASSERT_EQ(written.size(), telk_size);
        EXPECT_TRUE(written == expected) << "first difference at byte "
                                         << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                                                written.begin();
        EXPECT_EQ(entries(dir), (std::vector<std::string>{c.input_name, "telk.fnt"}));
        EXPECT_EQ(mode_of(dir / "telk.fnt"), 0666 & ~current_umask()) << "a new file gets the usual permissions";
    }
}

TEST(PdtelkfntOutput, ReplacesAnExistingFontFileInPlace)
{
    const Bytes pelda = random_pelda(pelda_size);
    const Bytes expected = expected_font_file(pelda);
    const Bytes old_font = earlier_font_file(60000);  // longer than the new file: nothing of it may stay

    struct Case {
        const char* what;
        std::vector<std::string> existing;  // font files already there, each with old_font
        std::string replaced;               // the one that must get the new contents
    };
    const Case cases[] = {
        {"same name", {"telk.fnt"}, "telk.fnt"},
        {"upper case", {"TELK.FNT"}, "TELK.FNT"},
        {"mixed case", {"Telk.Fnt"}, "Telk.Fnt"},
        {"several matches: the first in byte order", {"telk.fnt", "TELK.FNT", "Telk.fnt"}, "TELK.FNT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "pelda.fnt", pelda);
        for (const std::string& name : c.existing) {
            write_file(dir / name, old_font);
            ASSERT_EQ(chmod((dir / name).c_str(), 0640), 0);
        }

        const RunResult run = pdtelkfnt(dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, tool_banner + converting_all);
        EXPECT_TRUE(read_file(dir / c.replaced) == expected);
        EXPECT_EQ(mode_of(dir / c.replaced), 0640u) << "permissions kept";
        std::vector<std::string> names = c.existing;
        names.push_back("pelda.fnt");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(entries(dir), names) << "no second font file beside the one replaced, no temporary left";
        for (const std::string& name : c.existing)
            if (name != c.replaced) {
                EXPECT_TRUE(read_file(dir / name) == old_font) << name << " untouched";
            }
    }
}

TEST(PdtelkfntOutput, TheInputAndFilesThatAreNotFontFilesAreNeverOverwritten)
{
    const Bytes pelda = random_pelda(pelda_size);
    const Bytes notes = {'D', 'e', 'a', 'r', ' ', 'S', 'i', 'r', ',', '\n'};
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> setup;
        std::vector<std::string> args;  // none: the defaults, pelda.fnt into telk.fnt
        std::string message;            // empty: written
    };
    const std::vector<Case> cases = {
        {"the input itself", [](const TempDir&) {}, {"pelda.fnt", "pelda.fnt"},
         "Font file pelda.fnt is also the input file !\n"},
        {"the input under another name", [](const TempDir& dir) { fs::create_hard_link(dir / "pelda.fnt", dir / "copy.fnt"); },
         {"pelda.fnt", "copy.fnt"}, "Font file copy.fnt is also the input file !\n"},
        {"a link to the input", [](const TempDir& dir) { fs::create_symlink("pelda.fnt", dir / "link.fnt"); },
         {"pelda.fnt", "link.fnt"}, "Font file link.fnt is also the input file !\n"},
        {"a document", [&](const TempDir& dir) { write_file(dir / "notes.txt", notes); }, {"pelda.fnt", "notes.txt"},
         "File notes.txt exists and is not a font file !\n"},
        {"a document named telk.fnt", [&](const TempDir& dir) { write_file(dir / "telk.fnt", notes); }, {},
         "File telk.fnt exists and is not a font file !\n"},
        {"six letters of the magic only", [](const TempDir& dir) { write_file(dir / "telk.fnt", std::string("TELKFN")); },
         {}, "File telk.fnt exists and is not a font file !\n"},
        {"an empty file", [](const TempDir& dir) { write_file(dir / "out.fnt", Bytes{}); }, {"pelda.fnt", "out.fnt"}, ""},
        {"an earlier font file", [](const TempDir& dir) { write_file(dir / "out.fnt", earlier_font_file(100)); },
         {"pelda.fnt", "out.fnt"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "pelda.fnt", pelda);
        c.setup(dir);
        const std::vector<std::string> before = entries(dir);
        std::vector<Bytes> contents;
        for (const std::string& name : before) contents.push_back(fs::is_regular_file(dir / name) ? read_file(dir / name) : Bytes{});

        const RunResult run = run_program(pdtelkfnt_path(), c.args, dir.path());
        const std::string output = c.args.empty() ? "telk.fnt" : c.args[1];
        if (c.message.empty()) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, tool_banner + converting_all);
            EXPECT_TRUE(read_file(dir / output) == expected_font_file(pelda));
            continue;
        }
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, tool_banner + c.message);
        EXPECT_NE(run.err.find("(status 3)"), std::string::npos) << run.err;
        EXPECT_EQ(entries(dir), before) << "nothing created";
        for (std::size_t i = 0; i < before.size(); ++i)
            if (fs::is_regular_file(dir / before[i])) {
                EXPECT_TRUE(read_file(dir / before[i]) == contents[i]) << before[i] << " untouched";
            }
    }
}

TEST(PdtelkfntOutput, ReplacesTheFileASymbolicLinkLeadsTo)
{
    TempDir dir;
    const Bytes pelda = random_pelda(pelda_size);
    write_file(dir / "pelda.fnt", pelda);
    fs::create_directory(dir / "fonts");
    write_file(dir / "fonts/shared.fnt", std::string("TELKFNT old"));
    fs::create_symlink("fonts/shared.fnt", dir / "TELK.FNT");

    const RunResult run = pdtelkfnt(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "TELK.FNT")) << "the link stays a link";
    EXPECT_TRUE(read_file(dir / "fonts/shared.fnt") == expected_font_file(pelda));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"TELK.FNT", "fonts", "pelda.fnt"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "fonts"), fs::directory_iterator()), 1)
        << "no temporary left beside the real file";
}

// A FIFO (or a device) by the output's name is written straight through: renaming a new
// file over it would delete the FIFO that a reader waits on.
TEST(PdtelkfntOutput, AFontFileWrittenToStandardOutputHoldsTheFontAlone)
{
    TempDir dir;
    write_file(dir / "pelda.fnt", random_pelda(pelda_size));
    const RunResult to_file = run_program(pdtelkfnt_path(), {"pelda.fnt", "telk.fnt"}, dir.path());
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const Bytes font = read_file(dir / "telk.fnt");
    // Standard output is a pipe here: the messages go to standard error instead. The
    // output is named by a link of the test's own, as /dev/stdout names it, so that a
    // fault that replaced the output cannot replace /dev/stdout.
    const std::string to_stdout = stdout_link(dir);
    const RunResult run = run_program(pdtelkfnt_path(), {"pelda.fnt", to_stdout}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(font.begin(), font.end()));
    EXPECT_NE(run.err.find("PDTELKFNT"), std::string::npos) << run.err;
    EXPECT_TRUE(is_stdout_link(to_stdout)) << "the link stays";
}

TEST(PdtelkfntOutput, AFifoIsWrittenThroughAndStaysAFifo)
{
    TempDir dir;
    const Bytes pelda = random_pelda(pelda_size);
    write_file(dir / "pelda.fnt", pelda);
    ASSERT_EQ(mkfifo((dir / "telk.fnt").c_str(), 0600), 0);
    Bytes received;
    std::thread reader([&] {
        const int fd = open((dir / "telk.fnt").c_str(), O_RDONLY);
        if (fd < 0) return;
        uint8_t chunk[4096];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0) received.insert(received.end(), chunk, chunk + got);
        close(fd);
    });
    const RunResult run = pdtelkfnt(dir);
    reader.join();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, tool_banner + converting_all);
    EXPECT_TRUE(received == expected_font_file(pelda));
    struct stat info {};
    ASSERT_EQ(lstat((dir / "telk.fnt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"pelda.fnt", "telk.fnt"}));
}

TEST(PdtelkfntInput, MissingInputWritesNothing)
{
    const Bytes old_font = earlier_font_file(1000);
    struct Case {
        const char* what;
        bool old_font_file;
        bool input_is_directory;
    };
    const Case cases[] = {
        {"empty directory", false, false},
        {"existing font file", true, false},
        {"a directory named pelda.fnt", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.old_font_file) write_file(dir / "telk.fnt", old_font);
        if (c.input_is_directory) fs::create_directory(dir / "pelda.fnt");
        const std::vector<std::string> before = entries(dir);

        const RunResult run = pdtelkfnt(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, tool_banner + not_found);
        EXPECT_EQ(entries(dir), before) << "nothing created";
        if (c.old_font_file) {
            EXPECT_TRUE(read_file(dir / "telk.fnt") == old_font) << "the old font file is untouched";
        }
    }
}

TEST(PdtelkfntInput, ShortInputWritesNothing)
{
    const Bytes old_font = earlier_font_file(1000);
    for (std::size_t size : {std::size_t{0}, std::size_t{8191}, std::size_t{30000}, pelda_size - 1}) {
        for (bool old_font_file : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, old font file " << old_font_file);
            TempDir dir;
            write_file(dir / "pelda.fnt", random_pelda(size));
            if (old_font_file) write_file(dir / "telk.fnt", old_font);
            const std::vector<std::string> before = entries(dir);

            const RunResult run = pdtelkfnt(dir);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, tool_banner + "PELDA.FNT  file too short: " + std::to_string(size) +
                                   " bytes, 49152 needed !\n");
            EXPECT_EQ(entries(dir), before);
            if (old_font_file) {
                EXPECT_TRUE(read_file(dir / "telk.fnt") == old_font);
            }
        }
    }
}

// Input whose length is not known beforehand (a pipe) that ends inside the second block:
// the first font has been written by then, and must not reach the font file.
TEST(PdtelkfntInput, InputEndingWhileReadIsCaughtAndTheTemporaryRemoved)
{
    TempDir dir;
    const Bytes old_font = earlier_font_file(1000);
    write_file(dir / "telk.fnt", old_font);
    ASSERT_EQ(mkfifo((dir / "pelda.fnt").c_str(), 0600), 0);
    const Bytes data = random_pelda(10000);

    std::thread feeder([&] {
        // Wait for the tool to open the pipe for reading, then feed it and close it.
        int fd = -1;
        for (int tries = 0; tries < 3000 && fd < 0; ++tries) {
            fd = open((dir / "pelda.fnt").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        const ssize_t written = write(fd, data.data(), data.size());
        EXPECT_EQ(written, static_cast<ssize_t>(data.size()));
        close(fd);
    });
    const RunResult run = pdtelkfnt(dir);
    feeder.join();

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, tool_banner + "Converting PELDA_F0 16x16 ...\n"
                                     "PELDA.FNT  file too short: 10000 bytes, 49152 needed !\n");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"pelda.fnt", "telk.fnt"}));
    EXPECT_TRUE(read_file(dir / "telk.fnt") == old_font);
}

// Restores a resource limit and a signal disposition when it goes.
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

struct OutputFailure {
    const char* what;
    std::function<void(const TempDir&)> setup;
    rlim_t file_size_limit;  // 0: none
    std::string out;
    std::vector<std::string> after;  // the directory's names afterwards
};

// Runs pdtelkfnt in the directory as an unprivileged user (nobody) when the test runs as
// root, for whom permissions do not hold; the directory and what is in it become that
// user's first, so that only their modes forbid writing.
RunResult pdtelkfnt_unprivileged(const TempDir& dir)
{
    if (geteuid() != 0) return pdtelkfnt(dir);
    const passwd* user = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    const uid_t uid = user != nullptr ? user->pw_uid : 65534;
    const gid_t gid = nogroup != nullptr ? nogroup->gr_gid : user != nullptr ? user->pw_gid : 65534;
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(lchown(entry.path().c_str(), uid, gid), 0);
    EXPECT_EQ(chown(dir.path().c_str(), uid, gid), 0);
    // The program runs from a copy that the user can reach, wherever the build lies (a
    // checkout under /root is closed to others).
    TempDir tools;
    EXPECT_EQ(chmod(tools.path().c_str(), 0755), 0);
    const std::string program = tools / "pdtelkfnt";
    fs::copy_file(pdtelkfnt_path(), program);
    EXPECT_EQ(chmod(program.c_str(), 0755), 0);
    return run_program("/usr/bin/setpriv",
                       {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups", program},
                       dir.path());
}

// Runs each case over a complete pelda.fnt: status 3, the message, no temporary left
// and every font file that was there unchanged.
void check_output_failures(const std::vector<OutputFailure>& cases, const Bytes& old_font, bool unprivileged = false)
{
    for (const OutputFailure& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "pelda.fnt", random_pelda(pelda_size));
        c.setup(dir);

        RunResult run;
        if (c.file_size_limit != 0) {
            FileSizeLimit limit(c.file_size_limit);
            run = pdtelkfnt(dir);
        } else {
            run = unprivileged ? pdtelkfnt_unprivileged(dir) : pdtelkfnt(dir);
        }
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(entries(dir), c.after) << "no temporary left";
        for (const std::string& name : c.after)
            if (name != "pelda.fnt" && fs::is_regular_file(dir / name)) {
                EXPECT_TRUE(read_file(dir / name) == old_font) << name << " untouched";
            }
    }
}

TEST(PdtelkfntOutput, FailureToWriteLeavesTheOldFontFileAndNoTemporary)
{
    const Bytes old_font = earlier_font_file(1000);
    check_output_failures(
        {
            {"telk.fnt is a directory", [](const TempDir& dir) { fs::create_directory(dir / "telk.fnt"); }, 0,
             tool_banner + converting_all + "Cannot replace telk.fnt: Is a directory !\n", {"pelda.fnt", "telk.fnt"}},
            {"the disk takes only 30000 bytes", [&](const TempDir& dir) { write_file(dir / "TELK.FNT", old_font); },
             30000, tool_banner + converting_all + "Cannot write TELK.FNT: File too large !\n",
             {"TELK.FNT", "pelda.fnt"}},
        },
        old_font);
}

// Run as an unprivileged user when the test runs as root.
TEST(PdtelkfntOutput, PermissionsThatForbidWritingAreHonoured)
{
    const Bytes old_font = earlier_font_file(1000);
    const std::string refused = tool_banner + "Cannot create telk.fnt: Permission denied !\n";
    check_output_failures(
        {
            {"read-only directory",
             [&](const TempDir& dir) {
                 write_file(dir / "telk.fnt", old_font);
                 chmod(dir.path().c_str(), 0555);
             },
             0, refused, {"pelda.fnt", "telk.fnt"}},
            {"read-only directory, no font file yet", [](const TempDir& dir) { chmod(dir.path().c_str(), 0555); }, 0,
             refused, {"pelda.fnt"}},
            {"write-protected font file",
             [&](const TempDir& dir) {
                 write_file(dir / "telk.fnt", old_font);
                 chmod((dir / "telk.fnt").c_str(), 0444);
             },
             0, refused, {"pelda.fnt", "telk.fnt"}},
        },
        old_font, true);
}

// The converter drawing the letter 'A' in each converted font. Each font's 'A' has its own
// pattern; every other glyph is paper.
TEST(PdtelkfntFonts, ConverterDrawsTextInTheConvertedFonts)
{
    struct FontShape {
        int width;
        int height;
    };
    const FontShape shapes[] = {{16, 16}, {16, 32}, {24, 32}};
    auto ink = [](int font, int x, int y) { return (x * 3 + y * y + font) % 7 == 0 || (font == 2 && x == 23); };

    Bytes pelda(pelda_size, 0xFF);
    for (int font = 0; font < 3; ++font) {
        const int stride = (shapes[font].width + 7) / 8;
        const std::size_t glyph = blocks[font].input_offset + 'A' * static_cast<std::size_t>(stride * shapes[font].height);
        for (int y = 0; y < shapes[font].height; ++y)
            for (int x = 0; x < shapes[font].width; ++x)
                if (ink(font, x, y)) pelda[glyph + static_cast<std::size_t>(y * stride + x / 8)] &= ~(0x80 >> (x % 8));
    }
    auto glyph_row = [&](int font, int y) {
        std::string row;
        for (int x = 0; x < shapes[font].width; ++x) row += ink(font, x, y) ? '#' : '.';
        return row;
    };

    struct Case {
        std::vector<std::string> switches;
        int font;
        int first_row;  // the glyph rows drawn: first_row, first_row + step, ...
        int step;
        int lines;      // scan lines of the text line
    };
    const Case cases[] = {
        {{"/FN:2,telk.fnt"}, 2, 1, 2, 16},        // an 'H' font in normal resolution: odd rows
        {{"/FN:2,telk.fnt", "/HR"}, 2, 0, 1, 32},  // in fine resolution: every row once
        {{"/F2"}, 2, 1, 2, 16},                    // the default "TELK.FNT" finds "telk.fnt"
        {{"/F1"}, 1, 1, 2, 16},
        {{"/F0"}, 0, 0, 1, 16},                    // an 'L' font: every row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.front() + (c.switches.size() > 1 ? " " + c.switches.back() : ""));
        TempDir dir;
        write_file(dir / "pelda.fnt", pelda);
        ASSERT_EQ(pdtelkfnt(dir).status, 0);
        write_file(dir / "a.txt", std::string("A\n"));
        std::vector<std::string> args = {"a.txt", "out.fax"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());

        const RunResult run = telk2(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, banner() + "Reading a.txt...\nTotal 1 page(s).\n");
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        ASSERT_EQ(fax.pages.size(), 1u);
        const FaxPage& page = fax.pages[0];
        const int width = shapes[c.font].width;
        EXPECT_TRUE(page.row_white(7));
        for (int line = 0; line < c.lines; ++line) {
            EXPECT_EQ(page.row(8 + line, 64, 64 + width), glyph_row(c.font, c.first_row + line * c.step))
                << "scan line " << line;
            EXPECT_EQ(page.row(8 + line, 0, 64) + page.row(8 + line, 64 + width, 1728),
                      std::string(1728 - width, '.'))
                << "scan line " << line << " outside the glyph";
        }
        EXPECT_TRUE(page.row_white(8 + c.lines)) << "the text line ends there";
    }
}

TEST(PdtelkfntFonts, TheConvertedFileHoldsThreeFonts)
{
    TempDir dir;
    write_file(dir / "pelda.fnt", random_pelda(pelda_size));
    ASSERT_EQ(pdtelkfnt(dir).status, 0);
    write_file(dir / "a.txt", std::string("A\n"));
    const RunResult run = telk2(dir.path(), {"a.txt", "out.fax", "/F3"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, banner() + "Requested fontno 4 not in fontfile\nReading a.txt...\nTotal 1 page(s).\n");
}

}  // namespace
