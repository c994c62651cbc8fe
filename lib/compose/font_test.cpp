// The current font: the built-in layout, and loading fonts out of font files written
// here byte by byte.

#include "compose/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/font_header.h"
#include "compose/builtin_font.h"
#include "fixtures.h"
#include "support.h"
#include "unit_run.h"

using namespace telk;

namespace {

// Glyph bytes that differ from font to font (by `seed`) and from place to place, so that
// a glyph read from the wrong offset shows.
Bytes pattern(std::size_t size, int seed)
{
    // The (i >> 8) * 3 term matters because i * 7 alone repeats every 256 bytes, so a glyph read
    // 256 bytes off would look right. With seed 1, byte 0 is 53 and byte 256 is 53 + 1792 + 3 =
    // 1848, which narrows to 56.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed * 53 + i * 7 + (i >> 8) * 3);
    return bytes;
}

// The expected stride is worked out here apart from the two stride functions of the loader, so
// that a fault there is not copied into the expectation. Taking int lets one rule serve both
// signed cell widths and unsigned table widths: 200 gives 207 / 8 = 25, and -16 gives 0.
int stride_for(int width)
{
    return width > 0 ? (width + 7) / 8 : 0;
}

// The width table starts at first_char, so the index is relative to it; c must lie within
// first_char..last_char for a proportional spec. A fixed width is returned signed, which lets
// stride_for see a negative one.
int width_of(const FontSpec& spec, int c)
{
    return spec.kind == 'P' ? spec.widths[static_cast<std::size_t>(c - spec.first_char)] : spec.cell_width;
}

// The glyph bytes the layout of `spec` calls for.
std::size_t layout_size(const FontSpec& spec)
{
    std::size_t size = 0;
    // A negative height counts as no rows, as in load_font; otherwise the cast to size_t below
    // would turn a negative product into a huge size.
    const int rows = spec.cell_height > 0 ? spec.cell_height : 0;
    for (int c = spec.first_char; c <= spec.last_char; ++c) size += static_cast<std::size_t>(rows * stride_for(width_of(spec, c)));
    return size;
}

// Builds a fixed font whose glyph bytes exactly fill its layout: 8 x 8 cells for characters 32 to
// 126 give 95 * 8 = 760 bytes. The cell size and character range must be set before layout_size
// reads them, so the glyphs come last.
FontSpec fixed_spec(int width, int height, int first, int last, int seed)
{
    FontSpec spec;
    spec.name = "FIXED";
    spec.cell_width = static_cast<int8_t>(width);
    spec.cell_height = static_cast<int8_t>(height);
    spec.first_char = static_cast<uint8_t>(first);
    spec.last_char = static_cast<uint8_t>(last);
    spec.glyphs = pattern(layout_size(spec), seed);
    return spec;
}

// The character range follows from the table: first 65 with 3 widths ends at 67. The widths must
// not be empty, or last_char would fall below first_char, and first plus their number must not
// exceed 256, or last_char would wrap. Kind and widths have to be in place before layout_size is
// called.
FontSpec proportional_spec(int height, int first, const std::vector<uint8_t>& widths, int seed)
{
    FontSpec spec;
    spec.name = "PROP";
    spec.kind = 'P';
    spec.cell_width = 12;  // stored, but no glyph size derives from it
    spec.cell_height = static_cast<int8_t>(height);
    spec.first_char = static_cast<uint8_t>(first);
    spec.last_char = static_cast<uint8_t>(first + static_cast<int>(widths.size()) - 1);
    spec.widths = widths;
    spec.glyphs = pattern(layout_size(spec), seed);
    return spec;
}

// A proportional font of 256 glyphs, `height` rows each, whose first `wide` glyphs are 9
// pixels (2 bytes a row) and the rest 8 (1 byte a row).
FontSpec sized_spec(int height, int wide, int seed)
{
    // Each widened glyph adds one byte per row, so the total is height * (256 + wide). This lets a
    // caller hit a chosen byte count closely, which fixed cells over the full range cannot do.
    std::vector<uint8_t> widths(256, 8);
    for (int i = 0; i < wide; ++i) widths[static_cast<std::size_t>(i)] = 9;
    return proportional_spec(height, 0, widths, seed);
}

// The bytes are taken by value, so a file shared by several cases stays whole while one case uses
// a shortened copy.
Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The glyph_bits are compared as addresses, so b must be a copy taken from a itself: the copied
// pointers still lead into the glyph memory of a. Comparing member by member also keeps padding
// bytes, whose values mean nothing, out of the result.
void expect_same_font(const Font& a, const Font& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.cell_width, b.cell_width);
    EXPECT_EQ(a.cell_height, b.cell_height);
    EXPECT_EQ(a.underline_row, b.underline_row);
    EXPECT_EQ(a.underline_rows, b.underline_rows);
    EXPECT_EQ(0, std::memcmp(a.glyph_width, b.glyph_width, sizeof a.glyph_width)) << "glyph_width";
    EXPECT_EQ(0, std::memcmp(a.glyph_stride, b.glyph_stride, sizeof a.glyph_stride)) << "glyph_stride";
    for (int c = 0; c < 256; ++c) EXPECT_EQ(a.glyph_bits[c], b.glyph_bits[c]) << "glyph_bits of " << c;
    EXPECT_EQ(0, std::memcmp(a.glyph_memory, b.glyph_memory, sizeof a.glyph_memory)) << "glyph_memory";
}

