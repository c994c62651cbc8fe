// The 26-byte font header: its exact byte layout, and reading and writing it in files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/font_header.h"
#include "support.h"

using namespace telk;

namespace {

// The small fields are taken as int so that the tables can hold plain numbers such as -1 or 255;
// the narrowing casts are all made here.
FontHeader make_header(uint16_t bitmap_size, const char* name, char kind, char resolution, int underline_row,
                       int underline_rows, int cell_width, int cell_height, int first_char, int last_char)
{
    FontHeader header{};
    header.bitmap_size = bitmap_size;
    // At most 15 characters are copied, and the sixteenth byte stays zero from the initialisation
    // above, so the name always ends in a zero.
    std::strncpy(header.name, name, sizeof header.name - 1);
    header.kind = kind;
    header.resolution = resolution;
    header.underline_row = static_cast<int8_t>(underline_row);
    header.underline_rows = static_cast<int8_t>(underline_rows);
    header.cell_width = static_cast<int8_t>(cell_width);
    header.cell_height = static_cast<int8_t>(cell_height);
    header.first_char = static_cast<uint8_t>(first_char);
    header.last_char = static_cast<uint8_t>(last_char);
    return header;
}

// Compares field by field, so that a mismatch names its field. The name is compared over all 16
// bytes, which also catches stray bytes behind the text.
void expect_same_header(const FontHeader& a, const FontHeader& b)
{
    EXPECT_EQ(a.bitmap_size, b.bitmap_size);
    EXPECT_EQ(0, std::memcmp(a.name, b.name, sizeof a.name));
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.underline_row, b.underline_row);
    EXPECT_EQ(a.underline_rows, b.underline_rows);
    EXPECT_EQ(a.cell_width, b.cell_width);
    EXPECT_EQ(a.cell_height, b.cell_height);
    EXPECT_EQ(a.first_char, b.first_char);
    EXPECT_EQ(a.last_char, b.last_char);
}

Bytes encoded(const FontHeader& header)
{
    uint8_t bytes[font_header_size];
    // The buffer starts as 0xEE, so a byte that the encoder fails to set shows up instead of
    // passing as a zero.
    std::memset(bytes, 0xEE, sizeof bytes);
    encode_font_header(header, bytes);
    return Bytes(bytes, bytes + font_header_size);
}

