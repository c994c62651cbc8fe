// The names the backend telkfax reads and gives: the device URI's directory, the job's
// options and phone number, the title made safe, the file name. A wrong one would put a
// fax file outside its directory, under a hidden name, or under another job's name.

#include "telkfax_backend_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using telkfax::directory_from_uri;
using telkfax::fax_file_name;
using telkfax::option_value;
using telkfax::phone_digits;
using telkfax::phone_in_title;
using telkfax::safe_title;

TEST(TelkfaxNames, SafeTitleKeepsSafeCharactersAndReplacesRunsOfOthers)
{
    const struct {
        const char* title;
        const char* safe;
    } cases[] = {
        {"letter.pdf", "letter.pdf"},
        {"Quarterly report 2024-03.pdf", "Quarterly_report_2024-03.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},         // never a path
        {"/etc/passwd", "_etc_passwd"},
        {"a  /\\ b", "a_b"},                              // a run of others is one "_"
        {"a__b", "a__b"},                                 // "_" itself is kept as it is
        {"Gr\xc3\xbc\xc3\x9f" "e.txt", "Gr_e.txt"},       // UTF-8: each character's bytes in the run
        {"tab\there\nnewline", "tab_here_newline"},
        {"", "untitled"},
        {".", "untitled"},
        {"..", "untitled"},
        {"   ", "_"},
        {"...", "..."},                                   // no path of its own after the job id
        {"-o", "-o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(safe_title(c.title), c.safe);
    }
}

TEST(TelkfaxNames, SafeTitleIsCutTo64Characters)
{
    EXPECT_EQ(safe_title(std::string(64, 'x')), std::string(64, 'x'));
    EXPECT_EQ(safe_title(std::string(65, 'x')), std::string(64, 'x'));
    EXPECT_EQ(safe_title(std::string(63, 'x') + " tail"), std::string(63, 'x') + "_");
    // A title of many replaced characters collapses before it is cut.
    EXPECT_EQ(safe_title(std::string(200, ' ') + "end"), "_end");
}

TEST(TelkfaxNames, PhoneDigitsTakesThreeToThirtyTwoDigits)
{
    EXPECT_EQ(phone_digits("+49 30 1234-567"), "49301234567");
    EXPECT_EQ(phone_digits("555"), "555");
    EXPECT_EQ(phone_digits("55"), "");
    EXPECT_EQ(phone_digits("none"), "");
    EXPECT_EQ(phone_digits(std::string(32, '1')), std::string(32, '1'));
    EXPECT_EQ(phone_digits(std::string(33, '1')), "");
}

TEST(TelkfaxNames, PhoneInTitleIsTheFirstRunThatHoldsANumber)
{
    const struct {
        const char* title;
        const char* phone;
    } cases[] = {
        {"5551234", "5551234"},
        {"555-1234", "5551234"},
        {"+49 30 1234-567", "49301234567"},
        {"Fax to +49 30 1234-567", "49301234567"},
        {"fax 12 to 555 1234", "5551234"},   // "12" is too short; the next run is taken
        {"invoice 7, fax 555-1234", "5551234"},
        {"letter.pdf", ""},
        {"page 12", ""},
        {"", ""},
        {"- - + -", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(phone_in_title(c.title), c.phone);
    }
}

TEST(TelkfaxNames, OptionValueReadsTheOptionsAsCupsWritesThem)
{
    const struct {
        const char* options;
        std::optional<std::string> phone;
    } cases[] = {
        {"phone=5551234", "5551234"},
        {"job-uuid=urn:uuid:1 phone=5551234 Resolution=204x98dpi", "5551234"},
        {"phone='+49 30 1234' other=1", "+49 30 1234"},
        {"phone=\"555 1234\"", "555 1234"},
        {"phone=555\\ 1234", "555 1234"},
        {"phone=1 phone=2", "2"},                       // the last one counts
        {"telephone=5551234 phones=1", std::nullopt},   // whole names only
        {"note='phone=5551234'", std::nullopt},         // inside another option's value
        {"phone", std::nullopt},
        {"phone=", ""},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(option_value(c.options, "phone"), c.phone);
    }
}

TEST(TelkfaxNames, DirectoryFromUriTakesAbsolutePathsOfThisScheme)
{
    const struct {
        const char* uri;
        std::optional<std::string> directory;
    } cases[] = {
        {"telkfax:/var/spool/telkfax", "/var/spool/telkfax"},
        {"telkfax:///var/spool/telkfax", "/var/spool/telkfax"},
        {"telkfax://localhost/var/spool/telkfax", "/var/spool/telkfax"},
        {"TELKFAX:/tmp/fax", "/tmp/fax"},
        {"telkfax:/tmp/my%20faxes", "/tmp/my faxes"},
        {"telkfax:/", "/"},
        {"telkfax:", std::nullopt},
        {"telkfax:var/spool", std::nullopt},              // relative
        {"telkfax://otherhost/var/spool", std::nullopt},  // another machine
        {"telkfax://localhost", std::nullopt},
        {"file:/var/spool/telkfax", std::nullopt},
        {"telkfa:/x", std::nullopt},
        {"telkfax:/x?y=1", std::nullopt},
        {"telkfax:/x#y", std::nullopt},
        {"telkfax:/x%2", std::nullopt},                   // escapes cut short or malformed
        {"telkfax:/x%zz", std::nullopt},
        {"telkfax:/x%00y", std::nullopt},                 // no 0 byte in a path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(directory_from_uri(c.uri), c.directory);
    }
}

TEST(TelkfaxNames, JobIdsAreDecimalNumbers)
{
    EXPECT_TRUE(telkfax::valid_job_id("1"));
    EXPECT_TRUE(telkfax::valid_job_id("2147483647"));
    EXPECT_FALSE(telkfax::valid_job_id(""));
    EXPECT_FALSE(telkfax::valid_job_id("12a"));
    EXPECT_FALSE(telkfax::valid_job_id("../1"));
    EXPECT_FALSE(telkfax::valid_job_id("12345678901"));
}

TEST(TelkfaxNames, FaxFileNameJoinsJobPhoneAndTitle)
{
    EXPECT_EQ(fax_file_name("12", "", "letter.pdf", 1), "12-letter.pdf.fax");
    EXPECT_EQ(fax_file_name("12", "5551234", "Fax to 555-1234", 1), "12-5551234-Fax_to_555-1234.fax");
    EXPECT_EQ(fax_file_name("12", "", "", 1), "12-untitled.fax");
    EXPECT_EQ(fax_file_name("12", "", "letter.pdf", 2), "12-letter.pdf-2.fax");
    EXPECT_EQ(fax_file_name("7", "5551234", "a/b", 10), "7-5551234-a_b-10.fax");
}

}  // namespace