// Checks `font` against what loading `spec` over `before` gives when the file holds the
// first `widths_read` bytes of the width table and the first `bytes_read` glyph bytes:
// entries and bytes the file does not hold keep their values from `before`.
void expect_loaded(const Font& font, const FontSpec& spec, const Font& before, std::size_t widths_read = SIZE_MAX,
                   std::size_t bytes_read = SIZE_MAX)
{
    EXPECT_EQ(font.kind, spec.kind);
    EXPECT_EQ(font.resolution, spec.resolution);
    EXPECT_EQ(font.cell_width, spec.cell_width);
    EXPECT_EQ(font.cell_height, spec.cell_height);
    EXPECT_EQ(font.underline_row, spec.underline_row);
    EXPECT_EQ(font.underline_rows, spec.underline_rows);

    const int rows = spec.cell_height > 0 ? spec.cell_height : 0;
    // This start value holds for a fixed font throughout; for a proportional one it is replaced at
    // each covered character, so after the loop it is the stride of the last one.
    int stride = stride_for(spec.cell_width);
    std::size_t offset = 0;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE("character " + std::to_string(c));
        // A character outside the record loses its glyph pointer, but its width and stride entries
        // survive from the earlier font. A null glyph_bits entry is therefore the sign that a
        // character is missing, not a zero width.
        if (c < spec.first_char || c > spec.last_char) {
            EXPECT_EQ(font.glyph_bits[c], nullptr);
            EXPECT_EQ(font.glyph_width[c], before.glyph_width[c]);
            EXPECT_EQ(font.glyph_stride[c], before.glyph_stride[c]);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(c - spec.first_char);
        // The width table stores the cell width as an unsigned byte, so a cell width of -16 shows
        // up as 240 although its stride is 0. That is why the stride is not derived from this
        // value for fixed fonts.
        int width = static_cast<uint8_t>(spec.cell_width);
        if (spec.kind == 'P') width = index < widths_read ? spec.widths[index] : before.glyph_width[c];
        if (spec.kind == 'P') stride = stride_for(width);
        EXPECT_EQ(font.glyph_width[c], width);
        EXPECT_EQ(font.glyph_stride[c], stride);
        // Glyphs lie end to end in character order with no gaps, so one wrong stride would shift
        // the start of all glyphs after it.
        EXPECT_EQ(font.glyph_bits[c], font.glyph_memory + offset);
        offset += static_cast<std::size_t>(rows * stride);
    }
    EXPECT_EQ(font.stride, stride);
    // The memcmp calls below run to the end of the glyph memory; stopping here keeps an oversized
    // layout from making them read past it.
    ASSERT_LE(offset, sizeof font.glyph_memory);

    // The smallest of three limits counts: what the layout asks for, what the shortened file holds
    // and what the spec supplies. Bytes up to here must come from the file, and the bytes after it
    // must be untouched.
    const std::size_t read = std::min({offset, bytes_read, spec.glyphs.size()});
    EXPECT_EQ(0, std::memcmp(font.glyph_memory, spec.glyphs.data(), read)) << "glyph bytes from the file";
    EXPECT_EQ(0, std::memcmp(font.glyph_memory + read, before.glyph_memory + read, sizeof font.glyph_memory - read))
        << "glyph memory beyond the " << read << " bytes read";
}

