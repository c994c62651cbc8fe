// OutputFile: a regular file replaced only by a complete new one (through a link too),
// nothing left behind when abandoned, the input refused under any name, and FIFOs and
// devices written straight through, never truncated or deleted.

#include "view/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "view/output_error.h"

namespace {

namespace fs = std::filesystem;
using telk::OutputFile;

// Gives each test a directory of its own, so that listing() shows whatever an output leaves beside
// its file, and a file left by one test cannot disturb another.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the chosen name over the six X's in place, so it needs a writable
        // string, and dir_ can be set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "output-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
    // the text is in the file when put() returns.
    static void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string get(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string. On a FIFO the open waits for a
        // writer and the read ends when the last writer closes, which the FIFO test relies on.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the directory, so that a temporary file left behind shows.
    std::string listing() const
    {
        std::string names;
        // Each name is followed by a space, and directory order is unspecified, so tests expecting
        // one name compare the text and those expecting several compare its length.
        for (const auto& entry : fs::directory_iterator(dir_)) names += entry.path().filename().string() + " ";
        return names;
    }
    static std::optional<telk::FileIdentity> identity(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        auto id = telk::identity_of(fd);
        close(fd);
        return id;
    }
    // A character device of major number 1 (memory devices: 3 null, 7 full) named `name`
    // in the test's directory; "" when this process may not make one or open it.
    std::string device(const std::string& name, unsigned minor_number) const
    {
        const std::string path = at(name);
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor_number)) != 0) return "";
        // Making the node is not enough: a file system mounted without device support can let
        // mknod() succeed and still refuse the open. The trial open turns that into a skipped
        // test.
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "";
        close(fd);
        return path;
    }
    static void write(OutputFile& out, const std::string& text)
    {
        // ASSERT_EQ returns only from this helper, so the calling test goes on after a failure.
        // Short text may stay in the stdio buffer until a flush or commit().
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out.stream()), text.size());
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, ARegularFileIsReplacedOnlyByACompleteNewOne)
{
    const std::string path = at("out.pbm");
    {
        OutputFile out(path, std::nullopt);
        write(out, "new file");
        std::fflush(out.stream());
        EXPECT_FALSE(fs::exists(path)) << "the name appears only when the file is complete";
        out.commit();
    }
    EXPECT_EQ(get(path), "new file");
    EXPECT_EQ(listing(), "out.pbm ");
    // The mask can be read with umask() only by setting it, so it is put back at once. With a mask
    // of 022 the expected mode is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));

    chmod(path.c_str(), 0640);
    {
        OutputFile out(path, std::nullopt);
        write(out, "abandoned half way");
        std::fflush(out.stream());
        EXPECT_EQ(get(path), "new file") << "the old file stays whole while the new one is written";
    }
    EXPECT_EQ(get(path), "new file") << "an abandoned output leaves the old file as it was";
    EXPECT_EQ(listing(), "out.pbm ") << "and no temporary file";
    {
        OutputFile out(path, std::nullopt);
        write(out, "replaced");
        out.commit();
    }
    EXPECT_EQ(get(path), "replaced");
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640)) << "the replaced file's permissions kept";
}

TEST_F(OutputFileTest, ThroughASymbolicLinkTheFileItLeadsToIsReplaced)
{
    put(at("target.png"), "old");
    // The link's text is relative and is resolved from the link's own directory, not the working
    // directory, so an OutputFile has to follow it from there.
    fs::create_symlink("target.png", at("link.png"));
    OutputFile out(at("link.png"), std::nullopt);
    write(out, "new");
    out.commit();
    EXPECT_TRUE(fs::is_symlink(at("link.png")));
    EXPECT_EQ(get(at("target.png")), "new");
}

TEST_F(OutputFileTest, TheInputIsRefusedUnderAnyNameBeforeAnythingIsOpened)
{
    put(at("in.fax"), "ZyXEL fax");
    fs::create_symlink("in.fax", at("link.fax"));
    // A hard link is an equal name of the same inode: resolving links in the path would not reveal
    // it, while comparing device and inode does.
    fs::create_hard_link(at("in.fax"), at("hard.fax"));
    const auto input = identity(at("in.fax"));
    for (const std::string name : {"in.fax", "link.fax", "hard.fax"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(OutputFile(at(name), input), telk::OutputError);
        EXPECT_THROW(OutputFile(at(name), input, OutputFile::Access::seekable), telk::OutputError);
        EXPECT_THROW(telk::refuse_input_as_output(at(name), input), telk::OutputError);
        EXPECT_EQ(get(at("in.fax")), "ZyXEL fax");
    }
    EXPECT_EQ(listing().size(), std::string("in.fax link.fax hard.fax ").size()) << listing();
    EXPECT_TRUE(fs::is_symlink(at("link.fax")));
    EXPECT_NO_THROW(telk::refuse_input_as_output(at("other.fax"), input));
}

TEST_F(OutputFileTest, AFifoIsWrittenStraightThroughAndNeverDeleted)
{
    const std::string fifo = at("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto access : {OutputFile::Access::sequential, OutputFile::Access::seekable}) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(access)) + (commit ? " committed" : " abandoned"));
            std::string received;
            // The reader needs its own thread, since opening a FIFO for writing normally waits
            // until someone opens it for reading. It gets its end of file when the writer closes,
            // even in the abandoned rounds.
            std::thread reader([&] { received = get(fifo); });
            {
                OutputFile out(fifo, std::nullopt, access);
                write(out, "page data");
                if (commit) out.commit();
            }
            // Joined only after the block has destroyed out: an abandoned output can hold the FIFO
            // open until then, and joining earlier would wait for ever.
            reader.join();
            // Written straight through, data reaches the reader as it is written; a
            // seekable writer's data is copied through only when complete.
            const bool through = access == OutputFile::Access::sequential;
            // The condition groups as (commit || through), so of the four rounds only the
            // abandoned seekable one expects nothing.
            EXPECT_EQ(received, commit || through ? "page data" : "");
            EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO stays";
        }
    }
    EXPECT_EQ(listing(), "pipe ");
}

