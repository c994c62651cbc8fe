#include "common/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

using namespace telk;

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ReplacementFile, TheNewFileLiesBesideTheOldAndTakesItsPermissions)
{
    TempDir dir;
    const std::string target = dir / "font.fnt";
    write_file(target, std::string("old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);

    const Replacement made = create_replacement(target);
    ASSERT_GE(made.fd, 0);
    EXPECT_FALSE(made.write_protected);
    EXPECT_EQ(fs::path(made.temporary).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(fs::path(made.temporary).filename().string().rfind("font.fnt.", 0), 0u) << made.temporary;
    EXPECT_EQ(mode_of(made.temporary), 0640u);
    EXPECT_EQ(read_file(target), Bytes({'o', 'l', 'd'})) << "the old file stays whole until renamed over";
    close(made.fd);
}

TEST(ReplacementFile, ANewNameGetsTheModeTheUmaskAllows)
{
    TempDir dir;
    const mode_t mask = umask(027);
    const Replacement made = create_replacement(dir / "new.fnt");
    umask(mask);
    ASSERT_GE(made.fd, 0);
    EXPECT_EQ(mode_of(made.temporary), 0640u);
    EXPECT_FALSE(fs::exists(dir / "new.fnt"));
    close(made.fd);
}

TEST(ReplacementFile, AWriteProtectedFileIsNotReplaced)
{
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    const std::string target = dir / "kept.fnt";
    write_file(target, std::string("kept"));
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    const Replacement made = create_replacement(target);
    EXPECT_LT(made.fd, 0);
    EXPECT_TRUE(made.write_protected);
    EXPECT_TRUE(made.temporary.empty());
}

TEST(ReplacementFile, ASymbolicLinkLeadsToTheFileReplaced)
{
    TempDir dir;
    fs::create_directory(dir / "fonts");
    write_file(dir / "fonts/shared.fnt", std::string("x"));
    fs::create_symlink("fonts/shared.fnt", dir / "link.fnt");
    EXPECT_EQ(fs::path(replaced_file(dir / "link.fnt")), fs::canonical(dir / "fonts/shared.fnt"));
    EXPECT_EQ(replaced_file(dir / "fonts/shared.fnt"), dir / "fonts/shared.fnt");
    EXPECT_EQ(replaced_file(dir / "none.fnt"), dir / "none.fnt");
}

}  // namespace
