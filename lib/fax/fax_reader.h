#pragma once
// Reads the fax files that telk2 and telk write: the 16-byte "ZyXEL" header, a leading
// EOL, then pages of T.4 Modified Huffman scan lines of 1728 pixels, each line ended by an
// EOL on a byte boundary (with the tag bit 1 after every EOL in MR mode), each page by an
// end-of-page sequence of EOLs. The first transmitted bit is the least significant of
// each byte.
//
// The reader decodes the stream once, front to back, and hands what it finds to a sink:
// the header, each page's start and end, its rows a band at a time (never a whole page),
// optionally the code bits of every line, and every fault with its place. A damaged file
// is read to its end: after a fault in a line the reader moves on to the next EOL, so
// that one broken code costs one line and every later fault is still found.
//
// Its code tables are written here from the T.4 recommendation; it shares nothing with
// the converter's coder, so that it can check that coder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace telk {

inline constexpr int fax_line_pixels = 1728;
inline constexpr int fax_row_bytes = fax_line_pixels / 8;
inline constexpr int fax_header_bytes = 16;
// The header counts pages in 16 bits: no fax file of this format holds more.
inline constexpr int fax_max_pages = 65535;

// The header fields as stored (little-endian 16-bit words), not yet judged.
struct FaxHeader {
    int version = 0;               // 2
    int reserved = 0;              // 0
    int line_width = 0;            // 1728
    int page_count = 0;            // 0 .. 65535, read unsigned
    int flags = 0;                 // bit 0 fine resolution, bit 1 MR; read unsigned
    bool fine() const { return (flags & 1) != 0; }
    bool mr() const { return (flags & 2) != 0; }
};

enum class FaxFaultKind {
    header,             // a header field other than this format's, or no proper leading EOL
    bad_code,           // bits that are no code of the table for the run's colour, a make-up
                        // code without its terminating code, or codes that add no pixels
    line_width,         // a line that does not add up to 1728 pixels
    eol_alignment,      // a line's EOL (with its tag bit) that does not end its byte
    tag_bit,            // in MR mode an EOL followed by the tag bit 0 (a 2-D line)
    truncated,          // the file ends inside a line or an end-of-page sequence
    end_of_page,        // a page without its end-of-page sequence, or one of the wrong length
    page_count,         // the header's page count differs from the pages found
    trailing_data,      // bytes after the last page
    too_many_pages,     // more pages than the header's 16-bit count can hold
    // Beyond T.4: what the converter's coder always does, checked only on request.
    convention,
};

// A short stable name for each kind ("bad code", "line width", ...).
const char* fax_fault_name(FaxFaultKind kind);

struct FaxFault {
    FaxFaultKind kind = FaxFaultKind::header;
    int page = 0;             // 1-based; 0 when the fault is not in a page
    std::uint32_t line = 0;   // 1-based scan line of the page; 0 when not in a line
    std::uint64_t byte = 0;   // offset in the file where it was found
    int bit = 0;              // bit of that byte, 0 = first transmitted
    std::string what;         // what is wrong, for people: "no code of the black table"
};

// One fault as a line of text: "page 2, scan line 17, byte 1234 bit 5: <what>".
std::string describe(const FaxFault& fault);

struct FaxPageSummary {
    int page = 0;                  // 1-based
    std::uint32_t lines = 0;       // scan lines decoded, faulty ones included
    int end_of_page_eols = 0;      // EOLs after the last line's own EOL; 0 when none
    std::uint32_t faulty_lines = 0;
    std::uint64_t first_byte = 0;  // file offset where the page's first line begins
    int first_bit = 0;             // and its bit there, 0 = first transmitted
    std::uint64_t lines_end = 0;   // file offset just past the last line's EOL (and tag bit),
                                   // which ends its byte in a file without faults
    std::uint64_t coded_bits = 0;  // the page on the line: its bits from the end of the page
                                   // before it (the first page: from the header, its leading
                                   // EOL included) to the end of its end-of-page sequence
};