// Each test loads into the font of a run of its own, whose directory the font files are
// written to.
class FontLoad : public testing::Test {
protected:
    struct Outcome {
        std::string out;
        int16_t error;
    };

    UnitRun& run() { return *run_; }
    Font& font() { return run_->font; }

    // Replaces the run by a fresh one, in a directory of its own, with the built-in font.
    void new_run()
    {
        run_ = std::make_unique<UnitRun>();
        // The new run has its own message text, so an old position could lie beyond its end, where
        // substr throws.
        printed_ = 0;
    }

    // Loads font `number` of `name` (in the run's directory, or else companion_dir), as
    // the font switches do: from the number and names in the settings.
    Outcome load(int number, const std::string& name = "fonts.fnt")
    {
        run().settings.font_number = static_cast<int16_t>(number);
        EXPECT_TRUE(copy_name(run().settings.font_file, name.c_str()));
        // Cleared so that the error returned belongs to this load and not to an earlier one in the
        // same run.
        run().first_error = 0;
        // The request leaves data_dir at its default of null, so these loads look in two places
        // and cannot pick up an installed font file.
        load_font(font(), FontRequest{run().settings.font_number, run().settings.font_file, run().settings.companion_dir},
                  run().context);
        return {new_messages(), run().first_error};
    }

    // Loads font `number` of "fonts.fnt" through the switch "f<number>".
    Outcome load_by_switch(int number)
    {
        EXPECT_TRUE(copy_name(run().settings.font_file, "fonts.fnt"));
        run().first_error = 0;
        // The number goes into the switch text as written, sign included, so -7 becomes "f-7". The
        // load happens inside the parsing, which is why load_font is not called here.
        EXPECT_EQ(run().switches.parse_switch(("f" + std::to_string(number)).c_str(), 1), 1);
        EXPECT_EQ(run().settings.font_number, number);
        return {new_messages(), run().first_error};
    }

    // Writes `file` as "fonts.fnt" and loads font `number` of it.
    Outcome load_bytes(const Bytes& file, int number)
    {
        run().write("fonts.fnt", file);
        return load(number);
    }

    // Makes a loaded font current, one whose every value differs from the built-in font's
    // and from the fonts under test, and saves a copy of it in saved_font.
    void load_previous()
    {
        // The previous font fills just 60 glyphs * 7 rows * 2 bytes = 840 bytes. The rest keeps
        // this filler, so a later load that writes beyond its own glyphs is noticed.
        std::memset(font().glyph_memory, 0xA5, sizeof font().glyph_memory);
        FontSpec previous = proportional_spec(7, 40, std::vector<uint8_t>(60, 11), 99);
        previous.resolution = 'H';
        previous.underline_row = 4;
        previous.underline_rows = 2;
        // A file name of its own keeps this step from overwriting the "fonts.fnt" that a test may
        // have prepared.
        run().write("previous.fnt", font_file({previous}));
        const Outcome outcome = load(0, "previous.fnt");
        // A failed ASSERT leaves this helper but not the test that called it; the test then goes
        // on with a stale saved_font.
        ASSERT_EQ(outcome.error, 0) << outcome.out;
        ASSERT_EQ(font().glyph_bits[40], font().glyph_memory);
        // The copied glyph_bits still point into the live font, not into saved_font, which is what
        // expect_same_font relies on.
        saved_font = font();
    }

    // A copy of the font, to compare with after a load.
    Font saved_font{};

private:
    // What the run printed since the last call.
    std::string new_messages()
    {
        // The run hands back its whole text, so printed_ remembers how much was already reported.
        // This way messages of load_previous do not show up in the outcome of the load under test.
        const std::string all = run().messages();
        const std::string fresh = all.substr(printed_);
        printed_ = all.size();
        return fresh;
    }

