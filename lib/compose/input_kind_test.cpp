// Telling inputs apart by their first bytes.

#include "compose/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telk;

namespace {

struct KindCase {
    const char* what;
    std::vector<uint8_t> head;
    InputKind kind;
};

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

}  // namespace
