#pragma once
// A document (PDF or PostScript) rendered page by page by Ghostscript, run as a separate
// process as every fax program runs it (it is never linked in). It renders 8-bit grey
// without anti-aliasing, text black, straight at the fax grid: 204 pixels per inch across
// and 196 or 98 lines per inch down. Its pages come through a pipe (pgm_stream.h), one
// held at a time, so memory stays flat whatever the page count; what it says goes to
// the diagnostic stream, prefixed "gs: ", never into the fax file or the messages.
//
// -dSAFER keeps a hostile document from the file system; a page that takes longer than
// seconds_per_page to come is taken as a hostile or broken document: Ghostscript is
// killed. The child is always reaped, whatever happens.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/console.h"
#include "image/grey_rows.h"
#include "image/pgm_stream.h"

namespace telk {

struct DocumentOptions {
    bool fine = true;          // 196 lines per inch, or 98
    long last_page = 0;        // render up to this page; 0: all of them
    bool eps = false;          // an EPS file: its page is its bounding box
    int seconds_per_page = 60;
    const char* ghostscript = "gs";  // found on PATH
};

// Seconds Ghostscript is given for each page.
inline constexpr int document_seconds_per_page = 60;
// Limits of a page on the fax grid: no real page comes near them.
inline constexpr uint32_t document_side_limit = 32768;

// True when the first bytes of a PostScript file say it is an EPS file.
bool is_eps(const uint8_t* head, std::size_t size);

class DocumentPages {
public:
    // Messages of Ghostscript go to `console`'s diagnostic stream.
    DocumentPages(const DocumentOptions& options, const Console& console) : options_(options), console_(console) {}
    DocumentPages(const DocumentPages&) = delete;
    DocumentPages& operator=(const DocumentPages&) = delete;
    // Kills Ghostscript if it is still running, and reaps it.
    ~DocumentPages();

    // Starts Ghostscript on the document open at descriptor `document` (which stays the
    // caller's). False when it cannot be started; error() says why.
    bool start(int document);
    // The next page, whole. False at the end of the document, or when a page could not be
    // had (error() then says why; nothing of that page is handed over).
    bool next_page(PgmPage& page);
    // Stops Ghostscript without waiting for the rest of the document.
    void stop();

    const std::string& error() const { return error_; }
    long pages() const { return stream_.pages(); }

private:
    void forward_messages(bool all);
    bool finish();

    DocumentOptions options_;
    const Console& console_;
    pid_t child_ = -1;
    int pages_fd_ = -1;     // Ghostscript's pages
    int messages_fd_ = -1;  // what it writes on its standard output and error
    std::string pending_;   // a message line not yet ended
    long message_bytes_ = 0;
    PgmStream stream_{held_image_pixel_limit, document_side_limit};
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t buffered_ = 0, used_ = 0;
    bool ended_ = false;
    std::string error_;
};

// A page as rows for RasterImage: at the resolution it was rendered at; when `turn` and
// it is wider than high on paper, turned a quarter to the left (a landscape page read
// upright on the fax; a figure or a letterhead is left as it is drawn).
// The rows borrow `page`, which must outlive them (and can then go back to next_page,
// whose next page reuses its storage); owned_document_page_rows keeps the page itself.
std::unique_ptr<GreyRows> document_page_rows(const PgmPage& page, bool fine, bool turn);
std::unique_ptr<GreyRows> owned_document_page_rows(PgmPage page, bool fine, bool turn);

}  // namespace telk
