#pragma once
// The pages that Ghostscript's pgmraw device writes down a pipe: binary PGM images ("P5",
// width, height, the largest value 255, comments allowed between them, one white-space
// byte, then the rows), one after another. The bytes come from another process, which a
// hostile document can make write anything: every field is checked and limited before
// memory is given to it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telk {

// One page, whole: `width` × `height` grey values, row after row.
struct PgmPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

class PgmStream {
public:
    // Pages of up to `pixel_limit` pixels and `side_limit` on either side are taken.
    PgmStream(long pixel_limit, uint32_t side_limit) : pixel_limit_(pixel_limit), side_limit_(side_limit) {}

    // Takes bytes of the stream, up to the end of the page being read: returns how many
    // were taken (fewer than `size` only when a page was completed, or after a fault).
    // After a fault (the bytes are not such a stream, or a page is too large) nothing
    // more is taken and error() says what was wrong.
    std::size_t feed(const uint8_t* data, std::size_t size);
    // Hands over the page the bytes completed, once; false when there is none.
    bool take_page(PgmPage& page);
    // Where the rest of the current page's rows go, when the header has been read and
    // rows are awaited (null otherwise, with `size` 0): bytes read straight there are
    // then given to rows_read, which completes the page as feed would.
    uint8_t* rows_wanted(std::size_t& size);
    void rows_read(std::size_t size);
    // Gives back a page's storage once its rows are used, so that the next page of the
    // same size is read into it without new memory.
    void recycle(std::vector<uint8_t>&& pixels) { spare_ = std::move(pixels); }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // True from a page's first byte until the page is complete.
    bool in_page() const { return state_ != State::signature || have_ > 0; }
    // Pages completed so far.
    long pages() const { return pages_; }

private:
    enum class State { signature, field, comment, pixels, done };
    void fail(std::string why);
    void header_complete();

    long pixel_limit_;
    uint32_t side_limit_;
    State state_ = State::signature;
    int have_ = 0;            // signature bytes seen
    int field_ = 0;           // header field being read: 0 width, 1 height, 2 largest value
    bool in_number_ = false;  // inside the digits of a field
    uint64_t number_ = 0;
    uint64_t fields_[3] = {};
    std::size_t filled_ = 0;  // pixel bytes received
    PgmPage page_;
    std::vector<uint8_t> spare_;
    long pages_ = 0;
    std::string error_;
};

}  // namespace telk
