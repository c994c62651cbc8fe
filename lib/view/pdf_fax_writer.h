#pragma once
// A PDF of a fax file's pages: one page for each fax page, as large as the
// paper the fax prints (1728/204 inch wide, lines/98 or lines/196 inch high), filled by
// one image whose CCITTFaxDecode data are the page's coded lines as they stand
// (pdf_page_data.h): K 0 for MH, K > 0 for MR files with their tag bits, Columns 1728,
// Rows the page's scan lines, EncodedByteAlign and EndOfLine true, EndOfBlock and
// BlackIs1 false. The document information holds a title, the producer and the time of
// creation.
//
// The file is written in one pass as it is made, not built in memory first (as a PDF
// library would hold every page's objects to the end), and each page's bytes are read
// from the fax file a piece at a time while its image is written: memory holds a piece
// of one page and a few bytes for each page, whatever the number and length of pages.
// The bytes are those qpdf's writer gave the same pages: the same objects in the same
// order and form, and the same deterministic file identifier.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace telk {

// Where a page's coded lines lie in the fax file (from a FaxPageSummary).
struct PdfFaxPage {
    std::uint64_t first_byte = 0;  // the byte where the first line begins
    int first_bit = 0;             // its bit there, 0 = first transmitted
    std::uint64_t lines_end = 0;   // just past the last line's EOL
    std::uint32_t lines = 0;
};

struct PdfDocumentInfo {
    std::string title;       // UTF-8
    std::string producer;
    std::time_t created = 0;
};

// Reads `size` bytes of the fax file from `offset`; throws InputError when it cannot.
class FaxBytesAt {
public:
    virtual ~FaxBytesAt() = default;
    virtual void read(std::uint64_t offset, std::uint8_t* into, std::size_t size) = 0;
};

// The fax file's bytes could not be read again, or were not those surveyed.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the PDF of `pages` (of a file without faults; `fine` and `mr` from its header),
// handing the output to `write` piece by piece in order. Throws InputError when the fax
// file's bytes cannot be had again, OutputError when `write` or qpdf fails.
void write_fax_pdf(const std::vector<PdfFaxPage>& pages, bool fine, bool mr, FaxBytesAt& input,
                   const PdfDocumentInfo& info, const std::function<void(const unsigned char*, std::size_t)>& write);

}  // namespace telk