TEST_F(OutputFileTest, ADeviceIsNeverTruncatedOrDeletedAndItsFailuresAreReported)
{
    // Nodes of the test's own that act as /dev/null and /dev/full: a fault that deleted or
    // replaced the device would otherwise take the machine's.
    const std::string null = device("null", 3);
    const std::string full = device("full", 7);
    if (null.empty() || full.empty()) GTEST_SKIP() << "device nodes cannot be made here (mknod needs root)";
    {
        OutputFile out(null, std::nullopt);
        write(out, "gone");
    }
    EXPECT_EQ(fs::symlink_status(null).type(), fs::file_type::character);
    {
        OutputFile out(full, std::nullopt);
        // The device refuses bytes only when they are really written; these eight are accepted
        // into the stdio buffer, so ENOSPC appears when commit() flushes.
        write(out, "too much");
        try {
            out.commit();
            ADD_FAILURE() << "writing a full device succeeded";
        } catch (const telk::OutputError& error) {
            EXPECT_EQ(std::string(error.what()), full + ": cannot be written: " + std::strerror(ENOSPC));
        }
    }
    EXPECT_EQ(fs::symlink_status(full).type(), fs::file_type::character);
    EXPECT_EQ(listing().size(), std::string("null full ").size()) << "nothing beside them: " << listing();
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsSaidWithItsName)
{
    fs::create_directory(at("folder"));
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {at("folder"), "cannot be written: Is a directory"},
        {at("no-such-folder/out.tif"), "cannot be created: No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            OutputFile out(c.path, std::nullopt);
            ADD_FAILURE() << c.path << " opened";
        } catch (const telk::OutputError& error) {
            EXPECT_EQ(std::string(error.what()), c.path + ": " + c.message);
        }
    }
    // Root passes permission checks whatever the mode, so the refusal can be expected only for
    // another user.
    if (geteuid() != 0) {
        put(at("locked.png"), "keep");
        chmod(at("locked.png").c_str(), 0444);
        EXPECT_THROW(OutputFile(at("locked.png"), std::nullopt), telk::OutputError) << "a write-protected file is kept";
        EXPECT_EQ(get(at("locked.png")), "keep");
    }
}

}  // namespace

namespace {

// What a signal's handler does with the files held: the temporary of an output not yet
// committed goes, the old file stays; once committed, nothing is held.
TEST_F(OutputFileTest, AnUnfinishedTemporaryIsHeldForASignalToRemoveUntilItIsPutInPlace)
{
    put(at("out.pdf"), "old");
    telk::UnfinishedFiles unfinished;
    {
        OutputFile out(at("out.pdf"), std::nullopt, OutputFile::Access::sequential, &unfinished);
        write(out, "new");
        EXPECT_NE(listing(), "out.pdf ") << "the temporary is beside it";
        // Deletes the temporary while out still has it open, as a signal would; the destructor
        // then has to cope with a name already gone.
        unfinished.remove_all();
        EXPECT_EQ(listing(), "out.pdf ");
        EXPECT_EQ(get(at("out.pdf")), "old");
    }
    {
        OutputFile out(at("out.pdf"), std::nullopt, OutputFile::Access::sequential, &unfinished);
        write(out, "new");
        out.commit();
        // commit() has renamed the temporary and released its slot, so this finds nothing to
        // remove and the new out.pdf survives.
        unfinished.remove_all();
        EXPECT_EQ(listing(), "out.pdf ");
        EXPECT_EQ(get(at("out.pdf")), "new");
    }
    // Every slot was given back: four more outputs are held.
    for (int i = 0; i < telk::UnfinishedFiles::capacity; ++i)
        EXPECT_GE(unfinished.hold(at("x").c_str(), 0, 0), 0) << i;
}

}  // namespace
