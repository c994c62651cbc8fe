#include "common/rereadable_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "support.h"

using namespace telk;

namespace {

constexpr std::size_t remembered = 1024;

// 3000 bytes of a pattern that no shifted copy matches.
std::vector<uint8_t> pattern()
{
    std::vector<uint8_t> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// A stream over the read end of a pipe that holds `bytes` and is closed for writing.
std::FILE* piped(const std::vector<uint8_t>& bytes)
{
    int ends[2];
    if (pipe(ends) != 0) return nullptr;
    const bool written = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    std::FILE* file = fdopen(ends[0], "rb");
    if (!written || file == nullptr) {
        close(ends[0]);
        return nullptr;
    }
    return file;
}

std::vector<uint8_t> read_rest(std::FILE* file)
{
    std::vector<uint8_t> rest;
    for (int c; (c = std::getc(file)) != EOF;) rest.push_back(static_cast<uint8_t>(c));
    return rest;
}

TEST(RereadableStream, APipeIsReadFromItsStartAgainAfterItsHead)
{
    const std::vector<uint8_t> bytes = pattern();
    // Buffered as the text reader reads it, and unbuffered as the image reader does.
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        std::FILE* file = rereadable_stream(piped(bytes), remembered);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fileno(file), -1);  // the pipe was wrapped
        if (!buffered) std::setvbuf(file, nullptr, _IONBF, 0);
        uint8_t head[remembered];
        ASSERT_EQ(std::fread(head, 1, sizeof head, file), sizeof head);
        EXPECT_TRUE(std::equal(head, head + sizeof head, bytes.begin()));
        // Back into the head, to its start, and forward past it.
        ASSERT_EQ(std::fseek(file, 128, SEEK_SET), 0);
        EXPECT_EQ(std::getc(file), bytes[128]);
        ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
        EXPECT_EQ(std::ftell(file), 0);
        EXPECT_EQ(read_rest(file), bytes);
        // Past the head, its start is gone.
        EXPECT_NE(std::fseek(file, 0, SEEK_SET), 0);
        EXPECT_EQ(errno, ESPIPE);
        std::fclose(file);
    }
}

TEST(RereadableStream, SeekingForwardDropsTheBytesBetween)
{
    const std::vector<uint8_t> bytes = pattern();
    std::FILE* file = rereadable_stream(piped(bytes), remembered);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 2000, SEEK_SET), 0);
    EXPECT_EQ(read_rest(file), std::vector<uint8_t>(bytes.begin() + 2000, bytes.end()));
    // No position lies past the end, and the end is not known beforehand.
    EXPECT_NE(std::fseek(file, 5000, SEEK_SET), 0);
    EXPECT_EQ(std::getc(file), EOF);
    EXPECT_NE(std::fseek(file, 0, SEEK_END), 0);
    std::fclose(file);
}

TEST(RereadableStream, ARegularFileIsItselfAndNullStaysNull)
{
    TempDir dir;
    write_file(dir / "file", std::string("regular"));
    std::FILE* opened = std::fopen((dir / "file").c_str(), "rb");
    ASSERT_NE(opened, nullptr);
    std::FILE* file = rereadable_stream(opened, remembered);
    EXPECT_EQ(file, opened);
    std::fclose(file);

    errno = ENOENT;
    EXPECT_EQ(rereadable_stream(nullptr, remembered), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