// Receives what the reader finds, in file order. Every call has a default that ignores it.
class FaxSink {
public:
    virtual ~FaxSink() = default;
    // Once, first, when the file is a fax file of this format at all.
    virtual void header(const FaxHeader&) {}
    virtual void page_begin(int /*page*/) {}
    // Rows first_line .. first_line + count - 1 (0-based) of the page: count * fax_row_bytes
    // bytes, 1728 pixels a row, the leftmost in the most significant bit, 1 black. The
    // memory is the reader's and valid only during the call. Not called without rows.
    virtual void rows(int /*page*/, std::uint32_t /*first_line*/, std::uint32_t /*count*/, const std::uint8_t* /*data*/) {}
    // The codes of one line (0-based), without fill, EOL or tag bit: bit_count bits, the
    // first transmitted in bit 0 of bits[0]. Called only when the options ask for codes.
    virtual void line_codes(int /*page*/, std::uint32_t /*line*/, const std::uint8_t* /*bits*/, std::size_t /*bit_count*/) {}
    virtual void page_end(const FaxPageSummary&) {}
    virtual void fault(const FaxFault&) {}
    // `count` faults of page `page` that are counted but not handed on one by one: those
    // met before the page was known to be one, beyond the first fax_faults_held_per_page.
    // Called once, after the page's first faults and before any later one.
    virtual void faults_left_out(int /*page*/, std::uint64_t /*count*/) {}
};

// Faults met before a page is known to be one (before a line of it ends with an EOL) wait
// until it is, since bytes that turn out to be no page are reported as a whole. The
// reader holds the details of this many of them and counts the rest, so that its memory
// stays bounded whatever the input.
inline constexpr int fax_faults_held_per_page = 50;

struct FaxReadOptions {
    bool rows = true;                 // decode pixels into rows
    bool codes = false;               // hand on each line's code bits
    std::uint32_t band_lines = 256;   // rows per rows() call, at most
    // Also report, as convention faults, what T.4 allows but the converter's coder never
    // writes: a first white run under the 64-pixel border, a run coded with two make-up
    // codes, a line not ended by a white terminating code, more than 7 fill bits before
    // an EOL, fill bits inside an end-of-page sequence.
    bool writer_conventions = false;
};

// Where the bytes come from. read() returns how many bytes it put into `into` (up to
// `max`), 0 at the end of the data; false when reading failed (error() then says why).
class FaxByteSource {
public:
    virtual ~FaxByteSource() = default;
    virtual bool read(std::uint8_t* into, std::size_t max, std::size_t& got) = 0;
    virtual std::string error() const { return "read error"; }
};

// Bytes held in memory by the caller.
class FaxMemorySource : public FaxByteSource {
public:
    FaxMemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool read(std::uint8_t* into, std::size_t max, std::size_t& got) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// An open stdio stream, read from where it stands; the caller keeps and closes it.
class FaxFileSource : public FaxByteSource {
public:
    explicit FaxFileSource(std::FILE* file) : file_(file) {}
    bool read(std::uint8_t* into, std::size_t max, std::size_t& got) override;
    std::string error() const override { return error_; }

private:
    std::FILE* file_;
    std::string error_;
};

enum class FaxReadStatus {
    clean,       // a fax file of this format without a fault
    faulty,      // a fax file of this format with faults (all given to the sink)
    unreadable,  // not a fax file of this format, or the bytes could not be read
};

struct FaxReadResult {
    FaxReadStatus status = FaxReadStatus::unreadable;
    std::string unreadable_reason;   // why, when unreadable
    FaxHeader header;
    int pages = 0;                   // pages found
    std::uint64_t lines = 0;         // scan lines of all pages
    std::uint64_t faults = 0;        // faults given to the sink, those left out included
    std::uint64_t file_bytes = 0;    // bytes read
};

// Reads a whole fax file from `source`, telling `sink` what it finds. A file that does
// not begin with the "ZyXEL" header (or cannot be read) is unreadable; any other damage
// is a fault, and the reader goes on to the end. Memory stays bounded whatever the input:
// one band of rows and one line of codes.
FaxReadResult read_fax(FaxByteSource& source, FaxSink& sink, const FaxReadOptions& options = {});

}  // namespace telk
