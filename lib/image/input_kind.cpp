/*
 * Tells what a file holds by comparing its first bytes with known signatures, keeping no state
 * between calls. input_kind tries the convertible formats first, then asks unreadable_format about
 * the rest, and calls text whatever neither knows. The order decides when several tests would
 * match: a PDF mark may lie anywhere in the part searched, so it is looked for after the
 * signatures fixed at the start, yet before the formats to be refused. Lengths are checked before
 * bytes are read, so a head cut short fails a test instead of being read past its end.
 */
#include "image/input_kind.h"

#include <cstring>
#include <string_view>

namespace telk {

namespace {

// Byte arrays rather than strings: sizeof then gives the exact length with no closing zero, and
// zero bytes inside a signature are compared like the others.
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The number 42 ('*') is stored as 16 bits in the byte order that the two letters name, so its
// zero byte comes last after "II" and first after "MM"; BigTIFF has 43 ('+') instead.
constexpr uint8_t tiff_little_endian[4] = {'I', 'I', '*', 0};
constexpr uint8_t tiff_big_endian[4] = {'M', 'M', 0, '*'};
constexpr uint8_t bigtiff_little_endian[4] = {'I', 'I', '+', 0};
constexpr uint8_t bigtiff_big_endian[4] = {'M', 'M', 0, '+'};
constexpr uint8_t jpeg_signature[3] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t dos_eps_signature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

bool begins_with(const uint8_t* head, std::size_t size, const uint8_t* signature, std::size_t length)
{
    return size >= length && std::memcmp(head, signature, length) == 0;
}

// A plain literal turned into a view ends at its first zero byte, so a signature with zeros inside
// must be passed with its length.
bool begins_with(const uint8_t* head, std::size_t size, std::string_view text)
{
    return begins_with(head, size, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A signature at `offset`, after bytes that vary (a RIFF file's size, an ISO media
// box's length).
bool has_at(const uint8_t* head, std::size_t size, std::size_t offset, std::string_view text)
{
    return size >= offset + text.size() && std::memcmp(head + offset, text.data(), text.size()) == 0;
}

// Binary formats that people try to fax and that cannot be converted. Each is told by
// bytes that no letter begins with: a control character, or a text mark followed by
// binary bytes.
constexpr UnreadableFormat zip_format = {
    "a ZIP archive (an office document such as .docx or .odt is one)",
    "make a PDF of a document with LibreOffice: soffice --headless --convert-to pdf FILE"};
constexpr UnreadableFormat ole_format = {
    "an old Microsoft Office document", "make a PDF of it with LibreOffice: soffice --headless --convert-to pdf FILE"};
constexpr UnreadableFormat gif_format = {"a GIF image", "make a PNG of it, e.g. with ImageMagick: convert FILE out.png"};
constexpr UnreadableFormat bmp_format = {"a BMP image", "make a PNG of it, e.g. with ImageMagick: convert FILE out.png"};
constexpr UnreadableFormat webp_format = {"a WebP image", "make a PNG of it, e.g. with dwebp FILE -o out.png"};
constexpr UnreadableFormat heif_format = {"a HEIF or AVIF image", "make a JPEG or PNG of it, e.g. with heif-convert"};
constexpr UnreadableFormat jpeg2000_format = {"a JPEG 2000 image", "make a PNG of it, e.g. with opj_decompress"};
constexpr UnreadableFormat gzip_format = {"a gzip-compressed file", "unpack it first: gunzip FILE"};
constexpr UnreadableFormat bzip2_format = {"a bzip2-compressed file", "unpack it first: bunzip2 FILE"};
constexpr UnreadableFormat xz_format = {"an xz-compressed file", "unpack it first: unxz FILE"};
constexpr UnreadableFormat seven_zip_format = {"a 7-Zip archive", ""};
constexpr UnreadableFormat rar_format = {"a RAR archive", ""};
constexpr UnreadableFormat elf_format = {"a program (ELF)", ""};
constexpr UnreadableFormat djvu_format = {"a DjVu document", "make a PDF of it with ddjvu -format=pdf FILE out.pdf"};

}  // namespace

// The result points to a constant that lasts as long as the program: the caller frees nothing. Its
// advice may be an empty string but is not null.
const UnreadableFormat* unreadable_format(const uint8_t* head, std::size_t size)
{
    // The second form is an archive without entries, which begins with its end record.
    if (begins_with(head, size, "PK\x03\x04") || begins_with(head, size, "PK\x05\x06")) return &zip_format;
    if (begins_with(head, size, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return &ole_format;
    if (begins_with(head, size, "GIF87a") || begins_with(head, size, "GIF89a")) return &gif_format;
    // "BM", the file size, then two reserved words that are zero: a letter beginning "BM"
    // has text there.
    if (size >= 14 && head[0] == 'B' && head[1] == 'M' && head[6] == 0 && head[7] == 0 && head[8] == 0 && head[9] == 0)
        return &bmp_format;
    if (begins_with(head, size, "RIFF") && has_at(head, size, 8, "WEBP")) return &webp_format;
    // Only the main brand, straight after "ftyp", is compared; 12 bytes are needed (4 of box
    // length, 8 of text).
    if (has_at(head, size, 4, "ftypheic") || has_at(head, size, 4, "ftypheix") || has_at(head, size, 4, "ftypmif1") ||
        has_at(head, size, 4, "ftypavif"))
        return &heif_format;
    // Either the boxed file, whose signature starts with zeros and so needs the explicit length
    // 12, or a bare codestream.
    if (begins_with(head, size, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) ||
        begins_with(head, size, "\xFF\x4F\xFF\x51"))
        return &jpeg2000_format;
    if (begins_with(head, size, "\x1F\x8B")) return &gzip_format;
    // "BZh" alone could begin a text, so the level digit and the block mark after it must match
    // too.
    if (begins_with(head, size, "BZh") && size >= 4 && head[3] >= '1' && head[3] <= '9' && has_at(head, size, 4, "1AY&SY"))
        return &bzip2_format;
    if (begins_with(head, size, "\xFD" "7zXZ\0")) return &xz_format;
    if (begins_with(head, size, "7z\xBC\xAF\x27\x1C")) return &seven_zip_format;
    if (begins_with(head, size, "Rar!\x1A\x07")) return &rar_format;
    // The literal is split because 'E' is a hexadecimal digit and would otherwise be taken into
    // the \x escape.
    if (begins_with(head, size, "\x7F" "ELF")) return &elf_format;
    if (begins_with(head, size, "AT&TFORM")) return &djvu_format;
    return nullptr;
}

InputKind input_kind(const uint8_t* head, std::size_t size)
{
    if (begins_with(head, size, png_signature, sizeof png_signature)) return InputKind::png;
    if (begins_with(head, size, tiff_little_endian, sizeof tiff_little_endian) ||
        begins_with(head, size, tiff_big_endian, sizeof tiff_big_endian) ||
        begins_with(head, size, bigtiff_little_endian, sizeof bigtiff_little_endian) ||
        begins_with(head, size, bigtiff_big_endian, sizeof bigtiff_big_endian))
        return InputKind::tiff;
    if (begins_with(head, size, jpeg_signature, sizeof jpeg_signature)) return InputKind::jpeg;
    if (begins_with(head, size, "%!") || begins_with(head, size, dos_eps_signature, sizeof dos_eps_signature))
        return InputKind::postscript;
    // Byte 10 is also a line feed, so the version and encoding must fit as well: 10, 'D', 'e' has
    // version 68 and stays text.
    if (size >= 3) {
        const uint8_t version = head[1];
        const bool pcx_version = version == 0 || (version >= 2 && version <= 5);
        if (head[0] == 10 && pcx_version && head[2] == 1) return InputKind::pcx;
    }
    // The caller may pass more than input_kind_bytes; the cut keeps the answer the same however
    // much was read. The mark must lie wholly inside, so it can start at offset 1019 at the
    // latest.
    const std::string_view start(reinterpret_cast<const char*>(head), size < input_kind_bytes ? size : input_kind_bytes);
    if (start.find("%PDF-") != std::string_view::npos) return InputKind::pdf;
    if (unreadable_format(head, size) != nullptr) return InputKind::unreadable;
    return InputKind::text;
}

}  // namespace telk
