// Reading glyphs into the slots and writing a font from them, on temporary files.

#include "fontconv/font_converter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace telk;

namespace {

// A converter whose messages are caught in memory.
class FontConverterTest : public testing::Test {
protected:
    // The stream is closed before the buffer is freed because fclose may still update the buffer
    // through messages_buffer_. The members are destroyed after this body, so the converter must
    // not print from its destructor, which only closes its files.
    ~FontConverterTest() override
    {
        std::fclose(messages_stream_);
        std::free(messages_buffer_);
    }

    // Everything printed so far.
    std::string messages()
    {
        // A memory stream brings the buffer pointer and the size up to date only when it is
        // flushed or closed.
        std::fflush(messages_stream_);
        return std::string(messages_buffer_, messages_size_);
    }

private:
    // The order of these members matters: open_memstream stores into the two above it, whose
    // initialisers would wipe its results if they ran later, and the console and the converter
    // each need the member before them.
    char* messages_buffer_ = nullptr;
    std::size_t messages_size_ = 0;
    std::FILE* messages_stream_ = open_memstream(&messages_buffer_, &messages_size_);
    Console console_{messages_stream_, stderr};

protected:
    FontConverter converter{console_};
};

class ReadGlyphs : public FontConverterTest {};
class WriteFont : public FontConverterTest {};

// A temporary file holding `bytes`, positioned at its start.
FILE* file_with(const std::vector<uint8_t>& bytes)
{
    FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Going back to the start is also what allows a read to follow a write on the same stream.
    std::rewind(file);
    return file;
}

std::vector<uint8_t> contents(FILE* file)
{
    std::vector<uint8_t> bytes;
    std::rewind(file);
    // An int keeps a 0xFF byte apart from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

TEST_F(ReadGlyphs, FillsTheStartOfEachSlot)
{
    struct Case {
        int bytes_per_row;
        int rows;
    };
    for (const Case c : {Case{2, 16}, Case{2, 32}, Case{3, 32}, Case{1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.bytes_per_row << " x " << c.rows);
        const int size = c.bytes_per_row * c.rows;
        // The 10 bytes past the last glyph let the ftell check below notice a read that goes too
        // far.
        std::vector<uint8_t> input(static_cast<std::size_t>(256 * size + 10));
        // i * 7 alone repeats every 256 bytes, so with 32-byte glyphs slots 0 and 8 would be
        // alike; i / 256 makes them start with 0 and 1.
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + i / 256);
        // Refilled for each case, since the one before has left its glyphs in the slots.
        std::memset(converter.glyph_slots, 0xAA, sizeof converter.glyph_slots);
        converter.input_file = file_with(input);
        ASSERT_NE(converter.input_file, nullptr);

        EXPECT_TRUE(converter.read_glyphs(c.bytes_per_row, c.rows));
        for (int slot = 0; slot < 256; ++slot) {
            ASSERT_EQ(std::memcmp(converter.glyph_slots[slot], &input[static_cast<std::size_t>(slot * size)],
                                  static_cast<std::size_t>(size)), 0) << "slot " << slot;
            // A 3 x 32 glyph takes all 96 bytes, so there is no byte after it in the slot to look
            // at.
            if (size < glyph_slot_size) {
                EXPECT_EQ(converter.glyph_slots[slot][size], 0xAA) << "the rest of the slot is left";
            }
        }
        EXPECT_EQ(std::ftell(converter.input_file), 256L * size) << "reads no further than the 256 glyphs";
        std::fclose(converter.input_file);
        // The converter's destructor closes a file that is not null, so the pointer is cleared to
        // prevent a second fclose. If an ASSERT leaves the test early, that destructor does the
        // closing.
        converter.input_file = nullptr;
    }
}

TEST_F(ReadGlyphs, RefusesShortInputAndGlyphsLargerThanASlot)
{
    // 2 x 16 glyphs need 256 * 32 = 8192 bytes; with 8191 the first 255 slots fill and the last
    // read gets 31 of 32.
    converter.input_file = file_with(std::vector<uint8_t>(256 * 32 - 1, 0x55));
    ASSERT_NE(converter.input_file, nullptr);
    EXPECT_FALSE(converter.read_glyphs(2, 16)) << "one byte missing";
    std::rewind(converter.input_file);
    EXPECT_FALSE(converter.read_glyphs(4, 32)) << "128 bytes do not fit a slot of 96";
    EXPECT_EQ(std::ftell(converter.input_file), 0L) << "nothing read for a glyph that cannot be held";
    std::fclose(converter.input_file);
    converter.input_file = nullptr;
}

TEST_F(WriteFont, WritesTheHeaderThenEachSlotsRowsAtTheHeadersStride)
{
    // The first byte of each slot is its own number, so a glyph written from the wrong slot shows.
    for (int slot = 0; slot < 256; ++slot)
        for (int i = 0; i < glyph_slot_size; ++i) converter.glyph_slots[slot][i] = static_cast<uint8_t>(slot + 3 * i);

    struct Case {
        int8_t cell_width;
        int8_t cell_height;
        int stride;
    };
    // 9 x 3 tests the rounding up: (9 + 7) / 8 = 2 bytes a row, 6 a glyph, while a width of 8
    // still takes one byte.
    for (const Case c : {Case{16, 16, 2}, Case{24, 32, 3}, Case{9, 3, 2}, Case{8, 12, 1}}) {
        SCOPED_TRACE(testing::Message() << int(c.cell_width) << " x " << int(c.cell_height));
        converter.font_header = FontHeader{1234, "NAME", 'F', 'L', 1, 2, c.cell_width, c.cell_height, 0, 255};
        converter.output_file = std::tmpfile();
        ASSERT_NE(converter.output_file, nullptr);
        // Messages pile up over the cases, so only the text added after this point is compared.
        const std::size_t printed = messages().size();
        EXPECT_TRUE(converter.write_font());
        EXPECT_EQ(messages().substr(printed), "Converting NAME ...\n");

        const std::vector<uint8_t> written = contents(converter.output_file);
        const std::size_t glyph = static_cast<std::size_t>(c.stride * c.cell_height);
        ASSERT_EQ(written.size(), font_header_size + 256 * glyph);
        uint8_t header[font_header_size];
        // The expected header comes from encode_font_header, so this checks that write_font writes
        // that encoding first, not the encoding itself.
        encode_font_header(converter.font_header, header);
        EXPECT_EQ(std::memcmp(written.data(), header, sizeof header), 0);
        for (int slot = 0; slot < 256; ++slot)
            ASSERT_EQ(std::memcmp(&written[font_header_size + slot * glyph], converter.glyph_slots[slot], glyph), 0)
                << "slot " << slot;
        std::fclose(converter.output_file);
        converter.output_file = nullptr;
    }
}

TEST_F(WriteFont, RefusesAGlyphLargerThanASlot)
{
    // 32 pixels take 4 bytes a row, and 4 * 32 = 128 exceeds the 96 of a slot; write_font finds
    // this before it writes the header, so the file stays empty.
    converter.font_header = FontHeader{0, "BIG", 'F', 'L', 0, 0, 32, 32, 0, 255};
    converter.output_file = std::tmpfile();
    ASSERT_NE(converter.output_file, nullptr);
    EXPECT_FALSE(converter.write_font());
    EXPECT_TRUE(contents(converter.output_file).empty()) << "nothing written from beyond the slots";
    std::fclose(converter.output_file);
    converter.output_file = nullptr;
}

}  // namespace
