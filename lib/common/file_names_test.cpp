/*
 * Checks how file names are looked up where the file system tells case apart: a name is taken as
 * given if it exists, else matched ignoring case one component at a time, with backslashes read as
 * separators. The lookup tests build a small tree in a temporary directory, make a Files with or
 * without a base directory, and compare the exact path string it gives back. Some of them change
 * the current directory, which the whole process shares, and rely on a scoped object to change it
 * back. The last tests cover copying a name into a fixed buffer and reading text lines with CR LF
 * ends and Ctrl-Z.
 */
#include "common/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support.h"

using namespace telk;

namespace {

// What find_file gives for `name`, or "(none)".
std::string found(const Files& files, const std::string& name)
{
    std::string path;
    // The path is read only after a successful lookup. A failed one becomes a fixed text, so a
    // table can hold both outcomes in one column.
    return files.find_file(name.c_str(), path) ? path : std::string("(none)");
}

// Makes `dir` the current directory for as long as it lives.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& dir)
    {
        // The old directory is saved before the change. If either call fails the constructor
        // throws with the current directory unchanged, and the destructor does not run for the
        // unfinished object.
        if (getcwd(previous_, sizeof previous_) == nullptr) throw std::runtime_error("getcwd failed");
        if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
    }
    // A failure is recorded rather than thrown, because an exception leaving a destructor ends the
    // program. The tests declare this object after the TempDir it enters, so it is destroyed first
    // and the process has left that directory before the TempDir goes.
    ~CurrentDirectory() { EXPECT_EQ(chdir(previous_), 0) << "back to " << previous_; }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    char previous_[name_capacity];
};

// The tree the lookups search: differing case at every level, and two entries that match
// a name ignoring case.
void make_docs(const TempDir& dir, const std::string& under = "")
{
    // A directory given in `under` must already exist, since each mkdir makes one level only; for
    // the same reason Docs is made before Docs/Sub.
    const std::string root = under.empty() ? dir.path() : dir / under;
    mkdir((root + "/Docs").c_str(), 0755);
    mkdir((root + "/Docs/Sub").c_str(), 0755);
    write_file(root + "/Docs/Sub/Letter.TXT", std::string("x"));
    // exact.txt and EXACT.TXT, like b.txt and B.txt below, are separate files only where the file
    // system tells case apart; elsewhere the second write would land in the first file.
    write_file(root + "/Docs/exact.txt", std::string("x"));
    write_file(root + "/Docs/EXACT.TXT", std::string("x"));
    write_file(root + "/Docs/b.txt", std::string("x"));
    write_file(root + "/Docs/B.txt", std::string("x"));
}

// Absolute names lead where they say, whatever the base directory.
TEST(FileNames, FindsFilesAsGivenElseIgnoringCaseWithBackslashes)
{
    TempDir dir;
    make_docs(dir);
    TempDir elsewhere;
    make_docs(elsewhere);  // a base holding the same tree must not be looked at
    const std::string root = dir.path();
    struct Case {
        std::string name;
        std::string result;
    };
    // For "/docs/b.TXT" nothing exists as given, so "docs" becomes "Docs", and of b.txt and B.txt
    // the second is expected because 'B' (0x42) sorts before 'b' (0x62). The components "." and
    // ".." stay in the result as written; the path is not shortened.
    const Case cases[] = {
        {root + "/Docs/Sub/Letter.TXT", root + "/Docs/Sub/Letter.TXT"},
        {root + "/docs/sub/letter.txt", root + "/Docs/Sub/Letter.TXT"},
        {root + "\\DOCS\\SUB\\LETTER.TXT", root + "/Docs/Sub/Letter.TXT"},
        {root + "/Docs/exact.txt", root + "/Docs/exact.txt"},  // as given first
        {root + "/Docs/Exact.txt", root + "/Docs/EXACT.TXT"},  // "EXACT.TXT" < "exact.txt"
        {root + "/docs/b.TXT", root + "/Docs/B.txt"},
        {root + "/Docs/./sub/../Sub/letter.txt", root + "/Docs/./Sub/../Sub/Letter.TXT"},
        {root + "/Docs/missing.txt", "(none)"},
        {root + "/Nowhere/letter.txt", "(none)"},
        {"", "(none)"},
    };
    // Each case runs without a base and with one. A name wrongly joined to the base would give a
    // path under `elsewhere`, or none at all.
    for (const std::string& base : {std::string(), elsewhere.path()}) {
        const Files files(base);
        for (const Case& c : cases) EXPECT_EQ(found(files, c.name), c.result) << c.name << " base " << base;
        EXPECT_EQ(files.path_of((root + "/Docs/b.txt").c_str()), root + "/Docs/b.txt") << "base " << base;
    }
}