    // Held by pointer so that new_run can swap in a fresh run in the middle of a test; a test that
    // never calls it uses this first one.
    std::unique_ptr<UnitRun> run_ = std::make_unique<UnitRun>();
    std::size_t printed_ = 0;
};

}  // namespace

TEST(FontTables, BuiltInLayoutPutsCharacterCAtByte32C)
{
    // The DOS build carries the bold weight of the same designs.
    struct Case {
        Variant variant;
        const uint8_t* glyphs;
    };
    const Case cases[] = {{Variant::telk2, builtin_font_plain}, {Variant::dos, builtin_font_bold}};
    for (const Case& v : cases) {
        SCOPED_TRACE(v.variant == Variant::dos ? "dos" : "telk2");
        const auto font = std::make_unique<Font>();
        // Filling the object with a nonzero pattern first shows that set_builtin_font resets all
        // of it. On zeroed memory, the null pointers and the zero bytes behind the glyphs would
        // pass without that reset.
        std::memset(font.get(), 0x5A, sizeof *font);
        set_builtin_font(*font, v.variant);
        for (int c = 0; c < 256; ++c) EXPECT_EQ(font->glyph_bits[c], nullptr) << "laid out only by init_font_tables";

        init_font_tables(*font);
        EXPECT_EQ(font->kind, 'F');
        EXPECT_EQ(font->resolution, 'L');
        EXPECT_EQ(font->stride, 2);
        EXPECT_EQ(font->cell_width, 16);
        EXPECT_EQ(font->cell_height, 16);
        EXPECT_EQ(font->underline_row, 0);
        EXPECT_EQ(font->underline_rows, 0);
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(font->glyph_width[c], 16) << c;
            EXPECT_EQ(font->glyph_stride[c], 2) << c;
            EXPECT_EQ(font->glyph_bits[c], font->glyph_memory + 32 * c) << c;
        }
        EXPECT_EQ(0, std::memcmp(font->glyph_memory, v.glyphs, builtin_font_bytes));
        // The load tests count on known contents here, because bytes missing from a short font
        // file keep what the glyph memory held.
        for (int i = builtin_font_bytes; i < glyph_memory_size; ++i)
            ASSERT_EQ(font->glyph_memory[i], 0) << "byte " << i << " beyond the built-in glyphs";
    }
}

TEST_F(FontLoad, SelectsEachFontOfAFile)
{
    FontSpec plain = fixed_spec(8, 8, 32, 126, 1);
    // The strides are 1, 1, 2, 0, 2 and 3, so 9 bytes a row and 90 bytes of glyphs. Reaching font
    // 2 means skipping these 90 bytes and the 6 width entries; leaving out the 6 would start the
    // next header too early.
    FontSpec narrow = proportional_spec(10, 65, {3, 8, 9, 0, 16, 17}, 2);
    narrow.underline_row = 8;
    narrow.underline_rows = 1;
    FontSpec fine = fixed_spec(9, 12, 48, 57, 3);
    fine.resolution = 'H';
    fine.underline_row = 7;
    fine.underline_rows = 2;
    FontSpec last = fixed_spec(16, 3, 0, 255, 4);
    const std::vector<FontSpec> specs = {plain, narrow, fine, last};
    const Bytes file = font_file(specs);

    // Font 2 lies behind a proportional record (its width table skipped too), font 3
    // behind fixed and proportional ones.
    for (std::size_t n = 0; n < specs.size(); ++n) {
        SCOPED_TRACE("font " + std::to_string(n));
        new_run();
        // Saved after new_run, so characters outside the selected font are expected to keep the
        // built-in width of 16 and stride of 2.
        saved_font = font();
        const Outcome outcome = load_bytes(file, static_cast<int>(n));
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.error, 0);
        expect_loaded(font(), specs[n], saved_font);
    }
}

