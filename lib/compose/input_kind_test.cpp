// Telling inputs apart by their first bytes.

#include "compose/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telk;

namespace {

// One head and the kind expected for it. The vector's own size goes to input_kind, so a short list
// stands for a short file.
struct KindCase {
    const char* what;
    std::vector<uint8_t> head;
    InputKind kind;
};

TEST(InputKind, PcxOnlyByManufacturerVersionAndEncoding)
{
    // The rows from "version 1" to "manufacturer 11" each change one byte of the accepted head
    // {10, 5, 1}. '\n' is byte 10 as well, so a text after an empty line is told apart only by its
    // next two bytes: a second '\n' would be version 10, which is no PCX version.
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
    // data() of the empty vector may be null; input_kind reads nothing through it when the size is
    // 0.
    for (const KindCase& c : cases)
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), c.kind) << c.what;
}

TEST(InputKind, PngAndTiffBySignature)
{
    // A damaged or cut signature goes on to the PCX test and fails there, since 0x89, 'I' and 'M'
    // are not 10. What follows a complete signature has no influence.
    const KindCase cases[] = {
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, InputKind::png},
        {"PNG, its last byte changed", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r'}, InputKind::text},
        {"PNG cut to 7 bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, InputKind::text},
        {"TIFF, little-endian", {'I', 'I', '*', 0, 8, 0, 0, 0}, InputKind::tiff},
        {"TIFF, big-endian", {'M', 'M', 0, '*', 0, 0, 0, 8}, InputKind::tiff},
        {"TIFF, 4 bytes alone", {'I', 'I', '*', 0}, InputKind::tiff},
        {"TIFF, byte orders mixed", {'I', 'I', 0, '*', 0, 0, 0, 0}, InputKind::text},
        {"BigTIFF is not read", {'I', 'I', '+', 0, 8, 0, 0, 0}, InputKind::text},
        {"TIFF cut to 3 bytes", {'M', 'M', 0}, InputKind::text},
        {"PCX, then bytes", {10, 5, 1, 1, 0, 0, 0, 0}, InputKind::pcx},
        {"zeros", {0, 0, 0, 0, 0, 0, 0, 0}, InputKind::text},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(input_kind(c.head.data(), c.head.size()), c.kind) << c.what;
}

}  // namespace
