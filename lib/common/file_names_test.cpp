#include "file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support.h"

namespace {

std::string found(const std::string& name)
{
    char path[name_capacity];
    return find_file(name.c_str(), path) ? std::string(path) : std::string("(none)");
}

TEST(FileNames, FindsFilesAsGivenElseIgnoringCaseWithBackslashes)
{
    TempDir dir;
    mkdir((dir / "Docs").c_str(), 0755);
    mkdir((dir / "Docs/Sub").c_str(), 0755);
    write_file(dir / "Docs/Sub/Letter.TXT", std::string("x"));
    write_file(dir / "Docs/exact.txt", std::string("x"));
    write_file(dir / "Docs/EXACT.TXT", std::string("x"));
    write_file(dir / "Docs/b.txt", std::string("x"));
    write_file(dir / "Docs/B.txt", std::string("x"));
    const std::string root = dir.path();
    struct Case {
        std::string name;
        std::string result;
    };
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
    for (const Case& c : cases) EXPECT_EQ(found(c.name), c.result) << c.name;
}

TEST(FileNames, RelativeNamesStayRelative)
{
    TempDir dir;
    write_file(dir / "TELK.CNF", std::string("hr\n"));
    char previous[name_capacity];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(found("telk.cnf"), "TELK.CNF");
    EXPECT_EQ(found(".\\telk.cnf"), "./TELK.CNF");
    EXPECT_TRUE(file_exists("Telk.Cnf"));
    ASSERT_EQ(chdir(previous), 0);
}

TEST(FileNames, OpenForReadingNeverOpensADirectory)
{
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    write_file(dir / "File.txt", std::string("abc"));
    EXPECT_EQ(open_for_reading((dir / "folder").c_str(), "rb"), nullptr);
    FILE* file = open_for_reading((dir / "file.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'a');
    std::fclose(file);
}

TEST(FileNames, CopyNameRefusesNamesLongerThanAnyPath)
{
    char buffer[name_capacity] = "unchanged";
    EXPECT_TRUE(copy_name(buffer, std::string(name_capacity - 1, 'a').c_str()));
    EXPECT_EQ(std::string(buffer).size(), name_capacity - 1);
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
        char line[80];
        while (read_text_line(file, line, c.size)) lines.push_back(line);
        std::fclose(file);
        EXPECT_EQ(lines, c.lines) << c.content;
    }
}

}  // namespace
