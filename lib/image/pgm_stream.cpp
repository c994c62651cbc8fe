/*
 * Cuts a stream of binary PGM ("P5") pages into page images, taking the bytes in pieces of any
 * size. A state machine goes from signature to header fields (with comments) to pixels and back to
 * the signature; its place is kept between calls, so a piece may end anywhere. Pixels arrive
 * through feed, or straight into the page through rows_wanted and rows_read. A finished page must
 * be fetched with take_page before more is fed: the first byte of the next page makes it
 * unavailable. An error ends the stream.
 */
#include "image/pgm_stream.h"

#include <algorithm>
#include <cstring>

namespace telk {

namespace {

bool white_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// State::done is final for feed, which from then on consumes nothing; take_page gives no page
// either.
void PgmStream::fail(std::string why)
{
    error_ = std::move(why);
    state_ = State::done;
}

void PgmStream::header_complete()
{
    const uint64_t width = fields_[0], height = fields_[1], largest = fields_[2];
    if (largest != 255) return fail("a page of grey values up to " + std::to_string(largest) + ", not 255");
    if (width == 0 || height == 0) return fail("a page of " + std::to_string(width) + " × " + std::to_string(height) + " pixels");
    // The sides are checked before the product, and each field is at most 0xFFFFFFFF, so width *
    // height cannot overflow 64 bits.
    if (width > side_limit_ || height > side_limit_ || width * height > static_cast<uint64_t>(pixel_limit_))
        return fail("a page of " + std::to_string(width) + " × " + std::to_string(height) +
                    " pixels on the fax grid, more than the " + std::to_string(pixel_limit_ / (1024 * 1024)) +
                    " M pixels (" + std::to_string(side_limit_) + " on a side) that a page may have");
    page_.width = static_cast<uint32_t>(width);
    page_.height = static_cast<uint32_t>(height);
    // A page of the size of the one before reuses its storage as it is: every byte is
    // overwritten by the rows.
    page_.pixels = std::move(spare_);
    page_.pixels.resize(static_cast<std::size_t>(width * height));
    filled_ = 0;
    state_ = State::pixels;
}

// Returns the bytes consumed, which may be fewer than `size`: it stops after an error and at the
// end of each page. For "P5\n4 2\n255\n", 8 pixels and then another page, it returns 11 + 8 = 19,
// and the caller passes the rest again after take_page.
std::size_t PgmStream::feed(const uint8_t* data, std::size_t size)
{
    std::size_t used = 0;
    while (used < size) {
        switch (state_) {
        case State::done: return used;
        case State::signature: {
            const uint8_t c = data[used++];
            if ((have_ == 0 && c != 'P') || (have_ == 1 && c != '5')) {
                fail("not a page of grey values (no \"P5\" where a page begins)");
                return used;
            }
            if (++have_ == 2) {
                state_ = State::field;
                field_ = 0;
                in_number_ = false;
                number_ = 0;
            }
            break;
        }
        case State::comment:
            if (data[used++] == '\n') state_ = State::field;
            break;
        case State::field: {
            const uint8_t c = data[used++];
            if (c >= '0' && c <= '9') {
                number_ = number_ * 10 + (c - '0');
                // Far above any limit: the digits stop counting before they overflow.
                if (number_ > 0xFFFFFFFFu) {
                    fail("a page size of more than ten digits");
                    return used;
                }
                in_number_ = true;
            } else if (white_space(c) || c == '#') {
                // A number is closed by the byte after it, even across two calls; further white
                // space finds in_number_ false and is skipped. A '#' closes a number too, before
                // the comment starts.
                if (in_number_) {
                    fields_[field_++] = number_;
                    number_ = 0;
                    in_number_ = false;
                    // One white-space byte ends the header; the rows follow at once.
                    if (field_ == 3) {
                        if (c == '#') {
                            fail("a comment where the rows begin");
                            return used;
                        }
                        // If this refuses the page, the state is done and the next turn of the
                        // loop returns.
                        header_complete();
                        break;
                    }
                }
                if (c == '#') state_ = State::comment;
            } else {
                fail(std::string("a header of a page of grey values with the byte ") + std::to_string(c) + " in it");
                return used;
            }
            break;
        }
        case State::pixels: {
            const std::size_t n = std::min(size - used, page_.pixels.size() - filled_);
            std::memcpy(page_.pixels.data() + filled_, data + used, n);
            filled_ += n;
            used += n;
            if (filled_ == page_.pixels.size()) {
                ++pages_;
                state_ = State::signature;
                have_ = 0;
                return used;
            }
            break;
        }
        }
    }
    return used;
}

// Lets the caller read into the page without a copy. At most `size` bytes may be written, then
// reported to rows_read; null means that header bytes must go through feed.
uint8_t* PgmStream::rows_wanted(std::size_t& size)
{
    if (state_ != State::pixels) {
        size = 0;
        return nullptr;
    }
    size = page_.pixels.size() - filled_;
    return page_.pixels.data() + filled_;
}

// Only for bytes just written where rows_wanted pointed, and no more than it allowed: the end of
// the page is found by equality.
void PgmStream::rows_read(std::size_t size)
{
    filled_ += size;
    if (filled_ == page_.pixels.size()) {
        ++pages_;
        state_ = State::signature;
        have_ = 0;
    }
}

bool PgmStream::take_page(PgmPage& page)
{
    if (page_.pixels.empty() || state_ != State::signature || have_ != 0) return false;
    if (filled_ != page_.pixels.size()) return false;
    page = std::move(page_);
    // Leaves an empty page, so a second call returns false until another page is complete.
    page_ = PgmPage{};
    filled_ = 0;
    return true;
}

}  // namespace telk