// With no base, results stay relative to the current directory and are not turned into absolute
// paths.
TEST(FileNames, RelativeNamesStayRelative)
{
    TempDir dir;
    write_file(dir / "TELK.CNF", std::string("hr\n"));
    const CurrentDirectory current(dir.path());
    const Files files;
    // path_of keeps the case it was given, while find_file below answers with the case found on
    // disk.
    EXPECT_EQ(files.path_of("telk.cnf"), "telk.cnf");
    EXPECT_EQ(found(files, "telk.cnf"), "TELK.CNF");
    EXPECT_EQ(found(files, ".\\telk.cnf"), "./TELK.CNF");
    EXPECT_TRUE(files.file_exists("Telk.Cnf"));
}

// Relative names are looked up under the base directory, never in the current one, and
// the lookup ignoring case works there as it does anywhere.
TEST(FileNames, RelativeNamesResolveUnderTheBase)
{
    TempDir dir;
    make_docs(dir);
    write_file(dir / "TELK.CNF", std::string("hr\n"));
    TempDir current_dir;
    // Both files are decoys. only-here.txt exists in the current directory alone, and this
    // TELK.CNF starts with 'x' where the base's starts with 'h', so the read further down shows
    // which of the two was opened.
    write_file(current_dir / "only-here.txt", std::string("x"));
    write_file(current_dir / "TELK.CNF", std::string("x"));
    const CurrentDirectory current(current_dir.path());

    const Files files(dir.path());
    EXPECT_EQ(files.base(), dir.path());
    // Neither out.fax nor a directory "sub" exists here: path_of joins base and name without
    // looking at the disk, so it can also name a file still to be made.
    EXPECT_EQ(files.path_of("out.fax"), dir / "out.fax");
    EXPECT_EQ(files.path_of("sub/out.fax"), dir / "sub/out.fax");
    const std::string root = dir.path();
    struct Case {
        std::string name;
        std::string result;
    };
    const Case cases[] = {
        {"TELK.CNF", root + "/TELK.CNF"},  // as given
        {"telk.cnf", root + "/TELK.CNF"},  // not the current directory's, which matches as given
        {".\\telk.cnf", root + "/./TELK.CNF"},
        {"Docs/Sub/Letter.TXT", root + "/Docs/Sub/Letter.TXT"},
        {"docs\\sub\\letter.txt", root + "/Docs/Sub/Letter.TXT"},
        {"Docs/Exact.txt", root + "/Docs/EXACT.TXT"},
        {"docs/sub/../B.TXT", root + "/Docs/Sub/../B.txt"},
        {"only-here.txt", "(none)"},
        {"missing.txt", "(none)"},
        {"docs", root + "/Docs"},
    };
    for (const Case& c : cases) EXPECT_EQ(found(files, c.name), c.result) << c.name;

    EXPECT_TRUE(files.file_exists("Telk.Cnf"));
    EXPECT_FALSE(files.file_exists("only-here.txt"));
    struct stat info;
    ASSERT_TRUE(files.stat_file("docs/sub/letter.txt", info));
    // Letter.TXT holds the single character "x", hence the size 1.
    EXPECT_EQ(info.st_size, 1);
    EXPECT_FALSE(files.stat_file("only-here.txt", info));
    FILE* file = files.open_for_reading("telk.cnf", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'h') << "the base's TELK.CNF, not the current directory's";
    std::fclose(file);
    EXPECT_EQ(files.open_for_reading("only-here.txt", "rb"), nullptr);
}

