// Telling inputs apart by their first bytes.

#include "image/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telk;

namespace {

// The vector's size is the size passed on, so a cut file is simply a shorter list; `what` is
// printed when the case fails.
struct KindCase {
    const char* what;
    std::vector<uint8_t> head;
    InputKind kind;
};

// Byte 10 begins both a PCX image and a text with an empty first line. The cases change one of the
// three header bytes at a time, then try texts: two empty lines give version 10 and a form feed
// gives version 12, neither of them a PCX version. The empty head checks that size 0 is accepted
// and gives text.
TEST(InputKind, PcxOnlyByManufacturerVersionAndEncoding)
{
    const KindCase cases[] = {
        {"version 5", {10, 5, 1}, InputKind::pcx},
        {"version 0", {10, 0, 1}, InputKind::pcx},
        {"version 2", {10, 2, 1}, InputKind::pcx},
        {"version 3", {10, 3, 1}, InputKind::pcx},
        {"version 4", {10, 4, 1}, InputKind::pcx},
        {"version 1 is none", {10, 1, 1}, InputKind::text},
        {"version 6 is none", {10, 6, 1}, InputKind::text},
        {"encoding 0", {10, 5, 0}, InputKind::text},
        {"encoding 2", {10, 5, 2}, InputKind::text},
        {"manufacturer 11", {11, 5, 1}, InputKind::text},
        {"an empty line, then text", {'\n', 'D', 'e'}, InputKind::text},
        {"two empty lines", {'\n', '\n', 'x'}, InputKind::text},
        {"an empty line and a form feed", {'\n', '\f', '\n'}, InputKind::text},
        {"an empty line alone", {'\n'}, InputKind::text},
        {"cut after the version", {10, 5}, InputKind::text},
        {"empty", {}, InputKind::text},
        {"text", {'H', 'i', '\n'}, InputKind::text},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), c.kind) << c.what;
}

// A signature must match whole: one byte changed or missing gives text, not unreadable, since
// unreadable_format does not know these formats. The 4-byte TIFF shows that nothing after the
// signature is needed.
TEST(InputKind, PngAndTiffBySignature)
{
    const KindCase cases[] = {
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, InputKind::png},
        {"PNG, its last byte changed", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r'}, InputKind::text},
        {"PNG cut to 7 bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, InputKind::text},
        {"TIFF, little-endian", {'I', 'I', '*', 0, 8, 0, 0, 0}, InputKind::tiff},
        {"TIFF, big-endian", {'M', 'M', 0, '*', 0, 0, 0, 8}, InputKind::tiff},
        {"TIFF, 4 bytes alone", {'I', 'I', '*', 0}, InputKind::tiff},
        {"TIFF, byte orders mixed", {'I', 'I', 0, '*', 0, 0, 0, 0}, InputKind::text},
        {"BigTIFF, little-endian", {'I', 'I', '+', 0, 8, 0, 0, 0}, InputKind::tiff},
        {"BigTIFF, big-endian", {'M', 'M', 0, '+', 0, 8, 0, 0}, InputKind::tiff},
        {"TIFF cut to 3 bytes", {'M', 'M', 0}, InputKind::text},
        {"PCX, then bytes", {10, 5, 1, 1, 0, 0, 0, 0}, InputKind::pcx},
        {"zeros", {0, 0, 0, 0, 0, 0, 0, 0}, InputKind::text},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), c.kind) << c.what;
}

