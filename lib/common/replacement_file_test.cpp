/*
 * Checks how a new file is made beside the one it is to replace: which name a symbolic link leads
 * to, which owner and permissions the new file gets, and which targets are refused. The tests look
 * at the descriptor, name and flags returned and at the files on disk; the final rename is left
 * out, so the old file must still be found whole. The umask, errno and the user id belong to the
 * process or thread, not to a test. The umask is therefore put back, errno is cleared before it is
 * checked, and root is given up only in a child process.
 */
#include "common/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

using namespace telk;

namespace {

namespace fs = std::filesystem;

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type. If
// stat fails, the failure is recorded and the result is 0.
mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The unprivileged user and group that tests run as root hand files and work to.
struct Unprivileged {
    uid_t uid;
    gid_t gid;
};

// Without a user "nobody" both ids are 65534; with the user but no group "nogroup", the user's own
// primary group is taken.
Unprivileged unprivileged()
{
    const passwd* user = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (user == nullptr) return {65534, 65534};
    return {user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

TEST(ReplacementFile, TheNewFileLiesBesideTheOldAndTakesItsOwnerAndPermissions)
{
    TempDir dir;
    const std::string target = dir / "font.fnt";
    write_file(target, std::string("old"));
    // 0640 differs from the 0600 that mkostemp gives a new file, so the check below can tell that
    // the permissions were really copied.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // As root the old file can belong to someone else, whose it stays; otherwise it is ours.
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (geteuid() == 0) {
        owner = unprivileged().uid;
        group = unprivileged().gid;
        ASSERT_EQ(chown(target.c_str(), owner, group), 0);
    }

    const Replacement made = create_replacement(target);
    ASSERT_GE(made.fd, 0);
    EXPECT_FALSE(made.write_protected);
    EXPECT_EQ(fs::path(made.temporary).parent_path(), fs::path(target).parent_path());
    // rfind with position 0 can match only at the start, so this tests that the temporary name
    // begins with the target's name and a dot.
    EXPECT_EQ(fs::path(made.temporary).filename().string().rfind("font.fnt.", 0), 0u) << made.temporary;
    EXPECT_EQ(mode_of(made.temporary), 0640u);
    struct stat info {};
    ASSERT_EQ(fstat(made.fd, &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(read_file(target), Bytes({'o', 'l', 'd'})) << "the old file stays whole until renamed over";
    close(made.fd);
}

TEST(ReplacementFile, ANewNameGetsTheModeTheUmaskAllows)
{
    TempDir dir;
    // With this mask a new file gets 0666 & ~027 = 0640.
    const mode_t mask = umask(027);
    const Replacement made = create_replacement(dir / "new.fnt");
    // The mask is put back before the first ASSERT, which leaves the test when it fails and would
    // otherwise pass the changed mask on to later tests.
    umask(mask);
    ASSERT_GE(made.fd, 0);
    EXPECT_EQ(mode_of(made.temporary), 0640u);
    // Only the temporary name exists so far; the target appears with the rename, which is the
    // caller's part.
    EXPECT_FALSE(fs::exists(dir / "new.fnt"));
    close(made.fd);
}

// What create_replacement made of a file of `mode` in the directory, as the unprivileged
// user when the test runs as root (root may write any file): a child process gives up
// root for good and reports through its exit status.
struct Outcome {
    bool made;  // a descriptor and a name
    bool write_protected;
};

Outcome replace_without_privilege(const TempDir& dir, const std::string& name, mode_t mode)
{
    // Runs either in this process or in the child. The file is written first and given its mode
    // afterwards, so that a mode such as 0444 does not stand in the way of writing its content.
    auto attempt = [&]() -> Outcome {
        const std::string target = dir / name;
        write_file(target, std::string("kept"));
        if (chmod(target.c_str(), mode) != 0) return {false, false};
        const Replacement made = create_replacement(target);
        if (made.fd >= 0) close(made.fd);
        return {made.fd >= 0 && !made.temporary.empty(), made.write_protected};
    };
    if (geteuid() != 0) return attempt();
    const Unprivileged user = unprivileged();
    // The directory is the test's own; the user may write in it.
    EXPECT_EQ(chown(dir.path().c_str(), user.uid, user.gid), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The order matters: setgroups and setgid need root, so they come before setuid, which
        // gives it up. The last test makes sure that it is really gone, for root would pass the
        // access check on a protected file.
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0 || geteuid() == 0) _exit(9);
        // No exception may leave the child, or it would carry on as a second copy of the test
        // program. _exit ends it without running exit handlers or flushing output buffers copied
        // from the parent.
        try {
            const Outcome outcome = attempt();
            // Bit 0 says made and bit 1 write-protected, so proper outcomes are 0 to 3, and 8 and
            // 9 are left for failures of the child itself. A protected file that was not replaced
            // gives 2.
            _exit((outcome.made ? 1 : 0) | (outcome.write_protected ? 2 : 0));
        } catch (...) {
            _exit(8);
        }
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 4) << "the child failed as the unprivileged user: " << status;
    return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

TEST(ReplacementFile, AWriteProtectedFileIsNotReplaced)
{
    TempDir dir;
    // The writable file is the control: it shows that the refusal below comes from the mode 0444
    // and not from the missing privilege or the directory.
    const Outcome writable = replace_without_privilege(dir, "open.fnt", 0644);
    EXPECT_TRUE(writable.made);
    EXPECT_FALSE(writable.write_protected);
    const Outcome kept = replace_without_privilege(dir, "kept.fnt", 0444);
    EXPECT_FALSE(kept.made);
    EXPECT_TRUE(kept.write_protected);
    EXPECT_EQ(read_file(dir / "kept.fnt"), Bytes({'k', 'e', 'p', 't'}));
}

TEST(ReplacementFile, ASymbolicLinkLeadsToTheFileReplaced)
{
    TempDir dir;
    fs::create_directory(dir / "fonts");
    write_file(dir / "fonts/shared.fnt", std::string("x"));
    fs::create_symlink("fonts/shared.fnt", dir / "link.fnt");
    // The link's file exists, so the answer comes from realpath. It is compared with the canonical
    // path because the temporary directory may itself be reached through a link.
    EXPECT_EQ(fs::path(replaced_file(dir / "link.fnt")), fs::canonical(dir / "fonts/shared.fnt"));
    // A plain file and a name that does not exist come back exactly as given, not resolved.
    EXPECT_EQ(replaced_file(dir / "fonts/shared.fnt"), dir / "fonts/shared.fnt");
    EXPECT_EQ(replaced_file(dir / "none.fnt"), dir / "none.fnt");
}

TEST(ReplacementFile, ALinkToAFileNotYetMadeLeadsToWhereTheFileIsToBe)
{
    TempDir dir;
    fs::create_directory(dir / "fonts");
    fs::create_directory(dir / "links");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
        std::string written;                                      // the name written
        std::string replaced;                                     // the file made
    };
    // In the chain, links/c.fnt holds "d.fnt", which gives links/d.fnt; that holds
    // "../fonts/d.fnt", which gives links/../fonts/d.fnt. The ".." stays in the name because the
    // steps are joined as text: realpath cannot resolve a file that is not there.
    const Case cases[] = {
        {"relative, from the link's own directory", {{"links/a.fnt", "../fonts/a.fnt"}}, "links/a.fnt", "links/../fonts/a.fnt"},
        {"absolute", {{"links/b.fnt", dir / "fonts/b.fnt"}}, "links/b.fnt", dir / "fonts/b.fnt"},
        {"a chain of links", {{"links/c.fnt", "d.fnt"}, {"links/d.fnt", "../fonts/d.fnt"}}, "links/c.fnt",
         "links/../fonts/d.fnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);
        EXPECT_EQ(replaced_file(dir / c.written), c.replaced[0] == '/' ? c.replaced : dir / c.replaced);
    }
    // A loop of links is left as it is: nothing is made, no link replaced.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    errno = 0;
    // replaced_file gives up after 40 links and returns a name that is still a link.
    // create_replacement sees this with lstat and sets ELOOP before it makes any temporary file.
    const Replacement looped = create_replacement(replaced_file(dir / "loop1"));
    EXPECT_LT(looped.fd, 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(looped.temporary.empty());
}

TEST(ReplacementFile, NothingIsMadeUnderDevProcOrSys)
{
    struct Case {
        std::string target;
        bool refused;
    };
    TempDir dir;
    fs::create_symlink("/proc/self", dir / "self");
    // The directory of the target decides, not the target itself, so "/proc" counts as lying in
    // "/". "self/fd/9" resolves through the link to a directory below /proc. "/devices/x" passes
    // because a match needs the whole component "/dev", not just the same first letters.
    const Case cases[] = {
        {"/dev/full", true},
        {"/dev/stdout", true},
        {"/proc/self/fd/1", true},
        {"/sys/kernel/x", true},
        {"/proc", false},  // in the root
        {dir / "self/fd/9", true},  // through a link of a directory
        {"/dev/shm/x.pdf", false},
        {dir / "x.pdf", false},
        {"/devices/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(in_system_directory(c.target), c.refused) << c.target;
    errno = 0;
    // The refusal comes before a temporary file is tried, so there is no name to remove, and the
    // flag tells this case from other failures.
    const Replacement made = create_replacement("/proc/self/fd/1");
    EXPECT_LT(made.fd, 0);
    EXPECT_TRUE(made.system_directory);
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(made.temporary.empty());
}

TEST(ReplacementFile, TheUmaskIsReadWithoutBeingChanged)
{
    TempDir dir;
    // Of 0666 these masks leave 0640, 0664 and 0600, so a fixed answer such as the fallback 022
    // could not pass.
    for (const mode_t mask : {mode_t{027}, mode_t{002}, mode_t{077}}) {
        const mode_t before = umask(mask);
        EXPECT_EQ(process_umask(), mask);
        // A new file gets what the mask leaves of 0666, and the mask stays as it was.
        const Replacement made = create_replacement(dir / ("new-" + std::to_string(mask)));
        ASSERT_GE(made.fd, 0);
        struct stat info {};
        ASSERT_EQ(fstat(made.fd, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
        close(made.fd);
        // umask returns the mask it replaces, so this one call restores the old mask and shows
        // that the tested one was still in force.
        EXPECT_EQ(umask(before), mask);
    }
}

}  // namespace