// The base is a directory the caller names exactly: only the name's own components are
// matched ignoring case, never those of the base, which may itself be relative.
TEST(FileNames, TheBaseItselfIsNotMatchedIgnoringCase)
{
    TempDir dir;
    mkdir((dir / "Base").c_str(), 0755);
    make_docs(dir, "Base");
    const CurrentDirectory current(dir.path());
    struct Case {
        std::string base;
        std::string name;
        std::string result;
    };
    // Only "Base" exists, so a base spelled "base" or "BASE" finds nothing, even when the name
    // itself has the right case. With "." as base, "base" is the first component of the name and
    // is matched to "Base".
    const Case cases[] = {
        {dir / "Base", "docs/sub/letter.txt", dir / "Base/Docs/Sub/Letter.TXT"},
        {dir / "base", "docs/sub/letter.txt", "(none)"},
        {dir / "BASE", "Docs/Sub/Letter.TXT", "(none)"},
        {"Base", "DOCS/SUB/LETTER.TXT", "Base/Docs/Sub/Letter.TXT"},
        {"base", "DOCS/SUB/LETTER.TXT", "(none)"},
        {"base", "Docs/Sub/Letter.TXT", "(none)"},
        {".", "base\\docs\\sub\\letter.txt", "./Base/Docs/Sub/Letter.TXT"},  // there "Base" is the name's own
        // Past ".." the components belong to the name again.
        {dir / "Base/Docs", "..\\docs\\SUB\\letter.txt", dir / "Base/Docs/../Docs/Sub/Letter.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(found(Files(c.base), c.name), c.result) << c.base << " + " << c.name;
}

// A directory counts as existing but must not be opened. On Linux fopen succeeds on a directory in
// mode "rb" and only the later reads fail, so a null result needs a check of its own.
TEST(FileNames, OpenForReadingNeverOpensADirectory)
{
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    write_file(dir / "File.txt", std::string("abc"));
    struct Case {
        std::string base;
        std::string folder;
        std::string file;
    };
    const Case cases[] = {
        {"", dir / "folder", dir / "file.txt"},
        {dir.path(), "folder", "file.txt"},
        {dir.path(), "FOLDER", "FILE.TXT"},
    };
    for (const Case& c : cases) {
        const Files files(c.base);
        EXPECT_TRUE(files.file_exists(c.folder.c_str())) << c.folder;
        EXPECT_EQ(files.open_for_reading(c.folder.c_str(), "rb"), nullptr) << c.folder;
        FILE* file = files.open_for_reading(c.file.c_str(), "rb");
        ASSERT_NE(file, nullptr) << c.file;
        EXPECT_EQ(std::fgetc(file), 'a');
        std::fclose(file);
    }
}

// name_capacity includes the terminating zero, so the longest name that fits has name_capacity - 1
// characters. One more is refused as a whole and the buffer keeps its content; a name cut short
// could lead to a different file.
TEST(FileNames, CopyNameRefusesNamesLongerThanAnyPath)
{
    char buffer[name_capacity] = "unchanged";
    EXPECT_TRUE(copy_name(buffer, std::string(name_capacity - 1, 'a').c_str()));
    EXPECT_EQ(std::string(buffer).size(), name_capacity - 1);
    // The successful copy above overwrote the marker, so it is put back before the refusal is
    // tested.
    std::strcpy(buffer, "unchanged");
    EXPECT_FALSE(copy_name(buffer, std::string(name_capacity, 'a').c_str()));
    EXPECT_STREQ(buffer, "unchanged");
}

TEST(FileNames, TextLinesReadAsOnTheSystemTheyWereWrittenOn)
{
    struct Case {
        std::string content;
        int size;
        std::vector<std::string> lines;
    };
    // `size` counts the terminating zero. With 7, "abcdef" fills a read and the line end comes
    // alone in the next one, while "abcde" and its LF make six characters and fit, as the CR is
    // dropped. The literal after \x1a is split because the 'a' of "after" would otherwise be read
    // as a further hex digit.
    const Case cases[] = {
        {"one\ntwo\n", 80, {"one\n", "two\n"}},
        {"one\r\ntwo\r\n", 80, {"one\n", "two\n"}},
        {"last line without end", 80, {"last line without end"}},
        {"abcdef\r\n", 7, {"abcdef", "\n"}},     // six characters fill a read of 7 bytes
        {"abcde\r\n", 7, {"abcde\n"}},           // the CR does not count
        {"a\rb\n", 80, {"a\rb\n"}},              // a lone CR stays
        {"text\n\x1a" "after\n", 80, {"text\n"}},  // Ctrl-Z ends the file
        {"te\x1axt\n", 80, {"te"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "t.txt", c.content);
        FILE* file = std::fopen((dir / "t.txt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        std::vector<std::string> lines;
        // The buffer must be at least as large as the largest `size` in the table, which is 80.
        char line[80];
        while (read_text_line(file, line, c.size)) lines.push_back(line);
        std::fclose(file);
        EXPECT_EQ(lines, c.lines) << c.content;
    }
}

}  // namespace
