/*
 * Recognises gzip data by its first two bytes and unpacks it in memory with zlib, 16 KB at a time,
 * until the last member ends, the limit is passed or zlib reports an error; after a failure the
 * output is empty.
 */
#include "fontconv/gzip_input.h"

#include <zlib.h>

namespace telk {

bool is_gzip(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

bool gunzip(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& error, std::size_t limit)
{
    out.clear();
    z_stream stream{};
    // 16 + the largest window: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "cannot start unpacking the gzip data";
        return false;
    }
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size() > UINT32_MAX ? UINT32_MAX : bytes.size());
    uint8_t chunk[16384];
    bool ok = true;
    for (;;) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        // Checked after every chunk, so a small file that unpacks to a huge one is stopped at most
        // 16 KB past the limit.
        if (out.size() > limit) {
            error = "the gzip data unpacks to more than " + std::to_string(limit >> 20) + " MB";
            ok = false;
            break;
        }
        if (result == Z_STREAM_END) {
            // Another member may follow, as after `cat a.gz b.gz`.
            if (stream.avail_in == 0) break;
            // Bytes that begin no further member, such as padding, are ignored.
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1F || stream.next_in[1] != 0x8B) break;
            // The reset keeps next_in and avail_in, so inflating goes on at the next member.
            inflateReset(&stream);
            continue;
        }
        if (result == Z_OK) continue;
        if (result == Z_BUF_ERROR && stream.avail_in == 0) error = "the gzip data ends early";
        else error = std::string("the gzip data is damaged") + (stream.msg ? std::string(": ") + stream.msg : "");
        ok = false;
        break;
    }
    inflateEnd(&stream);
    if (!ok) out.clear();
    return ok;
}

}  // namespace telk
