#include "common/cp437.h"

#include <algorithm>
#include <utility>

namespace telk {

namespace {

struct CodeOf {
    char32_t unicode;
    uint8_t code;
};

// Every character above ASCII that a code from 127 to 255 draws, and the two look-alikes,
// sorted by character for a binary search. Built from cp437_to_unicode at compile time, so
// the two directions cannot disagree.
constexpr size_t reverse_size = 129 + 2;

constexpr std::array<CodeOf, reverse_size> make_reverse() {
    std::array<CodeOf, reverse_size> entries{};
    size_t n = 0;
    for (int code = 127; code <= 255; ++code)
        entries[n++] = {cp437_to_unicode[code], static_cast<uint8_t>(code)};
    entries[n++] = {U'\u03B2', 0xE1};  // Greek small beta, drawn as the sharp s
    entries[n++] = {U'\u03BC', 0xE6};  // Greek small mu, drawn as the micro sign
    std::sort(entries.begin(), entries.end(),
              [](const CodeOf& a, const CodeOf& b) { return a.unicode < b.unicode; });
    return entries;
}

constexpr std::array<CodeOf, reverse_size> reverse = make_reverse();

constexpr bool strictly_sorted() {
    for (size_t i = 1; i < reverse.size(); ++i)
        if (reverse[i - 1].unicode >= reverse[i].unicode) return false;
    return true;
}
static_assert(strictly_sorted(), "each character has one code");

struct StandIn {
    char32_t unicode;
    std::string_view text;
};

// Sorted by character.
constexpr std::array<StandIn, 24> stand_ins = {{
    {U'\u00A0', " "},    // no-break space
    {U'\u2007', " "},    // figure space
    {U'\u2009', " "},    // thin space
    {U'\u2010', "-"},    // hyphen
    {U'\u2011', "-"},    // non-breaking hyphen
    {U'\u2012', "-"},    // figure dash
    {U'\u2013', "-"},    // en dash
    {U'\u2014', "-"},    // em dash
    {U'\u2015', "-"},    // horizontal bar
    {U'\u2018', "'"},    // left single quotation mark
    {U'\u2019', "'"},    // right single quotation mark (and apostrophe)
    {U'\u201A', "'"},    // single low-9 quotation mark
    {U'\u201B', "'"},    // single high-reversed-9 quotation mark
    {U'\u201C', "\""},   // left double quotation mark
    {U'\u201D', "\""},   // right double quotation mark
    {U'\u201E', "\""},   // double low-9 quotation mark
    {U'\u201F', "\""},   // double high-reversed-9 quotation mark
    {U'\u2026', "..."},  // horizontal ellipsis
    {U'\u202F', " "},    // narrow no-break space
    {U'\u2032', "'"},    // prime
    {U'\u2033', "\""},   // double prime
    {U'\u20AC', "EUR"},  // euro sign
    {U'\u2212', "-"},    // minus sign
    {U'\uFEFF', ""},     // byte order mark: nothing to draw
}};

constexpr bool stand_ins_sorted() {
    for (size_t i = 1; i < stand_ins.size(); ++i)
        if (stand_ins[i - 1].unicode >= stand_ins[i].unicode) return false;
    return true;
}
static_assert(stand_ins_sorted());

}  // namespace

std::optional<uint8_t> cp437_from_unicode(char32_t c) {
    if (c >= 32 && c <= 127) return static_cast<uint8_t>(c);
    const auto* it = std::lower_bound(reverse.begin(), reverse.end(), c,
                                      [](const CodeOf& e, char32_t u) { return e.unicode < u; });
    if (it == reverse.end() || it->unicode != c) return std::nullopt;
    return it->code;
}

std::optional<std::string_view> cp437_stand_in(char32_t c) {
    const auto* it = std::lower_bound(stand_ins.begin(), stand_ins.end(), c,
                                      [](const StandIn& e, char32_t u) { return e.unicode < u; });
    if (it == stand_ins.end() || it->unicode != c) return std::nullopt;
    return it->text;
}

}  // namespace telk