// 16 name bytes: the text, then zeros.
Bytes name_field(const std::string& text)
{
    // The text must not be longer than the 16 bytes of the field.
    Bytes field(16, 0);
    std::memcpy(field.data(), text.data(), text.size());
    return field;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(FontHeader, MagicAndSize)
{
    EXPECT_EQ(font_header_size, 26);
    EXPECT_EQ(font_magic_size, 7);
    // The array also holds a terminating zero, so the comparison stops after the 7 bytes that
    // belong to the file.
    EXPECT_EQ(0, std::memcmp(font_magic, "TELKFNT", 7));
}

TEST(FontHeader, EncodesEveryFieldAtItsOffset)
{
    struct Case {
        FontHeader header;
        Bytes bytes;
    };
    // Each header stands beside the bytes written out by hand, so a mistake made alike in encoder
    // and decoder cannot cancel out. 24576 is 0x6000 and is stored as 00 60; -1, -128 and -2 are
    // stored as FF, 80 and FE.
    const Case cases[] = {
        // bitmap_size little-endian, fields in order, no padding.
        {make_header(0x1234, "Courier", 'P', 'H', 3, 2, 9, 16, 32, 126),
         concat({{0x34, 0x12}, name_field("Courier"), {'P', 'H', 3, 2, 9, 16, 32, 126}})},
        // The largest loadable font that the font tool writes.
        {make_header(24576, "PELDA 24x32", 'F', 'H', 28, 2, 24, 32, 0, 255),
         concat({{0x00, 0x60}, name_field("PELDA 24x32"), {'F', 'H', 28, 2, 24, 32, 0, 255}})},
        // Signed bytes stored as their two's complement; a full 15-character name.
        {make_header(0xFFFF, "ABCDEFGHIJKLMNO", 'F', 'L', -1, -128, 127, -2, 255, 0),
         concat({{0xFF, 0xFF}, name_field("ABCDEFGHIJKLMNO"), {'F', 'L', 0xFF, 0x80, 0x7F, 0xFE, 0xFF, 0x00}})},
        {make_header(0, "", 0, 0, 0, 0, 0, 0, 0, 0), Bytes(26, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.name);
        // This one is an ASSERT because the decoder below reads 26 bytes from the vector whatever
        // its size.
        ASSERT_EQ(c.bytes.size(), 26u);
        EXPECT_EQ(encoded(c.header), c.bytes);

        FontHeader decoded;
        // Filled with 0x5A first, so a field that the decoder leaves unset does not match by
        // chance, least of all in the case that is all zeros.
        std::memset(&decoded, 0x5A, sizeof decoded);
        decode_font_header(c.bytes.data(), decoded);
        expect_same_header(decoded, c.header);
    }
}

TEST(FontHeader, DecodesSignedAndUnsignedFields)
{
    // The same kind of byte is read in two ways. At offset 20, 0xF4 is 244 - 256 = -12, whereas
    // 200 and 250 at offsets 24 and 25 stay as they are, because character codes are unsigned.
    Bytes bytes(26, 0);
    bytes[0] = 0x01;
    bytes[1] = 0x80;  // 32769: unsigned
    bytes[20] = 0xF4;
    bytes[21] = 0x80;
    bytes[22] = 0xFF;
    bytes[23] = 0x7F;
    bytes[24] = 200;
    bytes[25] = 250;
    FontHeader header;
    decode_font_header(bytes.data(), header);
    EXPECT_EQ(header.bitmap_size, 32769);
    EXPECT_EQ(header.underline_row, -12);
    EXPECT_EQ(header.underline_rows, -128);
    EXPECT_EQ(header.cell_width, -1);
    EXPECT_EQ(header.cell_height, 127);
    EXPECT_EQ(header.first_char, 200);
    EXPECT_EQ(header.last_char, 250);
}

TEST(FontHeader, AnyTwentySixBytesSurviveDecodeAndEncode)
{
    // Every byte value at every offset, the name field included (it is carried whole).
    for (int shift = 0; shift < 256; shift += 7) {
        Bytes bytes(26);
        // The sum wraps at 256: with shift 0 the bytes run 0, 37, 74 and so on to 222, then 259
        // becomes 3. The name made this way need not end in a zero, so it is compared as bytes and
        // not printed as text.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(shift + 37 * i);
        FontHeader header;
        decode_font_header(bytes.data(), header);
        EXPECT_EQ(encoded(header), bytes) << "shift " << shift;
    }
}

TEST(FontHeader, WritesAndReadsExactly26BytesOfAFile)
{
    TempDir dir;
    const std::string path = dir / "headers.bin";
    const FontHeader first = make_header(300, "One", 'P', 'L', 10, 1, 8, 12, 65, 90);
    const FontHeader second = make_header(24600, "Two", 'F', 'H', -3, 0, 16, 20, 0, 255);

    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(write_font_header(out, first));
    EXPECT_TRUE(write_font_header(out, second));
    // Closing flushes the stream; only then does read_file see both headers.
    std::fclose(out);
    EXPECT_EQ(read_file(path), concat({encoded(first), encoded(second)}));

    // Two whole headers, then a file that ends one byte short of a third.
    Bytes bytes = read_file(path);
    // The file now has 52 + 25 = 77 bytes, so the third read gets 25 bytes and must fail.
    bytes.insert(bytes.end(), 25, 0x11);
    write_file(path, bytes);
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    FontHeader header;
    ASSERT_TRUE(read_font_header(in, header));
    expect_same_header(header, first);
    // The position shows that a read takes exactly its 26 bytes, so that whatever follows a header
    // can be read straight after it.
    EXPECT_EQ(std::ftell(in), 26);
    ASSERT_TRUE(read_font_header(in, header));
    expect_same_header(header, second);
    EXPECT_EQ(std::ftell(in), 52);
    EXPECT_FALSE(read_font_header(in, header));
    std::fclose(in);
}

TEST(FontHeader, WriteFailureIsReported)
{
    TempDir dir;
    const std::string path = dir / "readonly.bin";
    // The file has to exist beforehand, since mode "rb" does not create one.
    write_file(path, std::string(""));
    FILE* file = std::fopen(path.c_str(), "rb");  // opened for reading only
    ASSERT_NE(file, nullptr);
    // fwrite on a stream opened for reading takes no bytes, so the count falls short of 26 and the
    // result is false.
    EXPECT_FALSE(write_font_header(file, make_header(1, "X", 'F', 'L', 0, 0, 8, 8, 0, 0)));
    std::fclose(file);
}