TEST_F(FontLoad, ProportionalStridesFollowEachWidth)
{
    // The widths sit on both sides of the byte boundaries and of 127. Their strides are 2, 1, 0,
    // 1, 1, 16, 25, 32, 0 and 3, which makes 81 bytes a row and 405 bytes for the 5 rows.
    const FontSpec spec = proportional_spec(5, 'a', {9, 8, 0, 1, 7, 127, 200, 255, 0, 17}, 5);
    load_previous();
    const Outcome outcome = load_bytes(font_file({spec}), 0);
    EXPECT_EQ(outcome.error, 0) << outcome.out;
    expect_loaded(font(), spec, saved_font);

    EXPECT_EQ(font().glyph_stride['a'], 2) << "9 pixels";
    EXPECT_EQ(font().glyph_stride['b'], 1) << "8 pixels";
    EXPECT_EQ(font().glyph_stride['c'], 0) << "0 pixels";
    EXPECT_EQ(font().glyph_bits['c'], font().glyph_bits['d']) << "a glyph of width 0 occupies no bytes";
    EXPECT_EQ(font().glyph_bits['b'], font().glyph_memory + 5 * 2);
    // Widths above 127 are not drawn, but the file lays their glyphs out by the unsigned
    // width, and the glyphs after them are read from their own places.
    EXPECT_EQ(font().glyph_stride['g'], 25);
    EXPECT_EQ(font().glyph_stride['h'], 32);
    EXPECT_EQ(font().glyph_bits['j'], font().glyph_memory + 5 * (2 + 1 + 0 + 1 + 1 + 16 + 25 + 32 + 0));
    EXPECT_EQ(font().stride, 3) << "the stride of the last character";
}

