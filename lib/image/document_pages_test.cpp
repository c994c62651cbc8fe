// Ghostscript as a child process: pages in order, the time limit on a document that never
// ends a page, and the child reaped however the reading ends.

#include "image/document_pages.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace telk;

namespace {

// A document in a temporary file, open for reading.
class Document {
public:
    explicit Document(const std::string& text)
    {
        // The name is removed as soon as the file is open, so the file lives only as long as the
        // descriptor and nothing stays in /tmp if a test aborts.
        char name[] = "/tmp/telk-document-XXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
        EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Writing left the offset at the end; a reader that starts from the current offset would
        // find no document there.
        lseek(fd_, 0, SEEK_SET);
    }
    ~Document() { close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// No child of this process is left, running or unreaped.
void expect_no_child()
{
    // waitpid gives 0 for a child still running and a process id for one just reaped; only -1 with
    // ECHILD means there is none. Clearing errno keeps an older ECHILD from passing the check.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Pages of 1 x 2 inches: the first blank, the second black over its lower half (72 x 72 points),
// the third over a quarter of that (36 x 36).
const char* const three_pages = "%!PS\n<< /PageSize [72 144] >> setpagedevice\n"
                                "showpage 0 0 72 72 rectfill showpage 0 0 36 36 rectfill showpage\n";

TEST(DocumentPages, PagesComeInOrderAtTheGridsResolution)
{
    std::FILE* messages = std::tmpfile();
    const Console console(messages, messages, "test");
    for (const bool fine : {true, false}) {
        Document document(three_pages);
        DocumentOptions options;
        options.fine = fine;
        DocumentPages pages(options, console);
        ASSERT_TRUE(pages.start(document.fd())) << pages.error();
        PgmPage page;
        long black[3] = {};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(pages.next_page(page)) << pages.error();
            EXPECT_EQ(page.width, 204u);
            EXPECT_EQ(page.height, fine ? 392u : 196u);
            for (uint8_t v : page.pixels) black[i] += v == 0;
        }
        EXPECT_FALSE(pages.next_page(page));
        // An empty error tells the end of the document from a failure, since next_page returns
        // false for both.
        EXPECT_EQ(pages.error(), "");
        EXPECT_EQ(black[0], 0);
        EXPECT_EQ(black[1], 4 * black[2]);
        // One square inch: 204 x 196 = 39984 black pixels in fine resolution, 204 x 98 = 19992
        // otherwise. The third page has 102 x 98 = 9996 or 102 x 49 = 4998, a quarter of it.
        EXPECT_EQ(black[1], 204 * (fine ? 196 : 98));
    }
    expect_no_child();
    std::fclose(messages);
}

TEST(DocumentPages, ADocumentThatNeverEndsAPageIsStoppedAtTheLimit)
{
    std::FILE* messages = std::tmpfile();
    const Console console(messages, messages, "test");
    Document document("%!PS\n{ 1 pop } loop\n");
    DocumentOptions options;
    options.seconds_per_page = 1;
    DocumentPages pages(options, console);
    ASSERT_TRUE(pages.start(document.fd())) << pages.error();
    // Timed from after the start, so only the wait for the page counts; 5 seconds leaves a slow
    // machine room above the limit of 1.
    const auto began = std::chrono::steady_clock::now();
    PgmPage page;
    EXPECT_FALSE(pages.next_page(page));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_NE(pages.error().find("more than 1 seconds over page 1"), std::string::npos) << pages.error();
    // `pages` is still in scope, so the child must have been reaped by the failed next_page, not
    // by the destructor.
    expect_no_child();
    std::fclose(messages);
}

TEST(DocumentPages, StoppingEarlyReapsGhostscript)
{
    std::FILE* messages = std::tmpfile();
    const Console console(messages, messages, "test");
    {
        // The block ends with two of the three pages unread, which leaves the reaping to the
        // destructor of `pages`.
        Document document(three_pages);
        DocumentPages pages(DocumentOptions{}, console);
        ASSERT_TRUE(pages.start(document.fd()));
        PgmPage page;
        ASSERT_TRUE(pages.next_page(page));
    }
    expect_no_child();
    Document document(three_pages);
    DocumentOptions missing;
    missing.ghostscript = "telk-no-such-ghostscript";
    DocumentPages pages(missing, console);
    EXPECT_FALSE(pages.start(document.fd()));
    EXPECT_NE(pages.error().find("install the Debian package ghostscript"), std::string::npos) << pages.error();
    std::fclose(messages);
}

TEST(DocumentPages, WhatGhostscriptSaysIsPrefixedAndBounded)
{
    std::FILE* messages = std::tmpfile();
    const Console console(messages, messages, "test");
    // The doubled backslashes leave \n for PostScript to interpret. The loop prints 100000 lines,
    // over 2 MB, against the 40000 bytes allowed below.
    Document document("%!PS\n(first line\\nsecond line\\n) print 100000 { (xxxxxxxxxxxxxxxxxxxxxxxx\\n) print } repeat showpage\n");
    DocumentPages pages(DocumentOptions{}, console);
    ASSERT_TRUE(pages.start(document.fd()));
    PgmPage page;
    EXPECT_TRUE(pages.next_page(page));
    EXPECT_FALSE(pages.next_page(page));
    std::fflush(messages);
    // The stream stands at its end after the writes, so its position is the size of what was said.
    std::string said(static_cast<std::size_t>(std::ftell(messages)), '\0');
    std::rewind(messages);
    ASSERT_EQ(std::fread(said.data(), 1, said.size(), messages), said.size());
    EXPECT_NE(said.find("test: warning: gs: first line\ntest: warning: gs: second line\n"), std::string::npos) << said.substr(0, 200);
    EXPECT_NE(said.find("gs: further messages left out"), std::string::npos);
    EXPECT_LT(said.size(), 40000u);
    std::fclose(messages);
}

TEST(DocumentPages, EpsIsToldByItsFirstLine)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n";
    // EPSF stands only in the second line here, which must not count.
    const std::string ps = "%!PS-Adobe-3.0\n%%EPSF later\n";
    const uint8_t dos[] = {0xC5, 0xD0, 0xD3, 0xC6};
    EXPECT_TRUE(is_eps(reinterpret_cast<const uint8_t*>(eps.data()), eps.size()));
    EXPECT_FALSE(is_eps(reinterpret_cast<const uint8_t*>(ps.data()), ps.size()));
    EXPECT_TRUE(is_eps(dos, sizeof dos));
}

}  // namespace
