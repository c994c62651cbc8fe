#pragma once
// Font files often come gzip-compressed (the console fonts and X11's fonts of Debian
// are): such input is unpacked in memory before a reader sees it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telk {

// Unpacked input larger than this is refused: no font comes near it.
inline constexpr std::size_t max_unpacked_font_size = 64u << 20;

// True when `bytes` begin as a gzip stream does.
bool is_gzip(std::span<const uint8_t> bytes);

// Unpacks the gzip stream `bytes` (members one after the other, as gzip writes them) into
// `out`. False when the stream is damaged, ends early or unpacks to more than `limit`
// bytes; `error` then says which.
bool gunzip(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error,
            std::size_t limit = max_unpacked_font_size);

}  // namespace telk