TEST_F(FontLoad, UnusualCellSizesNeverGiveNegativeCounts)
{
    struct Case {
        const char* what;
        int width;
        int height;
    };
    const Case cases[] = {
        {"no pixels across", 0, 8},
        {"negative width", -16, 8},
        {"negative height", 8, -3},
        {"no rows", 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_previous();
        FontSpec spec = fixed_spec(c.width, c.height, 65, 90, 6);
        // An empty layout confirms that the case really has zero bytes per glyph before the extra
        // bytes are added.
        ASSERT_TRUE(spec.glyphs.empty());
        spec.glyphs = pattern(64, 6);  // bytes that the layout gives to no glyph
        const Outcome outcome = load_bytes(font_file({spec}), 0);
        EXPECT_EQ(outcome.error, 0) << outcome.out;
        // The file held 64 bytes, but none belongs to a glyph. With the expected glyphs emptied,
        // expect_loaded demands that the whole glyph memory is unchanged.
        spec.glyphs.clear();
        expect_loaded(font(), spec, saved_font);
        // Glyphs of zero bytes do not advance the position, so the last character still starts at
        // the first byte and its pointer is not null.
        EXPECT_EQ(font().glyph_bits[90], font().glyph_memory);
    }
}

TEST_F(FontLoad, GlyphMemoryLimit)
{
    struct Case {
        const char* what;
        FontSpec spec;
        uint16_t bitmap_size;  // 0: the glyph bytes
        int16_t error;
    };
    // 75 rows x (72 x 2 + 184 x 1) bytes = 24600; 73 x (81 x 2 + 175 x 1) = 24601.
    const FontSpec full = sized_spec(75, 72, 7);
    const FontSpec over = sized_spec(73, 81, 8);
    // These sizes pin the arithmetic, so that a change to sized_spec cannot quietly move the cases
    // away from the limit they probe.
    ASSERT_EQ(full.glyphs.size(), 24600u);
    ASSERT_EQ(over.glyphs.size(), 24601u);
    const FontSpec large = fixed_spec(24, 32, 0, 255, 9);
    ASSERT_EQ(large.glyphs.size(), 24576u);
    // load_font refuses a font when either the claimed bitmap_size or the size worked out from the
    // layout exceeds the memory. The cases therefore pair a small claim with large glyphs and a
    // large claim with small ones, and step from 24600 to 24601 bytes.
    const Case cases[] = {
        {"24 x 32 x 256 glyphs", large, 0, 0},
        {"exactly the glyph memory", full, 0, 0},
        {"glyph data above bitmap_size but within the memory", full, 100, 0},
        {"one byte over the glyph memory", over, 0, ERR_FONT_TOO_LARGE},
        {"over the memory, bitmap_size small", over, 100, ERR_FONT_TOO_LARGE},
        {"bitmap_size over the memory, glyphs small", fixed_spec(8, 8, 65, 66, 10), 24601, ERR_FONT_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_previous();
        FontSpec spec = c.spec;
        spec.bitmap_size = c.bitmap_size;
        const Outcome outcome = load_bytes(font_file({spec}), 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.error, c.error);
        if (c.error == 0) expect_loaded(font(), spec, saved_font);
        else expect_same_font(font(), saved_font);
    }
}

// The size limit applies to the selected record alone. A record on the way is passed by its
// bitmap_size, here 24601, without its glyphs being stored, so a font behind it can still be
// loaded.
TEST_F(FontLoad, RecordTooLargeToLoadIsSkippedOverOnTheWay)
{
    const FontSpec over = sized_spec(73, 81, 8);
    const FontSpec small = fixed_spec(8, 8, 32, 126, 11);
    const Bytes file = font_file({over, small});

    load_previous();
    Outcome outcome = load_bytes(file, 1);
    EXPECT_EQ(outcome.error, 0) << outcome.out;
    expect_loaded(font(), small, saved_font);

    // Restores the previous font and renews saved_font, since the successful load above replaced
    // the font.
    load_previous();
    outcome = load_bytes(file, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.error, ERR_FONT_TOO_LARGE);
    expect_same_font(font(), saved_font);
}

TEST_F(FontLoad, FailuresReportAndLeaveThePreviousFont)
{
    const FontSpec a = fixed_spec(8, 8, 32, 126, 12);
    const FontSpec b = proportional_spec(6, 65, {4, 9, 12}, 13);
    const FontSpec c = fixed_spec(16, 16, 0, 255, 14);
    const Bytes three = font_file({a, b, c});
    FontSpec backwards = fixed_spec(8, 8, 66, 66, 15);
    // Changed after the glyphs were made, so only the header is at odds: the range runs from 67 to
    // 66.
    backwards.first_char = 67;  // last_char below first_char
    FontSpec long_skip = fixed_spec(8, 8, 32, 33, 16);
    // Seeking past the end of a regular file succeeds, so it is the read of the next header that
    // fails, not the skip.
    long_skip.bitmap_size = 60000;  // the skip runs past the end of the file

    Bytes lower_magic = three;
    // Setting bit 0x20 turns a capital ASCII letter into its small one, 'T' 0x54 into 't' 0x74.
    // Just the seven letters change; the count byte after them stays.
    std::transform(lower_magic.begin(), lower_magic.begin() + 7, lower_magic.begin(), [](uint8_t b) { return b | 0x20; });

    struct Case {
        const char* what;
        bool write;
        Bytes file;
        int number;
        std::string message;
        int16_t error;
    };
    const std::string not_font = "This is not a TELK font file\n";
    // The printed number is the requested one plus one, held in 16 bits, so 5 prints as 6 and
    // 32767 becomes -32768. The count is read as a signed byte: 128 turns into -128 and 255 into
    // -1, which leaves even font 0 out of range. An oversized font prints nothing itself and is
    // seen by its error alone, hence the empty message.
    const Case cases[] = {
        {"no such file", false, {}, 0, "Font file [.\\fonts.fnt] not found !\n", ERR_FONT_FILE},
        {"empty file", true, {}, 0, not_font, ERR_FONT_FILE},
        {"magic cut short", true, {'T', 'E', 'L', 'K', 'F', 'N'}, 0, not_font, ERR_FONT_FILE},
        {"magic in lower case", true, lower_magic, 0, not_font, ERR_FONT_FILE},
        {"no count byte", true, cut(three, 7), 0, not_font, ERR_FONT_FILE},
        {"font 5 of 3", true, three, 5, "Requested fontno 6 not in fontfile\n", ERR_FONT_NUMBER},
        {"font 3 of 3", true, three, 3, "Requested fontno 4 not in fontfile\n", ERR_FONT_NUMBER},
        {"count byte 128", true, font_file({a, b, c}, 128), 0, "Requested fontno 1 not in fontfile\n", ERR_FONT_NUMBER},
        {"count byte 255", true, font_file({a}, 255), 0, "Requested fontno 1 not in fontfile\n", ERR_FONT_NUMBER},
        {"font -1", true, three, -1, "Requested fontno 0 not in fontfile\n", ERR_FONT_NUMBER},
        {"font -7", true, three, -7, "Requested fontno -6 not in fontfile\n", ERR_FONT_NUMBER},
        {"font 32767 (plus one wraps)", true, three, 32767, "Requested fontno -32768 not in fontfile\n",
         ERR_FONT_NUMBER},
        {"count beyond the records", true, font_file({a}, 2), 1, not_font, ERR_FONT_FILE},
        {"selected header cut short", true, cut(three, 8 + 25), 0, not_font, ERR_FONT_FILE},
        {"skip past the end", true, font_file({long_skip, a}), 1, not_font, ERR_FONT_FILE},
        {"last_char below first_char", true, font_file({a, backwards}), 1, not_font, ERR_FONT_FILE},
        {"glyph data over the memory", true, font_file({a, sized_spec(73, 81, 17)}), 1, "", ERR_FONT_TOO_LARGE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        load_previous();
        // The cases share one directory, so a file left by an earlier case must go before a case
        // that expects none.
        std::remove((run().dir / "fonts.fnt").c_str());
        if (k.write) run().write("fonts.fnt", k.file);
        run().settings.quiet = 1;  // a font switch under quiet prints its errors all the same
        const Outcome outcome = load_by_switch(k.number);
        run().settings.quiet = 0;
        EXPECT_EQ(outcome.out, k.message);
        EXPECT_EQ(outcome.error, k.error);
        expect_same_font(font(), saved_font);
    }
}

TEST_F(FontLoad, FileEndingInsideTheWidthTableOrTheGlyphsStillLoads)
{
    const FontSpec proportional = proportional_spec(4, 100, {8, 9, 16, 8, 3}, 18);
    const FontSpec fixed = fixed_spec(12, 10, 65, 75, 19);
    // The 8 bytes are the seven letters of the magic and the count byte.
    const std::size_t start = 8 + font_header_size;  // one font: its width table or glyphs start here
    struct Case {
        const char* what;
        const FontSpec& spec;
        std::size_t widths_read;
        std::size_t bytes_read;
    };
    // The proportional font needs 7 bytes a row and 28 in all, so 13 end inside its glyphs. The
    // fixed one has 20 bytes a glyph, so 77 bytes are three glyphs and 17 bytes of the fourth. In
    // the first case characters 102 to 104 keep the built-in width of 16, as the previous font
    // covers just 40 to 99.
    const Case cases[] = {
        {"width table cut after two entries", proportional, 2, 0},
        {"width table whole, no glyphs", proportional, 5, 0},
        {"proportional glyphs cut short", proportional, 5, 13},
        {"fixed glyphs cut in the middle of a glyph", fixed, 0, 77},
        {"fixed glyphs all but one byte", fixed, 0, 11 * 10 * 2 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_previous();
        const std::size_t table = c.spec.kind == 'P' ? c.spec.widths.size() : 0;
        // A fixed font has no width table, so its share is 0. The cut falls after the header,
        // after the table entries kept and after the glyph bytes kept, in file order.
        const std::size_t size = start + std::min(c.widths_read, table) + c.bytes_read;
        const Outcome outcome = load_bytes(cut(font_file({c.spec}), size), 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.error, 0);
        expect_loaded(font(), c.spec, saved_font, c.widths_read, c.bytes_read);
    }
}

TEST_F(FontLoad, LooksForTheFileUnderItsOwnNameThenInTheCompanionDirectory)
{
    // Both fonts have the same layout and differ in their glyph bytes, so the comparison of glyph
    // memory tells which file was opened.
    const FontSpec own = fixed_spec(8, 8, 32, 126, 20);
    const FontSpec companion = fixed_spec(8, 8, 32, 126, 21);
    struct Case {
        const char* what;
        const char* own_path;        // where the "own" font is written (null: nowhere)
        const char* companion_path;  // where the "companion" font is written (null: nowhere)
        std::string companion_dir;   // relative to the test directory unless it starts with "/"
        const char* font_file;
        const FontSpec* expected;    // null: not found
        std::string message;
    };
    // The expectations cover names that differ in letter case and names with backslashes as
    // separators, both of which must find the file on disk. When nothing is found, the message
    // names the companion path, joined by a backslash, and not the name as given.
    const Case cases[] = {
        {"own name wins", "other.fnt", "pelda/other.fnt", "pelda", "other.fnt", &own, ""},
        {"companion directory", nullptr, "pelda/other.fnt", "pelda", "other.fnt", &companion, ""},
        {"name in another case", "telk.fnt", nullptr, ".", "TELK.FNT", &own, ""},
        {"backslash directory", nullptr, "pelda/fonts/Telk.Fnt", "pelda\\fonts", "TELK.FNT", &companion, ""},
        {"absolute directory", nullptr, "pelda/telk.fnt", "/pelda", "TELK.FNT", &companion, ""},
        {"backslash in the own name", "sub/x.fnt", nullptr, ".", "SUB\\X.FNT", &own, ""},
        {"a directory is not a font file", "TELK.FNT/", "pelda/telk.fnt", "pelda", "TELK.FNT", &companion, ""},
        {"not found, current directory", nullptr, nullptr, ".", "TELK.FNT", nullptr,
         "Font file [.\\TELK.FNT] not found !\n"},
        {"not found, backslash directory", "other.fnt", nullptr, "pelda\\fonts", "TELK.FNT", nullptr,
         "Font file [pelda\\fonts\\TELK.FNT] not found !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_run();
        const TempDir& place = run().dir;
        auto put = [&](const char* path, const FontSpec& spec) {
            if (path == nullptr) return;
            std::string full = place / path;
            // A trailing slash in the table asks for a directory of that name instead of a font
            // file.
            if (full.back() == '/') {
                ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
                return;
            }
            // Creates the parent directories from the outside in, starting behind the test
            // directory: "pelda/fonts/Telk.Fnt" makes "pelda" and then "pelda/fonts". The result
            // of mkdir is ignored because a parent may exist already.
            for (std::size_t slash = place.path().size() + 1; (slash = full.find('/', slash)) != std::string::npos; ++slash)
                mkdir(full.substr(0, slash).c_str(), 0755);
            write_file(full, font_file({spec}));
        };
        put(c.own_path, own);
        put(c.companion_path, companion);

        load_previous();
        // The test directory is known only at run time, so a leading "/" in the table marks a path
        // to be placed under it and made absolute.
        const std::string directory = c.companion_dir[0] == '/' ? place.path() + c.companion_dir : c.companion_dir;
        ASSERT_TRUE(copy_name(run().settings.companion_dir, directory.c_str()));
        const Outcome outcome = load(0, c.font_file);
        EXPECT_EQ(outcome.out, c.message);
        if (c.expected != nullptr) {
            EXPECT_EQ(outcome.error, 0);
            expect_loaded(font(), *c.expected, saved_font);
        } else {
            EXPECT_EQ(outcome.error, ERR_FONT_FILE);
            expect_same_font(font(), saved_font);
        }
    }
}

TEST_F(FontLoad, EveryLoadReadsTheFileAfreshAndReplacesTheWholeFont)
{
    FontSpec first = fixed_spec(8, 8, 32, 126, 22);
    // Nonzero underline values in the first font make it visible that the second load replaces
    // them with its own zeros.
    first.underline_row = 5;
    first.underline_rows = 1;
    const FontSpec second = proportional_spec(9, 65, std::vector<uint8_t>(26, 10), 23);

    new_run();
    saved_font = font();
    ASSERT_EQ(load_bytes(font_file({first}), 0).error, 0);
    expect_loaded(font(), first, saved_font);

    // The same switch again, after the file has changed: the new contents replace the
    // old font; characters the new font lacks lose their glyphs.
    saved_font = font();
    ASSERT_EQ(load_bytes(font_file({second}), 0).error, 0);
    expect_loaded(font(), second, saved_font);
    EXPECT_EQ(font().glyph_bits[' '], nullptr);
    // Character 32 was in the first font (32 to 126, 8 pixels) but not in the second (65 to 90),
    // so its width stays although its glyph is gone. Character 200 was in neither and still has
    // the 16 of the built-in font.
    EXPECT_EQ(font().glyph_width[' '], 8) << "kept from the first font";
    EXPECT_EQ(font().glyph_width[200], 16) << "kept from the built-in font";
    EXPECT_EQ(font().underline_row, 0);
    EXPECT_EQ(font().underline_rows, 0);
}
