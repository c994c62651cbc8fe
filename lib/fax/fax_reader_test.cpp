// The fax reader on streams built here bit by bit (each fault planted where it shows),
// and on pages coded by netpbm's pbmtog3, an independent coder, for the code tables.

#include "fax/fax_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using telk::FaxFault;
using telk::FaxFaultKind;
using telk::FaxReadResult;
using telk::FaxReadStatus;
using Bytes = std::vector<std::uint8_t>;

// A bit stream written as '0'/'1' in transmission order.
class Stream {
public:
    // Characters other than '0' and '1' are passed over and add no bits. The stream itself is
    // returned, so that calls can be chained in transmission order.
    Stream& bits(const std::string& pattern)
    {
        for (char c : pattern)
            if (c == '0' || c == '1') bits_.push_back(c == '1');
        return *this;
    }
    // Fill bits so that an EOL (and, in MR mode, its tag bit) ends a byte, then the EOL.
    Stream& eol(bool mr = false, int tag = 1)
    {
        // Where the EOL would end without fill. On an empty stream this is 12, so 4 fill bits
        // bring it to 16 and the bytes are 00 80; in MR mode it is 13, so 3 fill bits bring the
        // tag bit to bit 15 and the bytes are 00 C0.
        const std::size_t end = bits_.size() + 12 + (mr ? 1 : 0);
        // The outer % 8 turns 8 into 0: an EOL that ends its byte by itself gets no fill rather
        // than a whole byte of it.
        bits(std::string((8 - end % 8) % 8, '0'));
        return plain_eol(mr, tag);
    }
    // An EOL without fill.
    Stream& plain_eol(bool mr = false, int tag = 1)
    {
        bits("000000000001");
        // In MH mode the tag argument has no effect, since no bit follows the EOL.
        if (mr) bits(tag ? "1" : "0");
        return *this;
    }
    // The EOLs follow each other without fill, so the stream may stand in the middle of a byte
    // afterwards: 6 MH EOLs are 72 bits, just 9 bytes, but 7 are 84 bits and leave 4 bits free.
    // What is added next begins right there.
    Stream& end_of_page(int eols, bool mr = false)
    {
        for (int i = 0; i < eols; ++i) plain_eol(mr);
        return *this;
    }
    std::size_t size() const { return bits_.size(); }
    // Bytes, first bit in bit 0; the last byte's free bits 0.
    Bytes bytes() const
    {
        // Rounded up to whole bytes and zeroed, so that just the 1 bits need setting. A test that
        // must end at an exact bit needs a stream of whole bytes, or zeros follow its last bit.
        Bytes out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Codes used by the hand-built lines, as T.4 gives them.
const std::string white_0 = "00110101";
const std::string white_56 = "01011001";
const std::string white_64_makeup = "11011";
const std::string white_1600_makeup = "010011010";
const std::string white_1664_makeup = "011000";
const std::string white_1728_makeup = "010011011";
const std::string black_0 = "0000110111";
const std::string black_8 = "000101";
const std::string black_64_makeup = "0000001111";

// A line without ink.
std::string white_line()
{
    // The 1728 make-up code needs a terminating code after it, even for 0 more pixels. These 17
    // bits and an EOL are 29, so from a byte boundary eol() adds 3 fill bits in MH mode and the
    // line takes 4 bytes; in MR mode it adds 2, again for 4 bytes.
    return white_1728_makeup + white_0;
}
// A line black at pixels 64 to 71: white 64, black 8, white 1656.
std::string inked_line()
{
    // The runs add up to 64 + 8 + 1600 + 56 = 1728. The 36 code bits and a 12-bit EOL make 48, so
    // from a byte boundary an MH line needs no fill; with the MR tag bit it needs 7.
    return white_64_makeup + white_0 + black_8 + white_1600_makeup + white_56;
}

// The parameters are not in stored order, so that the usual values can be left out. In the file
// the words stand at bytes 6 (version), 8 (reserved), 10 (line width), 12 (page count) and 14
// (flags); damaged_files() changes them by these offsets.
Bytes header(int page_count, int flags, int version = 2, int width = 1728, int reserved = 0)
{
    Bytes h = {'Z', 'y', 'X', 'E', 'L', 0};
    for (int value : {version, reserved, width, page_count, flags}) {
        // Low byte first: the width 1728 is 0x06C0 and is stored as C0 06.
        h.push_back(static_cast<std::uint8_t>(value & 0xFF));
        h.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return h;
}

// The stream begins at byte 16, on a byte boundary, so bit positions counted within the Stream
// keep their place in a byte of the file.
Bytes fax_file(int page_count, int flags, const Stream& stream)
{
    Bytes file = header(page_count, flags);
    const Bytes data = stream.bytes();
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A page of `lines` lines (every `ink_every`th inked) and its end-of-page sequence.
void add_page(Stream& s, int lines, bool mr, int eols = 6, int ink_every = 0)
{
    for (int i = 0; i < lines; ++i) s.bits(ink_every > 0 && i % ink_every == 0 ? inked_line() : white_line()).eol(mr);
    s.end_of_page(eols, mr);
}

// The leading EOL the converter writes: 00 80, or 00 C0 in MR mode.
Stream leading(bool mr)
{
    Stream s;
    s.eol(mr);
    return s;
}

// What the Collector gathers of one page. Rows and codes grow while the page is read; the three
// counts stay 0 until page_end() brings the summary.
struct Page {
    std::uint32_t lines = 0;
    int eols = 0;
    std::uint32_t faulty_lines = 0;
    Bytes rows;                              // every row, as handed on
    std::vector<std::uint32_t> band_sizes;   // each rows() call's count
    std::vector<std::string> codes;          // each line's code bits as '0'/'1'
};

// Records what the reader calls and checks the order as it goes. page_begin() appends a Page and
// the later callbacks work on the last one, so they depend on a page having begun. The events hold
// page starts and ends, faults and left-out counts, but not rows or codes.
class Collector : public telk::FaxSink {
public:
    telk::FaxHeader head;
    std::vector<Page> pages;
    std::vector<FaxFault> faults;
    std::vector<std::string> events;

    void header(const telk::FaxHeader& h) override { head = h; }
    void page_begin(int page) override
    {
        events.push_back("begin " + std::to_string(page));
        // Checked before the new page is appended: with none yet the number must be 1, then 2,
        // without gaps or repeats.
        EXPECT_EQ(page, static_cast<int>(pages.size()) + 1);
        pages.emplace_back();
    }
    void rows(int page, std::uint32_t first, std::uint32_t count, const std::uint8_t* data) override
    {
        // A failed ASSERT leaves this callback but not the reader or the test: the rows of that
        // call are dropped and reading goes on.
        ASSERT_EQ(page, static_cast<int>(pages.size()));
        Page& p = pages.back();
        // The bytes gathered so far must be exactly the rows before this band: a band that begins
        // at row 64 needs 64 * 216 = 13824 of them. A skipped, repeated or misplaced band fails
        // here.
        EXPECT_EQ(first * telk::fax_row_bytes, p.rows.size()) << "bands in order, without gaps";
        // Copied, because the reader's memory is valid only during the call.
        p.rows.insert(p.rows.end(), data, data + count * telk::fax_row_bytes);
        p.band_sizes.push_back(count);
    }
    void line_codes(int, std::uint32_t line, const std::uint8_t* bits, std::size_t count) override
    {
        Page& p = pages.back();
        EXPECT_EQ(line, p.codes.size());
        std::string text;
        // The reverse of Stream::bytes(): bit i is in byte i / 8 at position i % 8, counted from
        // the least significant. The text can so be compared directly with the patterns a line was
        // built from.
        for (std::size_t i = 0; i < count; ++i) text += ((bits[i / 8] >> (i % 8)) & 1) ? '1' : '0';
        p.codes.push_back(text);
    }
    void page_end(const telk::FaxPageSummary& summary) override
    {
        events.push_back("end " + std::to_string(summary.page));
        Page& p = pages.back();
        p.lines = summary.lines;
        p.eols = summary.end_of_page_eols;
        p.faulty_lines = summary.faulty_lines;
    }
    void fault(const FaxFault& f) override
    {
        events.push_back("fault " + std::string(telk::fax_fault_name(f.kind)));
        faults.push_back(f);
    }
    void faults_left_out(int page, std::uint64_t count) override
    {
        events.push_back("left out " + std::to_string(count));
        // The page must have begun already, so that those left out are counted to the page they
        // belong to.
        EXPECT_EQ(page, static_cast<int>(pages.size()));
        left_out += count;
    }
    std::uint64_t left_out = 0;

    // Looks at the kind alone, whatever the page and line.
    bool has(FaxFaultKind kind) const
    {
        for (const FaxFault& f : faults)
            if (f.kind == kind) return true;
        return false;
    }
    std::string fault_list() const
    {
        std::string text;
        for (const FaxFault& f : faults) text += "\n  [" + std::string(telk::fax_fault_name(f.kind)) + "] " + telk::describe(f);
        return text;
    }
};

// Needs a fresh Collector for each file, since page_begin() expects the numbers to go on from the
// pages it holds. The source keeps just a pointer into `file`, which outlives it here.
FaxReadResult read(const Bytes& file, Collector& sink, telk::FaxReadOptions options = {})
{
    telk::FaxMemorySource source(file.data(), file.size());
    return telk::read_fax(source, sink, options);
}

bool black(const Bytes& rows, std::size_t line, int x)
{
    // The leftmost pixel is the most significant bit, the other way round from the coded stream:
    // pixel 64 is byte 8 shifted by 7, pixel 71 the same byte shifted by 0.
    return (rows[line * telk::fax_row_bytes + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

int black_pixels(const Bytes& rows, std::size_t line)
{
    int n = 0;
    for (int x = 0; x < telk::fax_line_pixels; ++x) n += black(rows, line, x);
    return n;
}

// ---------------------------------------------------------------------------------------

TEST(FaxReader, ReadsCleanMhAndMrFilesPageByPage)
{
    for (const bool mr : {false, true}) {
        SCOPED_TRACE(mr ? "MR" : "MH");
        Stream s = leading(mr);
        // The 7 EOLs take 84 bits in MH mode and 91 in MR mode, so the next page begins at bit 4
        // or bit 3 of a byte. The fill of its first line brings the stream back to a byte
        // boundary.
        add_page(s, 3, mr, 7, 2);  // lines 1 and 3 inked; a page break inside a text file
        add_page(s, 2, mr, 6);     // begins mid-byte after 7 EOLs
        // Fine resolution is set in both modes, so the flags are 1 for MH and 3 for MR, and each
        // bit must be read apart from the other.
        const Bytes file = fax_file(2, (mr ? 2 : 0) | 1, s);
        ASSERT_EQ(file[16], 0x00);
        ASSERT_EQ(file[17], mr ? 0xC0 : 0x80);

        Collector sink;
        const FaxReadResult result = read(file, sink);
        // In MR mode the last 6 EOLs are 78 bits, which leave 2 zero bits in the final byte. Such
        // padding must not count as trailing data.
        EXPECT_EQ(result.status, FaxReadStatus::clean) << sink.fault_list();
        EXPECT_EQ(result.pages, 2);
        EXPECT_EQ(result.lines, 5u);
        EXPECT_EQ(result.file_bytes, file.size());
        EXPECT_EQ(sink.head.version, 2);
        EXPECT_EQ(sink.head.line_width, 1728);
        EXPECT_EQ(sink.head.page_count, 2);
        EXPECT_TRUE(sink.head.fine());
        EXPECT_EQ(sink.head.mr(), mr);
        ASSERT_EQ(sink.pages.size(), 2u);
        EXPECT_EQ(sink.pages[0].lines, 3u);
        EXPECT_EQ(sink.pages[0].eols, 7);
        EXPECT_EQ(sink.pages[1].lines, 2u);
        EXPECT_EQ(sink.pages[1].eols, 6);
        const Bytes& rows = sink.pages[0].rows;
        ASSERT_EQ(rows.size(), 3u * telk::fax_row_bytes);
        for (std::size_t line : {0u, 2u}) {
            EXPECT_EQ(black_pixels(rows, line), 8);
            // The four pixels are those on either side of both edges of the run, so a run shifted
            // by one pixel fails although it still has 8 black pixels.
            EXPECT_FALSE(black(rows, line, 63));
            EXPECT_TRUE(black(rows, line, 64));
            EXPECT_TRUE(black(rows, line, 71));
            EXPECT_FALSE(black(rows, line, 72));
        }
        EXPECT_EQ(black_pixels(rows, 1), 0);
        EXPECT_EQ(black_pixels(sink.pages[1].rows, 0) + black_pixels(sink.pages[1].rows, 1), 0);
        // The whole list is compared, so any fault or left-out event, or a second page begun
        // before the first has ended, fails.
        EXPECT_EQ(sink.events, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
    }
}

TEST(FaxReader, HandsOnTheCodesOfEachLineWithoutFillEolOrTag)
{
    for (const bool mr : {false, true}) {
        Stream s = leading(mr);
        // The two lines need different fill: none and 3 bits in MH mode, 7 and 2 in MR mode. Fill
        // handed on with the codes would show as extra zeros at the end of the text.
        s.bits(inked_line()).eol(mr).bits(white_line()).eol(mr).end_of_page(6, mr);
        Collector sink;
        telk::FaxReadOptions options;
        options.codes = true;
        // Codes are asked for without rows, which shows that neither depends on the other.
        options.rows = false;
        EXPECT_EQ(read(fax_file(1, mr ? 2 : 0, s), sink, options).status, FaxReadStatus::clean) << sink.fault_list();
        ASSERT_EQ(sink.pages.size(), 1u);
        EXPECT_TRUE(sink.pages[0].rows.empty()) << "no rows when none are asked for";
        EXPECT_EQ(sink.pages[0].codes, (std::vector<std::string>{inked_line(), white_line()}));
    }
}

TEST(FaxReader, DeliversALongPageInBandsOfTheRequestedSize)
{
    Stream s = leading(false);
    add_page(s, 1000, false, 6, 7);
    const Bytes file = fax_file(1, 0, s);
    // From one row a call to a band longer than the page. With 64 the page ends in a band of 40
    // rows, with 999 in a band of a single row.
    for (const std::uint32_t band : {1u, 64u, 256u, 999u, 5000u}) {
        SCOPED_TRACE(band);
        Collector sink;
        telk::FaxReadOptions options;
        options.band_lines = band;
        ASSERT_EQ(read(file, sink, options).status, FaxReadStatus::clean);
        const Page& page = sink.pages.at(0);
        EXPECT_EQ(page.lines, 1000u);
        ASSERT_EQ(page.rows.size(), 1000u * telk::fax_row_bytes);
        std::uint32_t total = 0;
        for (std::uint32_t n : page.band_sizes) {
            EXPECT_LE(n, band);
            total += n;
        }
        EXPECT_EQ(total, 1000u);
        // Rounded up: a band of 256 gives (1000 + 255) / 256 = 4 calls. With the total and the
        // limit above, this shows that rows are not handed on in more pieces than needed.
        EXPECT_EQ(page.band_sizes.size(), (1000u + band - 1) / band);
        // No band size above 1 used here is a multiple of 7, so the inked rows fall on other
        // places in the next band. Ink left over from an earlier band would show on a row that
        // must be white.
        for (std::size_t line = 0; line < 1000; ++line) EXPECT_EQ(black_pixels(page.rows, line), line % 7 == 0 ? 8 : 0);
    }
}

TEST(FaxReader, RefusesWhatIsNoFaxFileOfThisFormat)
{
    // The text and the changed magic are 18 bytes long, so they fail by content and not by length.
    // The four bytes agree with the magic as far as they go and must be reported as a short header
    // instead.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"text", Bytes{'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 0, 0, 0, 0, 0, 0}, "ZyXEL"},
        {"magic without zero", Bytes{'Z', 'y', 'X', 'E', 'L', '!', 2, 0, 0, 0, 0xC0, 6, 1, 0, 0, 0, 0, 0x80}, "ZyXEL"},
        {"short header", Bytes{'Z', 'y', 'X', 'E', 'L', 0, 2, 0, 0}, "inside its 16-byte header"},
        {"four bytes", Bytes{'Z', 'y', 'X', 'E'}, "inside its 16-byte header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector sink;
        const FaxReadResult result = read(c.file, sink);
        EXPECT_EQ(result.status, FaxReadStatus::unreadable);
        // Looks for a part of the reason, so that the wording around it is free to change.
        EXPECT_NE(result.unreadable_reason.find(c.reason), std::string::npos) << result.unreadable_reason;
        EXPECT_TRUE(sink.pages.empty());
        // An unreadable file gives its reason in the result; it is not also a fault for the sink.
        EXPECT_TRUE(sink.faults.empty());
    }
}

// One damaged file each: the fault it must give, on which page and line (0: none).
struct Damage {
    const char* name;
    Bytes file;
    FaxFaultKind kind;
    int page;
    std::uint32_t line;
    // Pages the reader must still report despite the damage. Not the same as `page` above: a wrong
    // page count is a fault of page 0 in a file whose pages are all found.
    int pages_found;
};

std::vector<Damage> damaged_files()
{
    std::vector<Damage> cases;
    auto page_with = [](const std::string& line2, bool mr = false) {
        Stream s = leading(mr);
        s.bits(white_line()).eol(mr).bits(line2).eol(mr).bits(white_line()).eol(mr).end_of_page(6, mr);
        return s;
    };
    // Eight zeros and a 1 are no white code, and too few zeros for an EOL, which has eleven.
    cases.push_back({"no white code", fax_file(1, 0, page_with("0000000011" + white_line())), FaxFaultKind::bad_code, 1, 2, 1});
    cases.push_back({"no black code",
                     fax_file(1, 0, page_with(white_64_makeup + white_0 + "000000001" + white_line())),
                     FaxFaultKind::bad_code, 1, 2, 1});
    // The make-up code alone already gives 1728 pixels, so the line width cannot show this fault;
    // the missing terminating code must.
    cases.push_back({"make-up without terminating code", fax_file(1, 0, page_with(white_1728_makeup)),
                     FaxFaultKind::bad_code, 1, 2, 1});
    {
        // White 64, then thousands of runs of 0 in turning colours, then white 1664. The pixels
        // add up to exactly 1728 and every code is a proper one, so the fault can come only from
        // codes that add no pixels.
        std::string zero_runs = white_64_makeup;
        for (int i = 0; i < 4000; ++i) zero_runs += white_0 + black_0;
        cases.push_back({"codes without pixels", fax_file(1, 0, page_with(zero_runs + white_1664_makeup + white_0)),
                         FaxFaultKind::bad_code, 1, 2, 1});
    }
    // 64 pixels too few; the next case has 64 too many, 1792 in all.
    cases.push_back({"short line", fax_file(1, 0, page_with(white_1664_makeup + white_0)), FaxFaultKind::line_width, 1, 2, 1});
    cases.push_back({"long line", fax_file(1, 0, page_with(white_line() + black_64_makeup + black_0 + white_0)),
                     FaxFaultKind::line_width, 1, 2, 1});
    {
        Stream s = leading(false);
        // Without fill the second line's 17 code bits and its EOL end after 29 bits, at bit 4 of a
        // byte. The third line begins there, and its own fill restores the byte boundary.
        s.bits(white_line()).eol().bits(white_line()).plain_eol().bits(white_line()).eol().end_of_page(6);
        cases.push_back({"EOL not ending its byte", fax_file(1, 0, s), FaxFaultKind::eol_alignment, 1, 2, 1});
    }
    {
        Stream s = leading(true);
        s.bits(white_line()).eol(true, 0).bits(white_line()).eol(true).end_of_page(6, true);
        cases.push_back({"MR tag bit 0", fax_file(1, 2, s), FaxFaultKind::tag_bit, 1, 2, 1});
    }
    {
        Stream s = leading(false);
        // The file stops after a complete EOL. Nothing is cut in the middle, so the fault is the
        // missing sequence and belongs to the page, not to a line.
        s.bits(white_line()).eol().bits(white_line()).eol();
        cases.push_back({"no end-of-page sequence", fax_file(1, 0, s), FaxFaultKind::end_of_page, 1, 0, 1});
    }
    {
        Stream s = leading(false);
        add_page(s, 2, false, 3);
        cases.push_back({"end-of-page sequence of 3 EOLs", fax_file(1, 0, s), FaxFaultKind::end_of_page, 1, 0, 1});
    }
    {
        Stream s = leading(false);
        // These EOLs have no lines before them and must not become a page of their own: one page
        // is expected, and it carries the fault.
        s.end_of_page(6);
        add_page(s, 2, false);
        cases.push_back({"end-of-page sequence before any line", fax_file(1, 0, s), FaxFaultKind::end_of_page, 1, 0, 1});
    }
    {
        Stream s = leading(false);
        add_page(s, 2, false);
        // The cases use the stream as it grows: the counts 2 and 65535 stand against one page, 1
        // and 0 against the two there are after the next add_page(). fax_file() copies the bytes,
        // so the earlier cases stay as they were. 65535 would be -1 if read signed.
        cases.push_back({"page count too high", fax_file(2, 0, s), FaxFaultKind::page_count, 0, 0, 1});
        cases.push_back({"page count 65535", fax_file(65535, 0, s), FaxFaultKind::page_count, 0, 0, 1});
        add_page(s, 2, false);
        cases.push_back({"page count too low", fax_file(1, 0, s), FaxFaultKind::page_count, 0, 0, 2});
        cases.push_back({"provisional page count 0", fax_file(0, 0, s), FaxFaultKind::page_count, 0, 0, 2});
    }
    {
        Stream s = leading(false);
        add_page(s, 2, false);
        Bytes file = fax_file(1, 0, s);
        file.push_back(0xFF);
        file.push_back(0x12);
        cases.push_back({"bytes after the last page", file, FaxFaultKind::trailing_data, 0, 0, 1});
        // Takes the two bytes off again, so that the zeros follow the page directly. Zeros could
        // pass for fill, but whole bytes of them after the last page are a fault too.
        file.resize(file.size() - 2);
        file.insert(file.end(), 64, 0x00);
        cases.push_back({"zero bytes after the last page", file, FaxFaultKind::trailing_data, 0, 0, 1});
        Stream extra = leading(false);
        // 7 EOLs are needed here: their 84 bits leave 4 bits of the last byte free, and the two 1
        // bits go there. After 6 EOLs the page would end its byte and they would begin a new one.
        add_page(extra, 2, false, 7);
        extra.bits("11");  // in the free bits of the byte that ends the page
        cases.push_back({"bits after the last page", fax_file(1, 0, extra), FaxFaultKind::trailing_data, 0, 0, 1});
    }
    {
        Stream s = leading(false);
        add_page(s, 1, false);
        Bytes file = fax_file(1, 0, s);
        // The comma expression changes a byte and then yields the file, which is copied into the
        // case. Each change is undone before the next, so that every file has a single wrong
        // field.
        cases.push_back({"version 3", (file[6] = 3, file), FaxFaultKind::header, 0, 0, 1});
        file[6] = 2;
        cases.push_back({"reserved word", (file[8] = 1, file), FaxFaultKind::header, 0, 0, 1});
        file[8] = 0;
        // 00 08 is 0x0800, 2048. The next lines put back C0 06, 1728.
        cases.push_back({"line width 2048", (file[10] = 0, file[11] = 8, file), FaxFaultKind::header, 0, 0, 1});
        file[10] = 0xC0;
        file[11] = 6;
        cases.push_back({"unknown flag", (file[14] = 4, file), FaxFaultKind::header, 0, 0, 1});
        file[14] = 0;
        // One more zero byte makes the leading EOL 00 00 80 instead of 00 80. Being a whole byte,
        // it leaves the alignment of everything after it as it was. It is the last case here, so
        // nothing is put back.
        cases.push_back({"leading EOL with fill", (file[16] = 0x00, file[17] = 0x00, file.insert(file.begin() + 18, 0x80), file),
                         FaxFaultKind::header, 0, 0, 1});
    }
    {
        Stream s = leading(false);
        add_page(s, 1, false);
        // The leading EOL is 00 80 where the flag calls for 00 C0, which is a fault of the header
        // and not of a page. The page must still be found.
        cases.push_back({"MR flag on an MH stream", fax_file(1, 2, s), FaxFaultKind::header, 0, 0, 1});
    }
    {
        Stream s = leading(false);
        // The 9 + 7 bits fill two bytes exactly. Otherwise bytes() would add zeros, and a single 0
        // would complete the code.
        s.bits(white_line()).eol().bits(white_1728_makeup).bits("0011010");  // 7 bits of white 63
        cases.push_back({"ends inside a code", fax_file(1, 0, s), FaxFaultKind::truncated, 1, 2, 1});
        Stream t = leading(false);
        // Again whole bytes, 17 + 7 = 24 bits: the file ends after 7 of the EOL's eleven zeros.
        t.bits(white_line()).eol().bits(white_line()).bits("0000000");
        cases.push_back({"ends inside an EOL", fax_file(1, 0, t), FaxFaultKind::truncated, 1, 2, 1});
        Stream u = leading(false);
        // The padding of bytes() adds 7 more zeros to these 5, but no 1 follows, so the fourth EOL
        // stays unfinished.
        u.bits(white_line()).eol().end_of_page(3).bits("00000");
        cases.push_back({"ends inside the end-of-page sequence", fax_file(1, 0, u), FaxFaultKind::truncated, 1, 0, 1});
    }
    // All 16 bytes of the header are there, so the file is readable and faulty, not unreadable; it
    // just has no page.
    cases.push_back({"header only", header(1, 0), FaxFaultKind::truncated, 0, 0, 0});
    {
        Stream s = leading(false);
        cases.push_back({"leading EOL only", fax_file(1, 0, s), FaxFaultKind::truncated, 0, 0, 0});
    }
    return cases;
}

TEST(FaxReader, FindsEachPlantedFault)
{
    for (const Damage& c : damaged_files()) {
        SCOPED_TRACE(c.name);
        Collector sink;
        const FaxReadResult result = read(c.file, sink);
        EXPECT_EQ(result.status, FaxReadStatus::faulty) << sink.fault_list();
        EXPECT_EQ(result.pages, c.pages_found);
        EXPECT_EQ(static_cast<int>(sink.pages.size()), c.pages_found);
        // In these files no fault may be left out: the number counted must be the number handed
        // on.
        EXPECT_EQ(result.faults, sink.faults.size());
        // Damage may bring further faults with it, so the test asks for one fault that agrees in
        // kind, page and line together, not for an exact list.
        bool found = false;
        for (const FaxFault& f : sink.faults)
            found = found || (f.kind == c.kind && f.page == c.page && f.line == c.line);
        EXPECT_TRUE(found) << "expected [" << telk::fax_fault_name(c.kind) << "] on page " << c.page << " line " << c.line
                           << ", got:" << sink.fault_list();
        EXPECT_FALSE(sink.has(FaxFaultKind::convention)) << "conventions were not asked for";
    }
}

TEST(FaxReader, GoesOnAfterABrokenLineAndKeepsWhatItDecoded)
{
    // Line 2 breaks after its first black run; the reader moves to the next EOL, shows the
    // run it had, and reads the rest of the page and the next page as they are.
    Stream s = leading(false);
    s.bits(white_line()).eol();
    // 5 + 8 + 6 = 19 good bits before the bad ones, which are 2 bytes and 3 bits. The line begins
    // at byte 16 + 2 + 4 = 22, so the fault is at byte 24, bit 3.
    s.bits(white_64_makeup + white_0 + black_8 + "000000001111").eol();
    s.bits(inked_line()).eol().end_of_page(6);
    add_page(s, 2, false);
    Collector sink;
    const FaxReadResult result = read(fax_file(2, 0, s), sink);
    EXPECT_EQ(result.status, FaxReadStatus::faulty);
    // One fault, not two: the line breaks off after 72 pixels, but its wrong width must not be
    // reported as well.
    ASSERT_EQ(sink.faults.size(), 1u) << sink.fault_list();
    EXPECT_EQ(sink.faults[0].kind, FaxFaultKind::bad_code);
    EXPECT_EQ(sink.faults[0].line, 2u);
    EXPECT_EQ(sink.faults[0].byte, 16u + 2 + 4 + 2) << "where the bad bits begin: after the first line and 19 bits";
    EXPECT_EQ(sink.faults[0].bit, 3);
    EXPECT_NE(telk::describe(sink.faults[0]).find("page 1, scan line 2, byte 24 bit 3: "), std::string::npos)
        << telk::describe(sink.faults[0]);
    ASSERT_EQ(sink.pages.size(), 2u);
    // The broken line counts as a line, so the rows and line numbers after it keep their places.
    EXPECT_EQ(sink.pages[0].lines, 3u);
    EXPECT_EQ(sink.pages[0].faulty_lines, 1u);
    EXPECT_EQ(black_pixels(sink.pages[0].rows, 1), 8);
    EXPECT_EQ(black_pixels(sink.pages[0].rows, 2), 8);
    EXPECT_EQ(sink.pages[1].lines, 2u);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin 1", "fault bad code", "end 1", "begin 2", "end 2"}));
}

TEST(FaxReader, ATwoDimensionalLineIsSkippedAsOneFaultyLine)
{
    Stream s = leading(true);
    s.bits(white_line()).eol(true, 0).bits("0111010101").eol(true).bits(inked_line()).eol(true).end_of_page(6, true);
    Collector sink;
    EXPECT_EQ(read(fax_file(1, 3, s), sink).status, FaxReadStatus::faulty);
    // The bits of the skipped line are not decoded into faults of their own; the tag bit is the
    // one fault.
    ASSERT_EQ(sink.faults.size(), 1u) << sink.fault_list();
    EXPECT_EQ(sink.faults[0].kind, FaxFaultKind::tag_bit);
    ASSERT_EQ(sink.pages.size(), 1u);
    EXPECT_EQ(sink.pages[0].lines, 3u);
    // The skipped line still gives a row, a white one, so that the row after it is not moved up.
    EXPECT_EQ(black_pixels(sink.pages[0].rows, 1), 0);
    EXPECT_EQ(black_pixels(sink.pages[0].rows, 2), 8);
}

TEST(FaxReader, FaultsBeforeAPageIsKnownAreHeldUpToALimitThenCounted)
{
    // MR EOLs with the tag bit 0 before the first line: each is a fault met before the
    // page is known to be one. Held without limit, 26 MB of them took 2 GB.
    for (const int eols : {10, telk::fax_faults_held_per_page, 5000}) {
        SCOPED_TRACE(eols);
        Stream s = leading(true);
        for (int i = 0; i < eols; ++i) s.plain_eol(true, 0);
        // The EOL of this line is what makes the page known; until then the faults wait.
        s.bits(white_line()).eol(true);
        s.end_of_page(6, true);
        Collector sink;
        const FaxReadResult result = read(fax_file(1, 2, s), sink);
        ASSERT_EQ(result.pages, 1);
        // Each tag bit 0, the sequence without lines before it, and the header's leading
        // EOL that is not followed by its tag bit 1 in the first byte pair.
        EXPECT_GE(result.faults, static_cast<std::uint64_t>(eols));
        // No fault may be lost: those handed on and those merely counted make up the total.
        EXPECT_EQ(result.faults, sink.faults.size() + sink.left_out);
        const std::uint64_t held = std::min<std::uint64_t>(result.faults, telk::fax_faults_held_per_page);
        EXPECT_EQ(sink.faults.size(), held);
        EXPECT_EQ(sink.left_out, result.faults - held);
        // The faults were met before the first line, yet the sink must hear of the page before it
        // gets them.
        EXPECT_EQ(sink.events.front(), "begin 1");
        // With nothing left out this looks for "left out 0", so a needless call with a count of 0
        // would be found as well.
        const bool counted = std::find(sink.events.begin(), sink.events.end(), "left out " + std::to_string(sink.left_out)) !=
                             sink.events.end();
        EXPECT_EQ(counted, sink.left_out > 0) << "one call counts those left out, none when none were";
    }
}

TEST(FaxReader, CutAnywhereAFileIsFaultyOrUnreadableNeverClean)
{
    for (const bool mr : {false, true}) {
        Stream s = leading(mr);
        add_page(s, 3, mr, 7, 2);
        add_page(s, 2, mr, 6, 1);
        const Bytes whole = fax_file(2, mr ? 2 : 0, s);
        // Stops one byte short of the whole file, which would be clean. In both modes the final
        // byte holds the 1 that completes the last EOL, so even the longest cut breaks the
        // sequence.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE(size);
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            Collector sink;
            const FaxReadResult result = read(cut, sink);
            // From 16 bytes on the header is complete, so the file counts as a fax file, if a
            // damaged one.
            EXPECT_EQ(result.status, size < 16 ? FaxReadStatus::unreadable : FaxReadStatus::faulty);
            // The remains of a cut page must not be taken for an extra page.
            EXPECT_LE(result.pages, 2);
            EXPECT_EQ(static_cast<int>(sink.pages.size()), result.pages);
            // Cut just after a page, the rest of its last byte makes no page: then the page
            // count tells.
            if (size >= 16) {
                EXPECT_TRUE(sink.has(FaxFaultKind::truncated) || sink.has(FaxFaultKind::end_of_page) ||
                            sink.has(FaxFaultKind::page_count))
                    << sink.fault_list();
            }
        }
    }
}

TEST(FaxReader, ReportsTheConverterConventionsOnlyWhenAsked)
{
    // Every line here is valid T.4 and adds up to 1728 pixels, for example 8 + 8 + 1664 + 48. In
    // the fill case eol() adds 3 bits to the 8 written, 11 in all; in the last case each of the
    // six EOLs after the line's own has 4 fill bits.
    const struct {
        const char* name;
        Stream stream;
    } cases[] = {
        {"first white run under the border",
         Stream(leading(false)).bits("10011" /* 8 */ + black_8 + white_1664_makeup + "00001011" /* 48 */).eol().end_of_page(6)},
        {"two make-up codes in one run",
         Stream(leading(false)).bits(white_64_makeup + white_1600_makeup + white_64_makeup + white_0).eol().end_of_page(6)},
        {"line ending black", Stream(leading(false)).bits(white_1664_makeup + white_0 + black_64_makeup + black_0).eol().end_of_page(6)},
        {"eight fill bits", Stream(leading(false)).bits(white_line() + "00000000").eol().end_of_page(6)},
        {"fill inside the end-of-page sequence", Stream(leading(false)).bits(white_line()).eol().eol().eol().eol().eol().eol().eol()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = fax_file(1, 0, c.stream);
        Collector plain;
        read(file, plain);
        EXPECT_FALSE(plain.has(FaxFaultKind::convention)) << plain.fault_list();
        Collector strict;
        telk::FaxReadOptions options;
        options.writer_conventions = true;
        // Once asked for, a convention fault counts like any other and makes the file faulty.
        EXPECT_EQ(read(file, strict, options).status, FaxReadStatus::faulty);
        EXPECT_TRUE(strict.has(FaxFaultKind::convention)) << strict.fault_list();
    }
}

// ---------------------------------------------------------------------------------------
// Against netpbm's pbmtog3: pages of rows holding runs of every length, in both colours.

class PbmToG3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes that run at the same time out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() / ("fax-reader-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The G3 stream pbmtog3 codes the image into: LSB first, each EOL ending its byte.
    Bytes code(const std::vector<Bytes>& rows)
    {
        const auto pbm = dir_ / "page.pbm";
        const auto g3 = dir_ / "page.g3";
        {
            // The inner block closes the file, and so writes out what is buffered, before pbmtog3
            // opens it.
            std::ofstream out(pbm, std::ios::binary);
            // Raw PBM packs pixels as the reader's rows do, leftmost in the most significant bit
            // and 1 for black, so the same bytes serve as input here and as the expected result
            // later.
            out << "P4\n1728 " << rows.size() << "\n";
            for (const Bytes& row : rows) out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        }
        const std::string command = "pbmtog3 -reversebits -align8 " + pbm.string() + " > " + g3.string();
        // ASSERT cannot be used in a function that returns a value. The failure is noted and the
        // code goes on; the size check in the test then stops it if there is no output.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "pbmtog3 failed (is netpbm installed?)";
        std::ifstream in(g3, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

TEST_F(PbmToG3, DecodesRunsOfEveryLengthAsNetpbmCodedThem)
{
    std::vector<Bytes> rows;
    // Builds a row from a function that tells whether pixel x is black. It starts all white, so
    // only black pixels are set.
    auto row_with = [](auto black_at) {
        Bytes row(telk::fax_row_bytes, 0);
        for (int x = 0; x < telk::fax_line_pixels; ++x)
            if (black_at(x)) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        return row;
    };
    // A black run of every length after white runs of every length.
    for (int n = 1; n <= 1727; n += 1) rows.push_back(row_with([n](int x) { return x >= 1728 - n; }));
    // These rows begin black, which T.4 codes as a white run of 0 first. n = 1728 is the wholly
    // black row, which the loop above leaves out.
    for (int n = 1; n <= 1728; n += 1) rows.push_back(row_with([n](int x) { return x < n; }));
    // Random runs.
    std::mt19937 random(12345);
    // The seed is fixed, so each run of the test gets the same rows.
    for (int i = 0; i < 400; ++i) {
        std::vector<bool> pixels;
        bool colour = random() % 2;
        while (pixels.size() < 1728) {
            // By turns runs of up to 8, 100 and 1000 pixels: many short codes in a line, a
            // mixture, and long runs that need make-up codes.
            const int limit = i % 3 == 0 ? 8 : (i % 3 == 1 ? 100 : 1000);
            const int run = 1 + static_cast<int>(random() % static_cast<unsigned>(limit));
            // The last run is cut off at the end of the row, so that it has exactly 1728 pixels.
            for (int k = 0; k < run && pixels.size() < 1728; ++k) pixels.push_back(colour);
            colour = !colour;
        }
        rows.push_back(row_with([&pixels](int x) { return pixels[static_cast<std::size_t>(x)]; }));
    }
    const Bytes g3 = code(rows);
    // Keeps the next two checks from reading past the end when pbmtog3 gave nothing.
    ASSERT_GE(g3.size(), 2u);
    ASSERT_EQ(g3[0], 0x00);
    ASSERT_EQ(g3[1], 0x80) << "pbmtog3 -align8 begins with an EOL ending its byte";
    // pbmtog3 writes the bare stream, so the header is put before it: one page, MH mode.
    Bytes file = header(1, 0);
    file.insert(file.end(), g3.begin(), g3.end());

    Collector sink;
    const FaxReadResult result = read(file, sink);
    EXPECT_EQ(result.status, FaxReadStatus::clean) << sink.fault_list();
    ASSERT_EQ(sink.pages.size(), 1u);
    // Must hold before the loop, which cuts the decoded rows out by their number.
    ASSERT_EQ(sink.pages[0].lines, rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Bytes decoded(sink.pages[0].rows.begin() + static_cast<std::ptrdiff_t>(y * telk::fax_row_bytes),
                            sink.pages[0].rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * telk::fax_row_bytes));
        ASSERT_EQ(decoded, rows[y]) << "row " << y;
    }
}

}  // namespace
