// Diagnostics on standard error, end to end: every error a run records is described in one
// line (the program, where, what was wrong, what was done, the status), values surely not
// meant are warned about without changing anything, and standard output keeps the
// messages it has always had, byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fax_decoder.h"
#include "fixtures.h"
#include "run/run.h"
#include "support.h"

namespace {

// Joins the byte builders to the tables below: pcx_file and font_file give Bytes, while File keeps
// a string. Copying by range keeps zero bytes, at which a copy from a C string would stop.
std::string text_of(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A file of the case's directory: a name ending in "/" is a directory.
struct File {
    std::string name;
    // Not used for a directory entry, which is why the "folder/" row gives an empty string.
    std::string bytes;
};

// Works through the list in order and replaces a file that is already there. WarningsChangeNothing
// depends on this: it writes a common a.txt first and lets a row put its own in its place.
void make_files(const TempDir& dir, const std::vector<File>& files)
{
    for (const File& file : files) {
        // back() needs a name of at least one character. Here "folder/" becomes a directory and
        // "a.txt" a file.
        if (file.name.back() == '/') std::filesystem::create_directories(dir / file.name);
        else write_file(dir / file.name, file.bytes);
    }
}

// Zero characters count like others, so repeat('\0', 30) gives 30 zero bytes for the font file
// that is cut short.
std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// A PCX image of 8 x `lines` white pixels: opened by ".OVERLAY:", it stays open for as
// many scan lines.
std::string white_pcx(int lines)
{
    return text_of(pcx_file(make_picture(8, lines, [](int, int) { return false; })));
}

// A text file of `lines` short lines, the last of them `last`.
std::string report_with(int lines, const std::string& last)
{
    std::string text;
    for (int i = 1; i < lines; ++i) text += "Item " + std::to_string(i) + "\n";
    return text + last + "\n";
}

// One run and what it must print. `out` is standard output after the banner.
struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> args;
    // The exit status of the whole run. When several errors are recorded it is that of the first:
    // an unknown switch (10) followed by a fax file that cannot be created (12) gives 10.
    int status;
    std::string out;
    // Compared as a whole, so an empty string demands that nothing was printed, and two errors
    // must come in the order in which they were met.
    std::string err;
    // The default lets the rows that run telk2 end at `err`.
    bool as_dos = false;  // run telk rather than telk2
};

// Statuses and their common causes, one row each.
std::vector<Case> error_cases()
{
    // Holds a single font, number 0, so that /F3 finds a valid file but asks for a font it does
    // not have.
    const std::string one_font = text_of(font_file({fixed_font(8, 8, 32, 126, [](int, int, int) { return false; })}));
    FontSpec big = fixed_font(8, 8, 32, 126, [](int, int, int) { return false; });
    // Set after the font is built, to pass the limit of 24600 bytes that the status 5 diagnostic
    // quotes.
    big.bitmap_size = 30000;
    const std::string tall = white_pcx(2000);
    std::string eleven_overlays;
    for (int i = 0; i < 11; ++i) eleven_overlays += ".OVERLAY:0,tall.pcx\n";
    // 5000 letters and the 4 characters of ".fax" make the 5004 of the diagnostic, which gives the
    // length where standard output prints the whole name. Linux takes paths of up to 4096 bytes,
    // so the system itself refuses this one.
    const std::string long_name = repeat('n', 5000) + ".fax";
    // A line feed is byte 10, the same as the first byte of a PCX file, so this text must be told
    // from an image by more than that byte. The 100 letters take 100 x 16 = 1600 pixels and just
    // fit, so no cut line turns the expected status 0 into 2.
    const std::string bare_lf_text = "\n" + repeat('x', 100) + "\n";
    // Stands where the fax file name belongs in two rows and is refused because it does not begin
    // with "ZyXEL". In the second of them "/tmp/out.fax" is read as a switch, which leaves
    // logo.pcx as the last name and so as the fax file.
    const std::string logo = text_of(pcx_file(make_picture(16, 16, [](int x, int y) { return x == y; })));

    // The cut widths follow from characters 16 pixels wide: 1600 / 16 = 100, so 101 letters are
    // cut at 100, and /LM:8 takes 8 places and leaves 92, so 93 are cut. A line of 300 is cut
    // twice, first at 200 and then at 100, and gives two diagnostics. An included file is named
    // after the line that asked for it, as in "a.txt:2: gone.txt". With /SEC the run ends at
    // gone.txt, so also.txt, which is missing too, gets no message.
    return {
        // Status 0: a clean run says nothing on standard error.
        {"clean run", {{"a.txt", "Hello\n"}}, {"/PL:66", "/SC:2", "a.txt", "out.fax"}, 0,
         "Reading a.txt...\nTotal 1 page(s).\n", ""},

        // Status 1: an input that cannot be read, from the command line or ".INCLUDE:".
        {"input missing", {}, {"gone.txt", "out.fax"}, 1, "File gone.txt not found !\nTotal 1 page(s).\n",
         "telk2: gone.txt: No such file or directory (status 1)\n"},
        {"input is a directory", {{"folder/", ""}}, {"folder", "out.fax"}, 1,
         "File folder not found !\nTotal 1 page(s).\n", "telk2: folder: Is a directory (status 1)\n"},
        {"included file missing", {{"a.txt", "one\n.INCLUDE:0,gone.txt\n"}}, {"a.txt", "out.fax"}, 1,
         "Reading a.txt...\nFile gone.txt not found !\nTotal 1 page(s).\n",
         "telk2: a.txt:2: gone.txt: No such file or directory (status 1)\n"},
        {"the fax file included", {{"a.txt", ".INCLUDE:0,out.fax\n"}}, {"a.txt", "out.fax"}, 1,
         "Reading a.txt...\nFile out.fax not found !\nTotal 1 page(s).\n",
         "telk2: a.txt:1: out.fax: is the fax file being written; not read (status 1)\n"},
        {"the fax file overlaid", {{"a.txt", "x\n.OVERLAY:0,out.fax\n"}}, {"a.txt", "out.fax"}, 1,
         "Reading a.txt...\nFile out.fax not found !\nTotal 1 page(s).\n",
         "telk2: a.txt:2: out.fax: is the fax file being written; not read (status 1)\n"},
        {"usage without names", {}, {}, 1, usage_text(),
         "telk2: no names given, an input file and the fax file are needed; usage shown (status 1)\n"},
        {"usage with one switch", {}, {"/Q"}, 1, usage_text(),
         "telk2: no names given, an input file and the fax file are needed; usage shown (status 1)\n"},
        {"usage with one name", {}, {"/Q", "a.txt"}, 1, usage_text(),
         "telk2: only one name given, \"a.txt\"; an input file and the fax file are needed; usage shown (status 1)\n"},

        // Status 2: lines cut, with the line counted as an editor counts it (a physical
        // line longer than one read is still one line; CR LF ends a line once).
        {"line wider than 1600 pixels", {{"a.txt", repeat('x', 101) + "\n"}}, {"a.txt", "out.fax"}, 2,
         "Reading a.txt...\nTotal 1 page(s).\n",
         "telk2: a.txt:1: line cut at 100 characters (1600 pixels) (status 2)\n"},
        {"line wider with a margin", {{"a.txt", "short\r\n" + repeat('x', 93) + "\r\n"}}, {"/LM:8", "a.txt", "out.fax"},
         2, "Reading a.txt...\nTotal 1 page(s).\n",
         "telk2: a.txt:2: line cut at 92 characters (1600 pixels) (status 2)\n"},
        {"lines longer than 200 characters", {{"a.txt", repeat('x', 300) + "\nshort\n" + repeat('y', 250) + "\n"}},
         {"a.txt", "out.fax"}, 2, "Reading a.txt...\nTotal 1 page(s).\n",
         "telk2: a.txt:1: line longer than 200 characters cut at 200 (status 2)\n"
         "telk2: a.txt:1: line cut at 100 characters (1600 pixels) (status 2)\n"
         "telk2: a.txt:3: line longer than 200 characters cut at 200 (status 2)\n"
         "telk2: a.txt:3: line cut at 100 characters (1600 pixels) (status 2)\n"},

        // Status 3: the font file, wherever the switch stands.
        {"font file missing", {{"a.txt", "x\n"}}, {"/F1", "a.txt", "out.fax"}, 3,
         "Font file [.\\TELK.FNT] not found !\nReading a.txt...\nTotal 1 page(s).\n",
         "telk2: /F1: cannot open font file TELK.FNT (nor .\\TELK.FNT): No such file or directory; font unchanged "
         "(status 3)\n"},
        {"not a font file", {{"a.txt", "x\n"}, {"TELK.FNT", "hello, world"}}, {"/F0", "a.txt", "out.fax"}, 3,
         "This is not a TELK font file\nReading a.txt...\nTotal 1 page(s).\n",
         "telk2: /F0: TELK.FNT is not a font file: it does not begin with \"TELKFNT\"; font unchanged (status 3)\n"},
        {"font file cut inside a header", {{"a.txt", "x\n"}, {"cut.fnt", "TELKFNT\x02" + repeat('\0', 30)}},
         {"/FN:1,cut.fnt", "a.txt", "out.fax"}, 3, "This is not a TELK font file\nReading a.txt...\nTotal 1 page(s).\n",
         "telk2: /FN:1,cut.fnt: cut.fnt is not a font file: it ends inside the header of font 1; font unchanged "
         "(status 3)\n"},
        {"font switch in telk.cnf", {{"a.txt", "x\n"}, {"telk.cnf", "q\nfn:0,bad.fnt\n"}, {"bad.fnt", "nonsense"}},
         {"a.txt", "out.fax"}, 3, "This is not a TELK font file\nTotal 1 page(s).\n",
         "telk2: telk.cnf:2: bad.fnt is not a font file: it does not begin with \"TELKFNT\"; font unchanged "
         "(status 3)\n"},
        {"font dot command", {{"a.txt", "x\n.f0\n"}}, {"a.txt", "out.fax"}, 3,
         "Reading a.txt...\nFont file [.\\TELK.FNT] not found !\nTotal 1 page(s).\n",
         "telk2: a.txt:2: cannot open font file TELK.FNT (nor .\\TELK.FNT): No such file or directory; font "
         "unchanged (status 3)\n"},

        // Status 4 and 5: the font number, the font's size.
        {"font number not in the file", {{"a.txt", "x\n"}, {"TELK.FNT", one_font}}, {"/F3", "a.txt", "out.fax"}, 4,
         "Requested fontno 4 not in fontfile\nReading a.txt...\nTotal 1 page(s).\n",
         "telk2: /F3: font 3 is not in TELK.FNT, which holds only font 0; font unchanged (status 4)\n"},
        {"font too large", {{"a.txt", "x\n"}, {"big.fnt", text_of(font_file({big}))}},
         {"/FN:0,big.fnt", "a.txt", "out.fax"}, 5, "Reading a.txt...\nTotal 1 page(s).\n",
         "telk2: /FN:0,big.fnt: font 0 of big.fnt takes 30000 bytes of glyphs, more than 24600; font unchanged "
         "(status 5)\n"},

        // Status 6 to 9: PCX images.
        {"overlay missing", {{"a.txt", ".OVERLAY:0,gone.pcx\nx\n"}}, {"a.txt", "out.fax"}, 6,
         "Reading a.txt...\nUnable to open PCXfile gone.pcx\nTotal 1 page(s).\n",
         "telk2: a.txt:1: gone.pcx: No such file or directory; image left out (status 6)\n"},
        {"eleven overlays at once", {{"a.txt", eleven_overlays}, {"tall.pcx", tall}}, {"/Q", "a.txt", "out.fax"}, 6,
         "Too many open PCXfiles\nTotal 1 page(s).\n",
         "telk2: a.txt:11: tall.pcx: 10 images are open already, as many as can be; image left out (status 6)\n"},
        {"overlay of a text file", {{"a.txt", ".OVERLAY:0,b.txt\n"}, {"b.txt", "hello\n"}}, {"/Q", "a.txt", "out.fax"},
         7, "This is not a PCX file [b.txt]\nTotal 1 page(s).\n",
         "telk2: a.txt:1: b.txt: not a PCX file (its first byte is 104, not 10); image left out (status 7)\n"},
        {"image without bytes per line", {{"zero.pcx", text_of(pcx_header(7, 7, 0))}}, {"zero.pcx", "out.fax"}, 7,
         "This is not a PCX file [zero.pcx]\nTotal 1 page(s).\n",
         "telk2: zero.pcx: not a PCX file (0 bytes per line); image left out (status 7)\n"},
        {"image of 256 colours", {{"photo.pcx", text_of(pcx_header(7, 7, 8, 8, 1))}}, {"photo.pcx", "out.fax"}, 8,
         "Only 2-color PCX files can be converted\nTotal 1 page(s).\n",
         "telk2: photo.pcx: not two-colour (bits per pixel 8, planes 1; 1 and 1 can be converted); image left out "
         "(status 8)\n"},
        {"text file beginning with an empty line is text, not a PCX image", {{"notes.txt", bare_lf_text}},
         {"notes.txt", "out.fax"}, 0, "Reading notes.txt...\nTotal 1 page(s).\n", ""},
        {"image too wide", {{"wide.pcx", text_of(pcx_header(1999, 9, 250))}}, {"wide.pcx", "out.fax"}, 9,
         "Page width must be 1728 bits or shorter\nTotal 1 page(s).\n",
         "telk2: wide.pcx: 2000 pixels wide, more than the 1728 of a fax line; image left out (status 9)\n"},

        // Status 10: switches from the command line, telk.cnf and dot commands.
        {"unknown switch", {{"a.txt", "x\n"}}, {"/MR", "/Q", "a.txt", "out.fax"}, 10, "Total 1 page(s).\n",
         "telk2: /MR: matches no switch; ignored (status 10)\n"},
        {"unknown lines of telk.cnf", {{"a.txt", "x\n"}, {"telk.cnf", "# settings\r\nmr\r\n\r\nq\r\n"}},
         {"a.txt", "out.fax"}, 10, "Total 1 page(s).\n",
         "telk2: telk.cnf:2: \"mr\" matches no switch; ignored (status 10)\n"
         "telk2: telk.cnf:3: \"\" matches no switch; ignored (status 10)\n"},
        {"unknown dot command", {{"report.txt", report_with(12, ".5 items")}}, {"report.txt", "out.fax"}, 10,
         "Reading report.txt...\n{page1, line 10}\rTotal 1 page(s).\n",
         "telk2: report.txt:12: \".5 items\" matches no dot command; drawn as text (status 10)\n"},
        {"unknown dot command after a form feed", {{"a.txt", "Page 1\n\f.xyz\n"}}, {"/Q", "a.txt", "out.fax"}, 10,
         "Total 2 page(s).\n", "telk2: a.txt:2: \".xyz\" matches no dot command; drawn as text (status 10)\n"},
        {"unknown dot command with control characters", {{"a.txt", ".x\x1b\"y\\\n"}}, {"/Q", "a.txt", "out.fax"}, 10,
         "Total 1 page(s).\n",
         "telk2: a.txt:1: \".x\\x1B\\\"y\\\\\" matches no dot command; drawn as text (status 10)\n"},

        // Status 11: text files that cannot be read, or would include themselves.
        {"text file including itself", {{"a.txt", "top\n.INCLUDE:0,a.txt\n"}}, {"a.txt", "out.fax"}, 11,
         "Reading a.txt...\nReading a.txt...\nTotal 1 page(s).\n",
         "telk2: a.txt:2: a.txt: already being read, and would include itself without end; not converted (status "
         "11)\n"},
        {"text files including each other", {{"a.txt", ".INCLUDE:0,b.txt\n"}, {"b.txt", "b\n.INCLUDE:0,A.TXT\n"}},
         {"/Q", "a.txt", "out.fax"}, 11, "Total 1 page(s).\n",
         "telk2: b.txt:2: A.TXT: already being read, and would include itself without end; not converted (status "
         "11)\n"},

        // Status 12: the fax file; an earlier error stays the status, and its line stays.
        {"fax file cannot be created", {{"a.txt", "x\n"}}, {"a.txt", "nodir/x.fax"}, 12,
         "Unable to create fax file nodir/x.fax\n",
         "telk2: cannot create nodir/x.fax: No such file or directory (status 12)\n"},
        {"fax file name of an image", {{"a.txt", "x\n"}, {"logo.pcx", logo}}, {"a.txt", "logo.pcx"}, 12,
         "File logo.pcx exists and is not a fax file !\n",
         "telk2: logo.pcx: exists and is not a fax file (it does not begin with \"ZyXEL\"); left as it was (status "
         "12)\n"},
        {"absolute fax file name without --", {{"a.txt", "x\n"}, {"logo.pcx", logo}},
         {"a.txt", "logo.pcx", "/tmp/out.fax"}, 10, "File logo.pcx exists and is not a fax file !\n",
         "telk2: /tmp/out.fax: matches no switch; ignored (a name that begins with \"/\" must follow \"--\") (status "
         "10)\n"
         "telk2: logo.pcx: exists and is not a fax file (it does not begin with \"ZyXEL\"); left as it was (status "
         "12)\n"},
        {"fax file is an input", {{"a.txt", "x\n"}}, {"a.txt", "a.txt"}, 12, "Fax file a.txt is also an input file !\n",
         "telk2: a.txt: the fax file is also the input file a.txt; nothing written (status 12)\n"},
        {"fax file name too long", {{"a.txt", "x\n"}}, {"a.txt", long_name}, 12, "File name too long: " + long_name + "\n",
         "telk2: fax file name of 5004 characters: File name too long (status 12)\n"},
        {"earlier error, then the fax file", {{"a.txt", "x\n"}}, {"/MR", "a.txt", "nodir/x.fax"}, 10,
         "Unable to create fax file nodir/x.fax\n",
         "telk2: /MR: matches no switch; ignored (status 10)\n"
         "telk2: cannot create nodir/x.fax: No such file or directory (status 12)\n"},

        // Quiet mode keeps standard error; stop-on-error describes the error that stops.
        {"quiet", {}, {"/Q", "gone.txt", "out.fax"}, 1, "File gone.txt not found !\nTotal 1 page(s).\n",
         "telk2: gone.txt: No such file or directory (status 1)\n"},
        {"stop on error", {{"a.txt", "x\n"}}, {"/SEC", "a.txt", "gone.txt", "also.txt", "out.fax"}, 1,
         "Reading a.txt...\nFile gone.txt not found !\nTotal 1 page(s).\n",
         "telk2: gone.txt: No such file or directory (status 1)\n"},
        {"stop on error while switches are read", {{"a.txt", "x\n"}}, {"/SEC", "/MR", "/XX", "a.txt", "out.fax"}, 10,
         "", "telk2: /MR: matches no switch; ignored (status 10)\n"},

        // telk names itself.
        {"telk: input missing", {}, {"gone.txt", "out.fax"}, 1, "File gone.txt not found !\nTotal 1 page(s).\n",
         "telk: gone.txt: No such file or directory (status 1)\n", true},
        {"telk: unknown dot command", {{"a.txt", "x\n.xyz\n"}}, {"/Q", "a.txt", "out.fax"}, 10, "Total 1 page(s).\n",
         "telk: a.txt:2: \".xyz\" matches no dot command; drawn as text (status 10)\n", true},
    };
}

// Runs each row in a directory of its own, so files left by one row cannot reach the next, and
// compares the status and both streams exactly. EXPECT lets the rest of the table run after a
// mismatch.
TEST(Diagnostics, OneLineOnStandardErrorForEveryErrorAndStandardOutputUnchanged)
{
    for (const Case& c : error_cases()) {
        // Adds the row's name to a failure message, since all rows share the checks below.
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_files(dir, c.files);
        // Both programs get the same files and arguments; the choice shows in the name that begins
        // each diagnostic.
        const RunResult result = c.as_dos ? telk_dos(dir.path(), c.args) : telk2(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status);
        // The banner comes first even when /SEC ends the run at an unknown switch, so the rows
        // leave it out, and the row for that case has an empty `out`.
        EXPECT_EQ(result.out, banner() + c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// The fax file a device that fails every write: a node of the test's own, so that a
// fault that replaced the fax file could not replace the machine's /dev/full.
TEST(Diagnostics, FaxFileThatCannotBeWrittenNamesTheSystemsReason)
{
    TempDir dir;
    write_file(dir / "a.txt", "x\n");
    // An empty result means that no device node could be made here, and the test is then skipped
    // rather than failed.
    const std::string full = full_device(dir);
    if (full.empty()) GTEST_SKIP() << no_device_nodes;
    const RunResult result = telk2(dir.path(), {"a.txt", "full"});
    EXPECT_EQ(result.status, 12);
    // The device can be opened and a.txt is read, so "Reading" is printed. The run fails at a
    // write, later than the "Unable to create" rows do, and ends without the line of the total.
    EXPECT_EQ(result.out, banner() + "Reading a.txt...\nUnable to write fax file full\n");
    EXPECT_EQ(result.err, "telk2: cannot write full: No space left on device (status 12)\n");
    EXPECT_TRUE(is_character_device(full)) << "the device stays";
}

TEST(Diagnostics, PermissionDeniedNamesTheSystemsReason)
{
    // Root reads and writes whatever the permission bits say, so neither run below would fail.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    TempDir dir;
    write_file(dir / "unread.txt", "x\n");
    chmod((dir / "unread.txt").c_str(), 0);
    std::filesystem::create_directory(dir / "out");
    // Mode 0555 lets the directory be listed and entered but no file be created in it.
    chmod((dir / "out").c_str(), 0555);

    RunResult result = telk2(dir.path(), {"unread.txt", "out.fax"});
    EXPECT_EQ(result.status, 1);
    // Standard output says "not found" even for a file that exists but cannot be read; the
    // system's reason is on standard error. The run goes on after this error and still reports one
    // page.
    EXPECT_EQ(result.out, banner() + "File unread.txt not found !\nTotal 1 page(s).\n");
    EXPECT_EQ(result.err, "telk2: unread.txt: Permission denied (status 1)\n");

    // The second run needs an input it can read, so that its one error is the fax file's and the
    // status is 12; unread.txt would have made it 1.
    write_file(dir / "a.txt", "x\n");
    result = telk2(dir.path(), {"a.txt", "out/x.fax"});
    EXPECT_EQ(result.status, 12);
    EXPECT_EQ(result.out, banner() + "Unable to create fax file out/x.fax\n");
    EXPECT_EQ(result.err, "telk2: cannot create out/x.fax: Permission denied (status 12)\n");
}

// The working directory has no telk.cnf, so the file is reached through the PELDA variable. The
// warning must then give the directory and the upper-case name, where a telk.cnf in the working
// directory is named without a path.
TEST(Diagnostics, ConfigurationFileFromPeldaIsNamedAsFound)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "pelda");
    write_file(dir / "pelda/TELK.CNF", "q\nsx:0\n");
    write_file(dir / "a.txt", "x\n");
    // Kept in a variable because c_str() points into it, and that pointer must stay valid until
    // telk2 has returned.
    const std::string pelda = dir / "pelda";
    const RunResult result = telk2(dir.path(), {"a.txt", "out.fax"}, {{"PELDA", pelda.c_str()}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, banner() + "Total 1 page(s).\n");
    EXPECT_EQ(result.err, "telk2: warning: " + pelda + "/TELK.CNF:2: \"sx:0\": scale 0 is taken as 1\n");
}

// A value taken as written but surely not meant is warned about; the run is exactly the
// run of the value it was taken as, which warns about nothing.
struct WarningCase {
    const char* name;
    // Written over the common a.txt that the test makes first; empty where a switch alone brings
    // out the warning.
    std::vector<File> files;
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> same_as;  // arguments of an equivalent run without warnings
    // Written over the files of the first run, so a row lists just what differs, such as an a.txt
    // with ".lm:0" in place of ".lm:x".
    std::vector<File> same_files = {};  // files that it reads instead
};

std::vector<WarningCase> warning_cases()
{
    const std::string font = text_of(font_file({fixed_font(8, 8, 32, 126, [](int c, int x, int) { return c + x == 70; })}));
    // The same three lines as the common a.txt. Rows with their own a.txt put them after the dot
    // command, so that there is text for the changed setting to act on.
    const std::string text = "First line\nSecond line\nThird line\n";
    // Both diagonals of a 16 by 16 square: (3, 3) is black, and so is (3, 12), as 3 + 12 = 15.
    // With black in the image, a wrong place changes the coded bytes; an all-white image would
    // hide it.
    const std::string logo = text_of(pcx_file(make_picture(16, 16, [](int x, int y) { return x == y || x + y == 15; })));
    // Two rows expect no warning at all: blanks after a number, and numbers as meant. In the
    // latter the equivalent run leaves out /PL:66 and /SC:2, because /PI:11 replaces the page
    // length and /SX:3 with /SY:1 replaces both scales. The /FN rows name other.fnt, which does
    // not exist; status 0 shows that the name was not taken and the font came from TELK.FNT, as
    // with /F0.
    return {
        {"no number", {}, {"/PL:abc", "a.txt", "out.fax"}, "telk2: warning: /PL:abc: no number, read as 0\n",
         {"/PL:0", "a.txt", "out.fax"}},
        {"letters after the number", {}, {"/PL:2lines", "a.txt", "out.fax"},
         "telk2: warning: /PL:2lines: \"lines\" after the number ignored\n", {"/PL:2", "a.txt", "out.fax"}},
        {"blanks after the number are no text", {{"a.txt", ".lm:4  \r\n" + text}}, {"a.txt", "out.fax"}, "",
         {"/LM:4", "a.txt", "out.fax"}},
        {"scale 0", {}, {"/SC:0", "a.txt", "out.fax"}, "telk2: warning: /SC:0: scale 0 is taken as 1\n",
         {"/SC:1", "a.txt", "out.fax"}},
        {"negative scale", {}, {"/SX:-2", "/SY:0", "a.txt", "out.fax"},
         "telk2: warning: /SX:-2: scale -2 is taken as 1\ntelk2: warning: /SY:0: scale 0 is taken as 1\n",
         {"a.txt", "out.fax"}},
        {"no number for a scale in telk.cnf", {{"telk.cnf", "sc:abc\n"}}, {"a.txt", "out.fax"},
         "telk2: warning: telk.cnf:1: \"sc:abc\": no number, read as 0\n"
         "telk2: warning: telk.cnf:1: \"sc:abc\": scale 0 is taken as 1\n",
         {"/SC:1", "a.txt", "out.fax"}},
        {"no number in a dot command", {{"a.txt", "x\n.lm:x\n" + text}}, {"/LM:4", "a.txt", "out.fax"},
         "telk2: warning: a.txt:2: \".lm:x\": no number, read as 0\n", {"/LM:4", "a.txt", "out.fax"},
         {{"a.txt", "x\n.lm:0\n" + text}}},
        {"font switch without a number", {{"TELK.FNT", font}}, {"/F", "a.txt", "out.fax"},
         "telk2: warning: /F: no number, read as 0\n", {"/F0", "a.txt", "out.fax"}},
        {"prose taken for a font switch", {{"TELK.FNT", font}, {"a.txt", "x\n.fine print\n" + text}},
         {"a.txt", "out.fax"}, "telk2: warning: a.txt:2: \".fine print\": no number, read as 0\n", {"a.txt", "out.fax"},
         {{"a.txt", "x\n.f0\n" + text}}},
        {"font file switch without a number", {{"TELK.FNT", font}}, {"/FN:,other.fnt", "a.txt", "out.fax"},
         "telk2: warning: /FN:,other.fnt: no number; the font number and the file name stay as they were\n",
         {"/F0", "a.txt", "out.fax"}},
        {"font file switch with text after the number", {{"TELK.FNT", font}}, {"/FN:0x,other.fnt", "a.txt", "out.fax"},
         "telk2: warning: /FN:0x,other.fnt: \"x,other.fnt\" after the number ignored; the file name stays as it was\n",
         {"/F0", "a.txt", "out.fax"}},
        {"image dot command without a number", {{"logo.pcx", logo}, {"a.txt", ".INCLUDE:1,logo.pcx\n.INCLUDE:,other.pcx\n"}},
         {"a.txt", "out.fax"},
         "telk2: warning: a.txt:2: \".INCLUDE:,other.pcx\": no number, so the last name is taken again: logo.pcx\n",
         // The place kept is the one in bytes that the first line made of its number, which
         // the second line then takes as a number: twice as far.
         {"a.txt", "out.fax"}, {{"a.txt", ".INCLUDE:1,logo.pcx\n.INCLUDE:2,logo.pcx\n"}}},
        {"image dot command without a name", {{"logo.pcx", logo}, {"a.txt", ".INCLUDE:1,logo.pcx\n.OVERLAY:3,\n" + text}},
         {"a.txt", "out.fax"},
         "telk2: warning: a.txt:2: \".OVERLAY:3,\": no name read after the number, so the last name is taken "
         "again: logo.pcx\n",
         {"a.txt", "out.fax"}, {{"a.txt", ".INCLUDE:1,logo.pcx\n.OVERLAY:3,logo.pcx\n" + text}}},
        {"numbers as meant", {{"TELK.FNT", font}}, {"/PL:66", "/PI:11", "/LM:2", "/SC:2", "/SX:3", "/SY:1", "/F0",
                                                    "/FN:0,TELK.FNT", "a.txt", "out.fax"},
         "", {"/PI:11", "/LM:2", "/SX:3", "/SY:1", "/F0", "a.txt", "out.fax"}},
    };
}

// Makes two runs in one directory, with `args` and then with `same_as`, and compares their
// standard output and fax files byte for byte. A warning also leaves the status at 0, unlike a
// recorded error.
TEST(Diagnostics, WarningsChangeNothing)
{
    for (const WarningCase& c : warning_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Comes before make_files, so that a row can replace it with an a.txt of its own.
        write_file(dir / "a.txt", "First line\nSecond line\nThird line\n");
        make_files(dir, c.files);
        const RunResult warned = telk2(dir.path(), c.args);
        EXPECT_EQ(warned.err, c.err);
        EXPECT_EQ(warned.status, 0);
        // Read now because the second run writes to the same out.fax. That run may replace the
        // file since it begins as a fax file does; another kind of file would be refused with
        // status 12.
        const Bytes fax = read_file(dir / "out.fax");

        // The equivalent run, without telk.cnf and with the files it reads instead.
        std::filesystem::remove(dir / "telk.cnf");
        // Fonts and images of the first run stay in place, as the second run needs them too. The
        // telk.cnf has to go, or it would apply its setting and print its warnings again.
        make_files(dir, c.same_files);
        const RunResult plain = telk2(dir.path(), c.same_as);
        // The run compared against must have nothing to warn about, or it would not stand for the
        // value written as meant.
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(warned.out, plain.out);
        EXPECT_EQ(fax, read_file(dir / "out.fax"));
    }
}

// A page length that is not positive is taken as written: every text line begins a new
// page (the first page keeps only its 8 white lines).
TEST(Diagnostics, PageLengthNotPositiveIsWarnedAboutAndTaken)
{
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    // The scan lines in the /PL rows fit n x 16 + 8: -1 gives -16 + 8 = -8. For 3000 the sum is
    // 48008, which does not fit in 16 signed bits and becomes 48008 - 65536 = -17528, so a large
    // length ends up among the negative ones.
    const Row rows[] = {
        {{"/PI:0", "a.txt", "out.fax"},
         "telk2: warning: /PI:0: page length of 0 scan lines is not positive; every text line will begin a new page\n"},
        {{"/PL:-1", "a.txt", "out.fax"},
         "telk2: warning: /PL:-1: page length of -8 scan lines is not positive; every text line will begin a new "
         "page\n"},
        {{"/PL:3000", "a.txt", "out.fax"},
         "telk2: warning: /PL:3000: page length of -17528 scan lines is not positive; every text line will begin a "
         "new page\n"},
    };
    for (const Row& row : rows) {
        // The switch is the first argument of each row and so serves as its name.
        SCOPED_TRACE(row.args[0]);
        TempDir dir;
        write_file(dir / "a.txt", "First line\nSecond line\nThird line\n");
        const RunResult result = telk2(dir.path(), row.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, row.err);
        // One page for the white lines at the start and one for each of the three text lines: 1 +
        // 3 = 4.
        EXPECT_EQ(result.out, banner() + "Reading a.txt...\nTotal 4 page(s).\n");
        const DecodedFax fax = decode_fax_file(dir / "out.fax");
        // ASSERT ends the test here on a wrong count, so pages[0] is not read from an empty list.
        ASSERT_EQ(fax.pages.size(), 4u);
        EXPECT_EQ(fax.pages[0].height, 8) << "the first page holds only its white lines";
    }
}

// The library run takes its program name and its streams from RunConfig.
TEST(Diagnostics, TheRunNamesTheProgramOfItsConfiguration)
{
    TempDir dir;
    write_file(dir / "a.txt", "x\n.nonsense\n");
    // open_memstream allocates the buffers and stores their addresses and sizes in these four
    // variables. The values can be relied on once the stream has been flushed or closed, and the
    // buffers belong to the caller.
    char* messages = nullptr;
    std::size_t messages_size = 0;
    char* diagnostics = nullptr;
    std::size_t diagnostics_size = 0;
    telk::RunConfig config;
    config.messages = open_memstream(&messages, &messages_size);
    config.diagnostics = open_memstream(&diagnostics, &diagnostics_size);
    // The names in `args` are relative to this directory, so the test need not change its own
    // working directory.
    config.directory = dir.path();
    config.program = "faxer";
    // /PL:x is read as 0, which makes a page of 0 x 16 + 8 = 8 scan lines. No program name goes
    // first, as it would in argv; it comes from the configuration.
    const std::vector<std::string> args = {"/Q", "/PL:x", "a.txt", "out.fax"};
    const int status = telk::run_converter(config, args);
    // Closing writes out what is still buffered and settles the pointers and sizes, so it must
    // come before the strings are made.
    std::fclose(config.messages);
    std::fclose(config.diagnostics);
    // Takes the size as well as the pointer, so a zero byte in the output would not cut the
    // comparison short.
    const std::string out(messages, messages_size);
    const std::string err(diagnostics, diagnostics_size);
    // The strings hold copies by now, so the buffers can go; they come from malloc and need free,
    // not delete.
    std::free(messages);
    std::free(diagnostics);

    // Comes from the unknown dot command; the warning about /PL:x alone would have left the status
    // at 0.
    EXPECT_EQ(status, 10);
    // ".nonsense" is drawn as text, so a.txt gives two text lines and, at one to a page, two
    // pages.
    EXPECT_EQ(out, banner() + "Total 2 page(s).\n") << "a page of 8 scan lines holds one text line";
    // Switches are read before the input file, so the warning comes first. Both lines must begin
    // with "faxer", the warning as well as the error.
    EXPECT_EQ(err, "faxer: warning: /PL:x: no number, read as 0\n"
                   "faxer: a.txt:2: \".nonsense\" matches no dot command; drawn as text (status 10)\n");
}

}  // namespace
