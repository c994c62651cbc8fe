// Fuzz target: the fax reader (lib/fax) on hostile files, as telkview meets them. The
// input is the file itself. Whatever the bytes, the reader must return, with what it hands
// on consistent: pages numbered in order, each begun and ended once, rows in bands of at
// most the band size that add up to the page's lines, codes for every line, faults
// counted, and a status that agrees with them. The same bytes read in other pieces (the
// source handing them on a few at a time) must give the same events.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fax/fax_reader.h"

namespace {

[[noreturn]] void broken(const std::string& what)
{
    std::fprintf(stderr, "\n*** fax reader invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Hands the bytes on in pieces of 1 to 13 bytes, the sizes taken from the bytes.
class PieceSource : public telk::FaxByteSource {
public:
    PieceSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool read(std::uint8_t* into, std::size_t max, std::size_t& got) override
    {
        const std::size_t piece = 1 + (pos_ < size_ ? data_[pos_] % 13 : 0);
        got = std::min({max, piece, size_ - pos_});
        for (std::size_t i = 0; i < got; ++i) into[i] = data_[pos_ + i];
        pos_ += got;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class CheckingSink : public telk::FaxSink {
public:
    explicit CheckingSink(std::uint32_t band) : band_(band) {}

    // A digest of everything seen, to compare two readings: each event mixes in its kind
    // and its numbers, and rows and codes their bytes, a word at a time (every input is
    // read three times, and a readable one is mostly rows).
    std::uint64_t events = 0;
    int pages = 0;
    std::uint64_t lines = 0;
    std::uint64_t faults = 0;

    void header(const telk::FaxHeader& h) override { mix('h', static_cast<std::uint64_t>(h.flags)); }
    void page_begin(int page) override
    {
        if (open_) broken("a page begun inside another");
        if (page != pages + 1) broken("page " + std::to_string(page) + " after page " + std::to_string(pages));
        open_ = true;
        left_out_called_ = false;
        rows_ = 0;
        codes_ = 0;
        mix('b', 0);
    }
    void rows(int page, std::uint32_t first, std::uint32_t count, const std::uint8_t* data) override
    {
        if (!open_ || page != pages + 1) broken("rows outside their page");
        if (first != rows_) broken("rows out of order");
        if (count == 0 || count > band_) broken("a band of " + std::to_string(count) + " rows");
        rows_ += count;
        mix('r', count);
        mix_bytes(data, std::size_t{count} * telk::fax_row_bytes);
    }
    void line_codes(int page, std::uint32_t line, const std::uint8_t* bits, std::size_t count) override
    {
        if (!open_ || page != pages + 1 || line != codes_) broken("codes out of order");
        if (count > 4 * 1728 * 13) broken("a line of " + std::to_string(count) + " code bits");
        ++codes_;
        mix('c', count);
        mix_bytes(bits, (count + 7) / 8);
    }
    void page_end(const telk::FaxPageSummary& summary) override
    {
        if (!open_ || summary.page != pages + 1) broken("a page ended that was not begun");
        if (summary.lines == 0) broken("a page without lines");
        if (summary.lines != rows_ || summary.lines != codes_) broken("the page's lines differ from its rows or codes");
        if (summary.faulty_lines > summary.lines) broken("more faulty lines than lines");
        open_ = false;
        ++pages;
        lines += summary.lines;
        mix('e', summary.lines << 8 | static_cast<std::uint64_t>(summary.end_of_page_eols & 0xFF));
    }
    void fault(const telk::FaxFault& f) override
    {
        if (f.what.empty()) broken("a fault without words");
        ++faults;
        mix('f', static_cast<std::uint64_t>(f.kind));
        mix('@', f.byte << 3 | static_cast<std::uint64_t>(f.bit & 7));
    }
    void faults_left_out(int page, std::uint64_t count) override
    {
        if (!open_ || page != pages + 1) broken("faults left out outside their page");
        if (count == 0 || left_out_called_) broken("faults left out counted twice or as none");
        left_out_called_ = true;
        faults += count;
        mix('l', count);
    }
    bool open() const { return open_; }

private:
    void mix(char kind, std::uint64_t value)
    {
        events = (events ^ static_cast<std::uint64_t>(kind)) * 0x100000001B3u;
        events = (events ^ value) * 0x9E3779B97F4A7C15u;
        events ^= events >> 29;
    }
    // One multiply a word: a row is 27 words, and a page thousands of rows.
    void mix_bytes(const std::uint8_t* bytes, std::size_t size)
    {
        std::uint64_t sum = size;
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            sum = (sum + word) * 0x9E3779B97F4A7C15u;
        }
        for (; i < size; ++i) sum = (sum + bytes[i]) * 0x9E3779B97F4A7C15u;
        mix('w', sum ^ sum >> 31);
    }

    std::uint32_t band_;
    bool open_ = false;
    bool left_out_called_ = false;
    std::uint32_t rows_ = 0;
    std::uint32_t codes_ = 0;
};

void check(const telk::FaxReadResult& result, const CheckingSink& sink, std::size_t size)
{
    if (sink.open()) broken("a page left open");
    if (result.pages != sink.pages || result.lines != sink.lines || result.faults != sink.faults)
        broken("the result's counts differ from what was handed on");
    if (result.pages > telk::fax_max_pages) broken("more pages than a header can count");
    if (result.status == telk::FaxReadStatus::unreadable) {
        if (result.unreadable_reason.empty()) broken("unreadable without a reason");
        if (result.pages > 0 || result.faults > 0) broken("pages or faults of an unreadable file");
    } else {
        if (size < telk::fax_header_bytes) broken("a file shorter than its header was read");
        if ((result.status == telk::FaxReadStatus::clean) != (result.faults == 0)) broken("status and faults disagree");
        if (result.file_bytes != size) broken("not every byte was read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    telk::FaxReadOptions options;
    options.codes = true;
    options.band_lines = size > 16 ? 1 + data[16] % 40 : 7;

    CheckingSink whole(options.band_lines);
    telk::FaxMemorySource memory(data, size);
    const telk::FaxReadResult first = telk::read_fax(memory, whole, options);
    check(first, whole, size);

    CheckingSink pieces(options.band_lines);
    PieceSource source(data, size);
    const telk::FaxReadResult second = telk::read_fax(source, pieces, options);
    check(second, pieces, size);
    if (pieces.events != whole.events || second.status != first.status) broken("read in pieces, the file reads otherwise");

    // The converter's conventions only add faults.
    options.writer_conventions = true;
    CheckingSink strict(options.band_lines);
    telk::FaxMemorySource again(data, size);
    const telk::FaxReadResult third = telk::read_fax(again, strict, options);
    check(third, strict, size);
    if (third.pages != first.pages || third.lines != first.lines || third.faults < first.faults)
        broken("the converter's conventions changed more than the faults");
    return 0;
}