// A literal passed here becomes a string that ends at its first zero byte; heads with zeros that
// matter are built with std::string(text, length) instead.
std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(InputKind, JpegAndDocumentsBySignature)
{
    // 1019 bytes of filler and the 5 of the mark end exactly at 1024, the last position searched.
    // With 1020 the dash is byte 1025, so only "%PDF" is seen and the file is text.
    std::string late_pdf(1019, 'x');
    late_pdf += "%PDF-";
    std::string too_late_pdf(1020, 'x');
    too_late_pdf += "%PDF-";
    const KindCase cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, InputKind::jpeg},
        {"JPEG cut to 2 bytes", {0xFF, 0xD8}, InputKind::text},
        {"PDF", bytes("%PDF-1.4\n"), InputKind::pdf},
        {"PDF after junk", bytes("junk\r\n%PDF-1.7"), InputKind::pdf},
        {"PDF mark ending at byte 1024", bytes(late_pdf), InputKind::pdf},
        {"PDF mark past byte 1024", bytes(too_late_pdf), InputKind::text},
        {"PDF without the dash", bytes("%PDF1.4"), InputKind::text},
        {"PostScript", bytes("%!PS-Adobe-3.0\n"), InputKind::postscript},
        {"PostScript, bare", bytes("%!\n"), InputKind::postscript},
        {"EPS with a DOS header", {0xC5, 0xD0, 0xD3, 0xC6, 0x20, 0, 0, 0}, InputKind::postscript},
        {"a percent sign alone", bytes("%\n"), InputKind::text},
        {"a PCX header wins over a PDF mark after it", {10, 5, 1, '%', 'P', 'D', 'F', '-'}, InputKind::pcx},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), c.kind) << c.what;
}

// Checks both functions on the same head: a format that is named must also make input_kind answer
// unreadable, and one that is not named must here be text.
TEST(InputKind, BinaryFormatsThatCannotBeConvertedAreNamed)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        const char* named;  // a word of the name given; null: not refused
    };
    // The BMP head has just the 14 bytes that its test needs, with zeros at offsets 6 to 9, where
    // the letter beginning "BM" has "oup,". The WAV case differs from WebP only from offset 8 on,
    // so "RIFF" alone must not be enough. The HEIC literal is split because 'f' would be read as
    // part of the \x18 escape.
    const Case cases[] = {
        {"ZIP (docx, odt)", bytes(std::string("PK\x03\x04\x14\0\x06\0", 8)), "office document"},
        {"old Office", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, "Office"},
        {"GIF 89a", bytes("GIF89a\x01\0"), "GIF"},
        {"GIF 87a", bytes("GIF87a\x01\0"), "GIF"},
        {"BMP", {'B', 'M', 0x36, 0x10, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "BMP"},
        {"a letter beginning BM", bytes("BMW Group, Munich\n"), nullptr},
        {"WebP", bytes(std::string("RIFF\x24\0\0\0WEBPVP8 ", 16)), "WebP"},
        {"a RIFF WAV file is not WebP", bytes(std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), nullptr},
        {"HEIC", bytes(std::string("\0\0\0\x18" "ftypheic", 12)), "HEIF"},
        {"gzip", {0x1F, 0x8B, 8, 0}, "gzip"},
        {"ELF", bytes("\x7F" "ELF\x02\x01"), "ELF"},
        {"plain text", bytes("Dear Sir,\n"), nullptr},
    };
    for (const Case& c : cases) {
        const UnreadableFormat* format = unreadable_format(c.head.data(), c.head.size());
        // Null is the expected answer here, so the case ends before the lines below, which read
        // through the pointer.
        if (c.named == nullptr) {
            EXPECT_EQ(format, nullptr) << c.what;
            EXPECT_EQ(input_kind(c.head.data(), c.head.size()), InputKind::text) << c.what;
            continue;
        }
        // ASSERT, not EXPECT: a null result must leave the test before format->what is read.
        ASSERT_NE(format, nullptr) << c.what;
        // Looks for one word of the name, so the rest of the wording can change without breaking
        // the test.
        EXPECT_NE(std::string(format->what).find(c.named), std::string::npos) << c.what << ": " << format->what;
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), InputKind::unreadable) << c.what;
    }
    // The four signature bytes alone are enough to be known as ZIP. The advice is checked for the
    // command itself, which the user is meant to copy.
    const std::vector<uint8_t> zip = bytes(std::string("PK\x03\x04", 4));
    EXPECT_NE(std::string(unreadable_format(zip.data(), zip.size())->advice).find("soffice --headless --convert-to pdf"),
              std::string::npos);
}

}  // namespace
