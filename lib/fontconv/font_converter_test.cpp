// Reading glyphs into the slots and writing a font from them, on temporary files.

#include "fontconv/font_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A temporary file holding `bytes`, positioned at its start.
FILE* file_with(const std::vector<uint8_t>& bytes)
{
    FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

std::vector<uint8_t> contents(FILE* file)
{
    std::vector<uint8_t> bytes;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

TEST(ReadGlyphs, FillsTheStartOfEachSlot)
{
    struct Case {
        int bytes_per_row;
        int rows;
    };
    for (const Case c : {Case{2, 16}, Case{2, 32}, Case{3, 32}, Case{1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.bytes_per_row << " x " << c.rows);
        const int size = c.bytes_per_row * c.rows;
        std::vector<uint8_t> input(static_cast<std::size_t>(256 * size + 10));
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + i / 256);
        std::memset(glyph_slots, 0xAA, sizeof glyph_slots);
        input_file = file_with(input);
        ASSERT_NE(input_file, nullptr);

        EXPECT_TRUE(read_glyphs(c.bytes_per_row, c.rows));
        for (int slot = 0; slot < 256; ++slot) {
            ASSERT_EQ(std::memcmp(glyph_slots[slot], &input[static_cast<std::size_t>(slot * size)],
                                  static_cast<std::size_t>(size)), 0) << "slot " << slot;
            if (size < glyph_slot_size) {
                EXPECT_EQ(glyph_slots[slot][size], 0xAA) << "the rest of the slot is left";
            }
        }
        EXPECT_EQ(std::ftell(input_file), 256L * size) << "reads no further than the 256 glyphs";
        std::fclose(input_file);
        input_file = nullptr;
    }
}

TEST(ReadGlyphs, RefusesShortInputAndGlyphsLargerThanASlot)
{
    input_file = file_with(std::vector<uint8_t>(256 * 32 - 1, 0x55));
    ASSERT_NE(input_file, nullptr);
    EXPECT_FALSE(read_glyphs(2, 16)) << "one byte missing";
    std::rewind(input_file);
    EXPECT_FALSE(read_glyphs(4, 32)) << "128 bytes do not fit a slot of 96";
    EXPECT_EQ(std::ftell(input_file), 0L) << "nothing read for a glyph that cannot be held";
    std::fclose(input_file);
    input_file = nullptr;
}

TEST(WriteFont, WritesTheHeaderThenEachSlotsRowsAtTheHeadersStride)
{
    for (int slot = 0; slot < 256; ++slot)
        for (int i = 0; i < glyph_slot_size; ++i) glyph_slots[slot][i] = static_cast<uint8_t>(slot + 3 * i);

    struct Case {
        int8_t cell_width;
        int8_t cell_height;
        int stride;
    };
    for (const Case c : {Case{16, 16, 2}, Case{24, 32, 3}, Case{9, 3, 2}, Case{8, 12, 1}}) {
        SCOPED_TRACE(testing::Message() << int(c.cell_width) << " x " << int(c.cell_height));
        font_header = FontHeader{1234, "NAME", 'F', 'L', 1, 2, c.cell_width, c.cell_height, 0, 255};
        output_file = std::tmpfile();
        ASSERT_NE(output_file, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(write_font());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Converting NAME ...\n");

        const std::vector<uint8_t> written = contents(output_file);
        const std::size_t glyph = static_cast<std::size_t>(c.stride * c.cell_height);
        ASSERT_EQ(written.size(), font_header_size + 256 * glyph);
        uint8_t header[font_header_size];
        encode_font_header(font_header, header);
        EXPECT_EQ(std::memcmp(written.data(), header, sizeof header), 0);
        for (int slot = 0; slot < 256; ++slot)
            ASSERT_EQ(std::memcmp(&written[font_header_size + slot * glyph], glyph_slots[slot], glyph), 0)
                << "slot " << slot;
        std::fclose(output_file);
        output_file = nullptr;
    }
}

TEST(WriteFont, RefusesAGlyphLargerThanASlot)
{
    font_header = FontHeader{0, "BIG", 'F', 'L', 0, 0, 32, 32, 0, 255};
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_font());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contents(output_file).empty()) << "nothing written from beyond the slots";
    std::fclose(output_file);
    output_file = nullptr;
}

}  // namespace
