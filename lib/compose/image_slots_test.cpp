// Two-colour PCX images: header checks, placement, slots, run-length decoding, scan
// lines and whole conversions, in both variants.

#include "compose/image_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "unit_run.h"

using namespace telk;

namespace {

// `count` copies of `byte`, run-length coded in runs of at most 63.
Bytes runs_of(int count, uint8_t byte)
{
    Bytes data;
    // A count of 130 gives runs of 63, 63 and 4, so six bytes; the last pass takes `count` below
    // zero, which ends the loop. A count of 0 gives no data at all.
    for (; count > 0; count -= 63) {
        // Single bytes are written as a run too (0xC1, byte), so callers can pass values such as
        // 0xFF, whose two top bits would make a bare byte read as a run count.
        data.push_back(static_cast<uint8_t>(0xC0 | std::min(count, 63)));
        data.push_back(byte);
    }
    return data;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes first_bytes(const Bytes& bytes, std::size_t count)
{
    // `count` must not exceed the size of `bytes`, or the end iterator lies outside the vector.
    // The header tests use this to cut a header in the middle of its fields.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Each test works on the images of a run of its own, whose fax file is being written as
// in every run that opens images; the image files are written to the run's directory and
// opened by their names relative to it.
class PcxInput : public testing::Test {
protected:
    // Replaces the run by a fresh one of `variant` whose settings `configure` changes
    // before the fax file is created.
    void new_run(Variant variant = Variant::telk2, const std::function<void(Settings&)>& configure = {})
    {
        // The new run is built before the old one is destroyed. References obtained earlier from
        // run(), settings(), images() or scan_line() dangle after this, so tests call the
        // accessors again after each new_run.
        run_ = std::make_unique<UnitRun>(variant);
        // The fresh run has its own messages, so the position reached in the old ones must be
        // dropped; left too large, it would make substr throw in new_messages.
        printed_ = 0;
        if (configure) configure(run_->settings);
        run_->start_fax();
    }

    UnitRun& run() { return *run_; }
    Settings& settings() { return run_->settings; }
    ImageSlots& images() { return run_->images; }
    ScanLine& scan_line() { return run_->images.scan_line; }

    Bytes scan_line_bytes_from(int first, int count)
    {
        // The range has to stay within the scan line: `first` + `count` may be at most
        // scan_line_bytes.
        return Bytes(scan_line().begin() + first, scan_line().begin() + first + count);
    }

    // Writes the file into the run's directory and returns its name.
    std::string put(const std::string& name, const Bytes& bytes)
    {
        run().write(name, bytes);
        return name;
    }

    // Opens the file; returns open_pcx's result, and in `out` what it printed.
    int16_t open_quietly(const std::string& name, std::string* out = nullptr)
    {
        const int16_t slot = images().open_pcx(name.c_str());
        // The messages are taken even when `out` is null. Otherwise the text of this open would
        // turn up in the `out` of the next one, as in tests that open several images and look at
        // the output of only one.
        const std::string printed = new_messages();
        if (out != nullptr) *out = printed;
        return slot;
    }

    // What the run printed since the last call.
    std::string new_messages()
    {
        const std::string all = run().messages();
        // messages() gives the text from the start of the run, so the part already handed out is
        // cut off by its length, and the length is then moved up to the present end.
        const std::string fresh = all.substr(printed_);
        printed_ = all.size();
        return fresh;
    }

    // A test thus starts with an open fax of the default variant. DosPcxInput overrides this
    // without calling it, so that its tests create only a DOS run.
    void SetUp() override { new_run(); }

private:
    std::unique_ptr<UnitRun> run_;
    std::size_t printed_ = 0;
};

// ---------------------------------------------------------------- header checks

struct RefusalCase {
    const char* what;
    Bytes file;
    // Expected in the run's first_error after the refusal; open_pcx itself returns 0 whatever the
    // reason.
    int16_t code;
    const char* message;  // %s: the path
};

// Several files break two rules at once, and the code expected shows which check comes first:
// manufacturer, then colours, then width, then bytes per line. Reordering the checks in open_pcx
// changes what is reported for these files.
TEST_F(PcxInput, HeaderChecksRefuseInTheirOrder)
{
    // The arguments of pcx_header are Xmax, Ymax, bytes per line, bits per pixel, planes and
    // manufacturer. The text file gets past the first check because a line feed is 10, the PCX
    // manufacturer byte. A header cut to 60 bytes lacks the planes at byte 65, which is a colour
    // error; one cut to 66 bytes has the planes but lacks bytes per line at 66 and 67, which is
    // refused as not PCX. 0xFFFE is -2 when taken as int16_t.
    const RefusalCase cases[] = {
        {"manufacturer 11", pcx_header(15, 0, 2, 1, 1, 11), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"manufacturer before colours", pcx_header(15, 0, 2, 8, 3, 0), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"8 bits per pixel", pcx_header(15, 0, 2, 8), ERR_PCX_COLOURS, "Only 2-color PCX files can be converted\n"},
        {"4 planes", pcx_header(15, 0, 2, 1, 4), ERR_PCX_COLOURS, "Only 2-color PCX files can be converted\n"},
        {"colours before width", pcx_header(1999, 0, 250, 2), ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"Xmax 1728", pcx_header(1728, 0, 216), ERR_PCX_WIDTH, "Page width must be 1728 bits or shorter\n"},
        {"Xmax 0xFFFF is wide, not negative", pcx_header(0xFFFF, 0, 2), ERR_PCX_WIDTH,
         "Page width must be 1728 bits or shorter\n"},
        {"Xmax 0x8000", pcx_header(0x8000, 0, 2), ERR_PCX_WIDTH, "Page width must be 1728 bits or shorter\n"},
        {"width before bytes per line", pcx_header(1728, 0, 0), ERR_PCX_WIDTH,
         "Page width must be 1728 bits or shorter\n"},
        {"0 bytes per line", concat({pcx_header(15, 0, 0), Bytes{0x00, 0x00}}), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
        {"negative bytes per line", concat({pcx_header(15, 0, 0xFFFE), Bytes{0x00}}), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
        {"bytes per line 0x8000", pcx_header(15, 0, 0x8000), ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"empty file", Bytes{}, ERR_NOT_PCX, "This is not a PCX file [%s]\n"},
        {"short text file beginning with a line feed", Bytes{'\n', 'h', 'i', '\n'}, ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"header cut before its planes", first_bytes(pcx_header(15, 0, 2), 60), ERR_PCX_COLOURS,
         "Only 2-color PCX files can be converted\n"},
        {"header cut before bytes per line", first_bytes(pcx_header(15, 0, 2), 66), ERR_NOT_PCX,
         "This is not a PCX file [%s]\n"},
    };
    for (const RefusalCase& c : cases) {
        // Quiet mode silences the "Reading" line but not errors, so both passes expect the same
        // text.
        for (int16_t quiet : {0, 1}) {
            // first_error would still hold the code of the previous case in a run used twice.
            new_run();
            settings().quiet = quiet;
            const std::string path = put("image.pcx", c.file);
            std::string out;
            EXPECT_EQ(open_quietly(path, &out), 0) << c.what;
            char expected[600];
            // Messages without %s simply ignore the extra path argument.
            std::snprintf(expected, sizeof expected, c.message, path.c_str());
            EXPECT_EQ(out, expected) << c.what << (quiet ? " (quiet)" : "");
            EXPECT_EQ(run().first_error, c.code) << c.what;
            EXPECT_EQ(images().open_pcx_count, 0) << c.what;
            // A refused image must leave no slot occupied, or ten bad files would use up the slots
            // for the good ones.
            for (const PcxSource& source : images().pcx_sources) EXPECT_EQ(source.file, nullptr) << c.what;
        }
    }
}

TEST_F(PcxInput, MissingFileCannotBeOpened)
{
    for (int16_t quiet : {0, 1}) {
        new_run();
        settings().quiet = quiet;
        // The name is never passed to put(), so the file does not exist in the directory of the
        // fresh run.
        const std::string path = "missing.pcx";
        std::string out;
        EXPECT_EQ(open_quietly(path, &out), 0);
        EXPECT_EQ(out, "Unable to open PCXfile " + path + "\n");
        EXPECT_EQ(run().first_error, ERR_PCX_OPEN);
        EXPECT_EQ(images().open_pcx_count, 0);
        EXPECT_EQ(images().pcx_sources[0].file, nullptr);
    }
}

TEST_F(PcxInput, AcceptedImageFillsItsSlotAndSaysSo)
{
    // Xmax and Ymax are the last coordinates, counted from 0, hence 1001 pixels and 50 lines. 1001
    // pixels need 126 bytes, since 125 bytes hold only 1000. The data covers a single line of the
    // 50 announced, and the image is accepted all the same.
    const std::string path = put("logo.pcx", concat({pcx_header(1000, 49, 126), runs_of(126, 0x00)}));
    std::string out;
    EXPECT_EQ(open_quietly(path, &out), 1);
    EXPECT_EQ(out, "Reading " + path + "... [1001 width,  50 lines]\n") << "two blanks before the count";
    EXPECT_EQ(run().first_error, 0);
    EXPECT_EQ(images().open_pcx_count, 1);
    const PcxSource& source = images().pcx_sources[0];
    EXPECT_NE(source.file, nullptr);
    EXPECT_EQ(source.bytes_per_line, 126);
    EXPECT_EQ(source.width, 1001);
    EXPECT_EQ(source.run_count, 0);

    // The widest image still fits, and quiet mode says nothing.
    settings().quiet = 1;
    // Xmax 1727 is the largest accepted: 1728 pixels in 216 bytes. The first image is still open,
    // so this one gets slot 2.
    const std::string widest = put("widest.pcx", concat({pcx_header(1727, 0, 216), runs_of(216, 0xFF)}));
    EXPECT_EQ(open_quietly(widest, &out), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(images().pcx_sources[1].width, 1728);
    EXPECT_EQ(images().open_pcx_count, 2);
}

// ---------------------------------------------------------------- placement

struct PlacementCase {
    int16_t pcx_offset;
    int bytes_per_line;
    int16_t offset;  // where the image lands, and what pcx_offset is afterwards
};

// The offset becomes the smaller of pcx_offset and 200 - bytes_per_line, and at least 0. For {20,
// 190} that is min(20, 10) = 10; for {300, 10} it is 190; for {0, 216} the limit is -16, so 0. The
// pairs 150 and 151 with 50 bytes stand on either side of the limit.
TEST_F(PcxInput, PlacementKeepsImagesWithinTheTextArea)
{
    const PlacementCase cases[] = {
        {20, 190, 10},  {0, 216, 0},   {0, 200, 0},  {20, 216, 0}, {150, 50, 150}, {151, 50, 150},
        {300, 10, 190}, {-4, 10, 0},   {-32768, 2, 0}, {1, 200, 0}, {6, 2, 6},
    };
    for (const PlacementCase& c : cases) {
        new_run();
        const int width = std::min(8 * c.bytes_per_line, 1728);
        const std::string path =
            put("p.pcx", concat({pcx_header(width - 1, 0, c.bytes_per_line), runs_of(c.bytes_per_line, 0x00)}));
        // Placement is settled when the image is opened, so the wanted offset has to be set before
        // that.
        images().pcx_offset = c.pcx_offset;
        ASSERT_EQ(open_quietly(path), 1) << c.pcx_offset << "/" << c.bytes_per_line;
        EXPECT_EQ(images().pcx_sources[0].offset, c.offset) << c.pcx_offset << "/" << c.bytes_per_line;
        EXPECT_EQ(images().pcx_offset, c.offset) << "the lowered value stays";

        // The line lands there: all its bytes black, everything else untouched.
        settings().high_resolution = 1;
        // read_pcx_line only ANDs into the line and does not clear it, so the white background has
        // to be laid here; fill_scan_line does this itself.
        scan_line().fill(0xFF);
        ASSERT_EQ(images().read_pcx_line(images().pcx_sources[0]), 1);
        for (int i = 0; i < scan_line_bytes; ++i) {
            const bool inside = i >= c.offset && i < c.offset + width / 8;
            ASSERT_EQ(scan_line()[i], inside ? 0x00 : 0xFF) << "byte " << i << " for " << c.pcx_offset;
        }
    }
}

// The wide image is 190 bytes a line and so is moved from 20 to 10. The narrow one would fit at
// 20, but it starts from the lowered pcx_offset and lands at 10 as well.
TEST_F(PcxInput, LoweredOffsetServesTheNextImage)
{
    const std::string wide = put("wide.pcx", concat({pcx_header(1519, 0, 190), runs_of(190, 0x00)}));
    const std::string narrow = put("narrow.pcx", concat({pcx_header(15, 0, 2), runs_of(2, 0x00)}));
    images().pcx_offset = 20;
    ASSERT_EQ(open_quietly(wide), 1);
    ASSERT_EQ(open_quietly(narrow), 2);
    EXPECT_EQ(images().pcx_sources[0].offset, 10);
    EXPECT_EQ(images().pcx_sources[1].offset, 10);
    EXPECT_EQ(images().pcx_offset, 10);
}

// ---------------------------------------------------------------- slots

TEST_F(PcxInput, EleventhImageIsRefusedUntilASlotFrees)
{
    settings().high_resolution = 1;
    // Five lines of one byte each, enough to outlast the two scan lines filled below, so that slot
    // 4 with its single line is the only one to be freed.
    const std::string tall = put("tall.pcx", concat({pcx_header(7, 4, 1), runs_of(5, 0x00)}));
    const std::string short_one = put("short.pcx", concat({pcx_header(7, 0, 1), Bytes{0x0F}}));
    for (int16_t slot = 1; slot <= pcx_slot_count; ++slot)
        ASSERT_EQ(open_quietly(slot == 4 ? short_one : tall), slot);
    EXPECT_EQ(images().open_pcx_count, 10);

    // The second pass runs in the same run, so the attempts also show that repeated refusals leave
    // the count at 10.
    for (int16_t quiet : {0, 1}) {
        settings().quiet = quiet;
        std::string out;
        EXPECT_EQ(open_quietly(tall, &out), 0);
        EXPECT_EQ(out, "Too many open PCXfiles\n");
        EXPECT_EQ(run().first_error, ERR_PCX_OPEN);
        EXPECT_EQ(images().open_pcx_count, 10) << "no change";
    }

    // The one-line image stays open after its only line has been used: the end is noticed when the
    // next line is asked for and no data is left.
    images().fill_scan_line();  // every image gives its first line
    EXPECT_EQ(images().open_pcx_count, 10);
    images().fill_scan_line();  // the one-line image meets its end
    EXPECT_EQ(images().open_pcx_count, 9);
    EXPECT_EQ(images().pcx_sources[3].file, nullptr);
    EXPECT_EQ(open_quietly(tall), 4) << "the freed slot serves the next image";
    EXPECT_EQ(images().open_pcx_count, 10);
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    const char* what;
    // 1 decodes one line per call; 0 decodes two and merges the second.
    int16_t high_resolution;
    int width;
    int bytes_per_line;
    Bytes data;
    std::vector<Bytes> lines;  // scan_line bytes 0..n after each call; the last call ends the image
};

// With 2 bytes a line, C3 00 55 decodes to 00 00 | 00 55: the third repeat is carried to the next
// call in run_count and run_byte. In normal resolution C3 00 3C 3C C2 11 is 00 00 | 00 3C | 3C 11
// | 11: the first call merges 00 3C, the second drops 3C 11, merges the lone 11 and returns 0.
// With 11 22 33 44 55 the third call meets the end in the dropped line's partner, so nothing is
// merged.
TEST_F(PcxInput, RunLengthDecodingAcrossLinesAndCalls)
{
    // For a width of 10 the second byte keeps only its two leftmost pixels from the image; the
    // other six turn white, so 0x00 becomes 0x3F. A count byte with no data byte after it adds
    // nothing before the end.
    const DecodeCase cases[] = {
        {"plain bytes", 1, 16, 2, {0x12, 0x34, 0x56, 0x78}, {{0x12, 0x34, 0xFF}, {0x56, 0x78, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"run crosses into the next call", 1, 16, 2, {0xC3, 0x00, 0x55},
         {{0x00, 0x00, 0xFF}, {0x00, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"run over three lines", 1, 16, 2, {0xC5, 0x0F, 0x3C},
         {{0x0F, 0x0F, 0xFF}, {0x0F, 0x0F, 0xFF}, {0x0F, 0x3C, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"count 0xC0 adds nothing", 1, 16, 2, {0x12, 0xC0, 0xAA, 0x34, 0xC0, 0x00},
         {{0x12, 0x34, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"data bytes with both top bits set", 1, 16, 2, {0xC1, 0xC5, 0xC1, 0xFF}, {{0xC5, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"count of 63", 1, 512, 64, {0xFF, 0x00, 0x01}, {concat({Bytes(63, 0x00), Bytes{0x01}}), Bytes(64, 0xFF)}},
        {"end right after a count byte", 1, 16, 2, {0x12, 0xC2}, {{0x12, 0xFF, 0xFF}}},
        {"end right after a count byte, new line", 1, 16, 2, {0x12, 0x34, 0xC2},
         {{0x12, 0x34, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"end inside a line keeps what was merged", 1, 24, 3, {0x11, 0x22, 0x33, 0x44}, {{0x11, 0x22, 0x33, 0xFF}, {0x44, 0xFF, 0xFF, 0xFF}}},
        {"normal resolution merges the second of each pair", 0, 8, 1, {0x11, 0x22, 0x33, 0x44, 0x55},
         {{0x22, 0xFF}, {0x44, 0xFF}, {0xFF, 0xFF}}},
        {"normal resolution with runs across the pair", 0, 16, 2, {0xC3, 0x00, 0x3C, 0x3C, 0xC2, 0x11},
         {{0x00, 0x3C, 0xFF}, {0x11, 0xFF, 0xFF}}},
        {"width masks the last byte", 1, 10, 2, {0x00, 0x00}, {{0x00, 0x3F, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"width of one pixel", 1, 1, 2, {0x00, 0x00}, {{0x7F, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}},
        {"bytes beyond the width are not merged", 1, 8, 3, {0xC3, 0x00, 0xC3, 0x81},
         {{0x00, 0xFF, 0xFF, 0xFF}, {0x81, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}}},
    };
    for (const DecodeCase& c : cases) {
        new_run();
        settings().high_resolution = c.high_resolution;
        const std::string path = put("d.pcx", concat({pcx_header(c.width - 1, 0, c.bytes_per_line), c.data}));
        ASSERT_EQ(open_quietly(path), 1) << c.what;
        for (std::size_t call = 0; call < c.lines.size(); ++call) {
            // Start each call from white, so that the bytes compared come from this call alone and
            // not from lines merged earlier.
            scan_line().fill(0xFF);
            const bool last = call + 1 == c.lines.size();
            // The call that returns 0 may still have merged a partial line, which is why its bytes
            // are compared below like those of the others.
            EXPECT_EQ(images().read_pcx_line(images().pcx_sources[0]), last ? 0 : 1) << c.what << ", call " << call;
            EXPECT_EQ(scan_line_bytes_from(0, static_cast<int>(c.lines[call].size())), c.lines[call])
                << c.what << ", call " << call;
            if (last) break;
        }
        EXPECT_EQ(images().pcx_sources[0].file, nullptr) << c.what << ": the slot is free";
        EXPECT_EQ(images().open_pcx_count, 0) << c.what;
        EXPECT_EQ(run().first_error, 0) << c.what << ": the end of the file is no error";
    }
}

TEST_F(PcxInput, ImageOf1001PixelsMerges126Bytes)
{
    settings().high_resolution = 1;
    // 1001 pixels are 125 full bytes and one bit. Bytes 126 to 129 of the line are padding, black
    // in the file: they must be decoded to stay in step, but must not reach the scan line.
    const std::string path = put("w.pcx", concat({pcx_header(1000, 0, 130), runs_of(130, 0x00)}));
    ASSERT_EQ(open_quietly(path), 1);
    scan_line().fill(0xFF);
    ASSERT_EQ(images().read_pcx_line(images().pcx_sources[0]), 1);
    for (int i = 0; i < 125; ++i) ASSERT_EQ(scan_line()[i], 0x00) << i;
    EXPECT_EQ(scan_line()[125], 0x7F) << "only its leftmost pixel comes from the image";
    for (int i = 126; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line()[i], 0xFF) << i;
}

// ---------------------------------------------------------------- scan lines

TEST_F(PcxInput, FillScanLineAndsEveryOpenImage)
{
    settings().high_resolution = 1;
    // Black beforehand, so that the white result can only come from fill_scan_line clearing the
    // line itself.
    scan_line().fill(0x00);
    images().fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF)) << "no images: all white";

    // 0xFF has to be written as a run of one (C1 FF), as a bare 0xFF would be a count of 63. The
    // first lines of a and b overlap at bytes 0 and 1: 0F AND 3C is 0C, and FF AND 00 is 00.
    const std::string a = put("a.pcx", concat({pcx_header(15, 1, 2), Bytes{0x0F, 0xC1, 0xFF, 0x00, 0x00}}));
    const std::string b = put("b.pcx", concat({pcx_header(15, 0, 2), Bytes{0x3C, 0x00}}));
    const std::string c = put("c.pcx", concat({pcx_header(15, 0, 2), Bytes{0x7E, 0x7E}}));
    ASSERT_EQ(open_quietly(a), 1);
    ASSERT_EQ(open_quietly(b), 2);
    // Changing pcx_offset affects only images opened afterwards: a and b stay at byte 0, and c
    // goes to bytes 4 and 5.
    images().pcx_offset = 4;
    ASSERT_EQ(open_quietly(c), 3);

    scan_line().fill(0x00);
    images().fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, 7), (Bytes{0x0C, 0x00, 0xFF, 0xFF, 0x7E, 0x7E, 0xFF}));
    EXPECT_EQ(images().open_pcx_count, 3);
    images().fill_scan_line();  // b and c end; a gives its second line
    EXPECT_EQ(scan_line_bytes_from(0, 7), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(images().open_pcx_count, 1);
    // The second and last line of a was used by the call before; this call finds its end, frees
    // the slot and leaves a white line.
    images().fill_scan_line();
    EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF));
    EXPECT_EQ(images().open_pcx_count, 0);
}

TEST_F(PcxInput, PixelsBeyondTheCodedLineTurnWhite)
{
    settings().high_resolution = 1;
    const std::string path = put("full.pcx", concat({pcx_header(1727, 1, 216), runs_of(432, 0x00)}));
    ASSERT_EQ(open_quietly(path), 1);
    images().fill_scan_line();
    // 208 bytes are the 1664 pixels that have room in a coded line. The image is black up to pixel
    // 1727, so the white from byte 208 on is put there by fill_scan_line.
    for (int i = 0; i < 208; ++i) ASSERT_EQ(scan_line()[i], 0x00) << i;
    for (int i = 208; i < scan_line_bytes; ++i) EXPECT_EQ(scan_line()[i], 0xFF) << "pixel " << 8 * i << " on";
}

struct LineCountCase {
    int height;
    int16_t high_resolution;
    int16_t coded_lines;
};

TEST_F(PcxInput, ConvertCodesOneLineMoreThanItMerges)
{
    const LineCountCase cases[] = {{1, 1, 2}, {5, 1, 6}, {100, 1, 101}, {1, 0, 1},
                                   {4, 0, 3}, {5, 0, 3}, {100, 0, 51}};
    for (const LineCountCase& c : cases) {
        // The resolution is set through `configure` so that it is already in place when the fax
        // file is created.
        new_run(Variant::telk2, [&](Settings& s) { s.high_resolution = c.high_resolution; });
        const std::string path = put("h.pcx", concat({pcx_header(15, c.height - 1, 2), runs_of(2 * c.height, 0x00)}));
        images().convert_pcx(path.c_str());
        EXPECT_EQ(run().fax.scan_lines, c.coded_lines) << c.height << (c.high_resolution ? " fine" : " normal");
        EXPECT_EQ(images().open_pcx_count, 0);
        EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF)) << "the last line is white";
    }
}

TEST_F(PcxInput, ConvertOfARefusedImageCodesNothing)
{
    const std::string path = put("bad.pcx", pcx_header(15, 3, 2, 4));
    images().convert_pcx(path.c_str());
    EXPECT_EQ(new_messages(), "Only 2-color PCX files can be converted\n");
    // Not even the white line that ends a normal conversion is coded, since no image was opened.
    EXPECT_EQ(run().fax.scan_lines, 0);
    EXPECT_EQ(run().first_error, ERR_PCX_COLOURS);
}

// ---------------------------------------------------------------- the DOS variant

// The DOS build's own PCX behaviour: every decoded byte of a line is merged, with no
// white beyond the image width, and the "Reading" line shows the header's maxima.
class DosPcxInput : public PcxInput {
protected:
    void new_dos_run()
    {
        // Fine resolution lets each read_pcx_line call return one line of the file. Tests that
        // need another run call this and not new_run(), whose default is the other variant.
        new_run(Variant::dos, [](Settings& s) { s.high_resolution = 1; });
    }

    void SetUp() override { new_dos_run(); }

    int16_t open_file(const Bytes& bytes, std::string* out = nullptr)
    {
        // Each call overwrites the same file name, so a test should open a second image only after
        // a new run or once the first is no longer needed.
        return open_quietly(put(path(), bytes), out);
    }

    static std::string path() { return "image.pcx"; }
};

// Appends `count` copies of `byte`, run-length coded in runs of at most 63.
void append_runs(Bytes& data, int count, uint8_t byte)
{
    const Bytes runs = runs_of(count, byte);
    data.insert(data.end(), runs.begin(), runs.end());
}

TEST_F(DosPcxInput, ReadingLineShowsTheHeaderMaxima)
{
    // Xmax 36 and Ymax 10 describe 37 pixels and 11 lines, hence 66 data bytes at 6 a line, but
    // the DOS message prints 36 and 10 as they stand.
    Bytes file = pcx_header(36, 10, 6);
    append_runs(file, 66, 0x00);
    std::string out;
    ASSERT_EQ(open_file(file, &out), 1);
    EXPECT_EQ(out, "Reading " + path() + "... [36 width,  10 lines]\n");

    new_dos_run();
    settings().quiet = 1;
    ASSERT_EQ(open_file(file, &out), 1);
    EXPECT_EQ(out, "");
}

struct MergeCase {
    const char* what;
    int width;
    int bytes_per_line;
    Bytes data;
    Bytes merged;  // scan_line bytes 0.. after the first line
};

TEST_F(DosPcxInput, EveryDecodedByteIsMergedWhateverTheWidth)
{
    // The first two rows hold the same images as the masking cases of
    // RunLengthDecodingAcrossLinesAndCalls, which expect 3F and 7F there; here the bytes stay 00.
    // In the last row 63 + 63 + 2 repeats make up the 128 bytes.
    const MergeCase cases[] = {
        {"last byte not masked", 10, 2, {0x00, 0x00}, {0x00, 0x00, 0xFF}},
        {"one pixel wide", 1, 2, {0x00, 0x00}, {0x00, 0x00, 0xFF}},
        {"bytes beyond the width", 8, 3, {0xC3, 0x00}, {0x00, 0x00, 0x00, 0xFF}},
        {"1001 pixels in 128 bytes", 1001, 128, {0xFF, 0x00, 0xFF, 0x00, 0xC2, 0x00}, Bytes(128, 0x00)},
    };
    for (const MergeCase& c : cases) {
        new_dos_run();
        Bytes file = pcx_header(c.width - 1, 0, c.bytes_per_line);
        file.insert(file.end(), c.data.begin(), c.data.end());
        ASSERT_EQ(open_file(file), 1) << c.what;
        scan_line().fill(0xFF);
        EXPECT_EQ(images().read_pcx_line(images().pcx_sources[0]), 1) << c.what;
        EXPECT_EQ(scan_line_bytes_from(0, static_cast<int>(c.merged.size())), c.merged) << c.what;
        EXPECT_EQ(scan_line()[static_cast<std::size_t>(c.bytes_per_line)], 0xFF) << c.what << ": nothing past the line";
    }
}

TEST_F(DosPcxInput, LineLongerThanTheScanLineIsDecodedButCut)
{
    // 300 bytes a line: what would fall past byte 215 is dropped, and the decoding keeps
    // in step for the lines that follow.
    Bytes file = pcx_header(99, 2, 300);
    append_runs(file, 300, 0x00);
    append_runs(file, 299, 0x55);
    file.push_back(0x0F);  // the last byte of line 2, a single data byte
    append_runs(file, 300, 0x3C);
    ASSERT_EQ(open_file(file), 1);
    EXPECT_EQ(images().pcx_sources[0].offset, 0) << "a line wider than 200 bytes goes to the margin";

    const uint8_t expected[] = {0x00, 0x55, 0x3C};
    for (uint8_t byte : expected) {
        // The cut at byte 208 comes from fill_scan_line and applies in this variant too, although
        // the width of the image masks nothing.
        images().fill_scan_line();
        for (int i = 0; i < 208; ++i) ASSERT_EQ(scan_line()[i], byte) << "byte " << i;
        for (int i = 208; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line()[i], 0xFF) << "pixel " << 8 * i << " on is white";
    }
    images().fill_scan_line();
    EXPECT_EQ(images().open_pcx_count, 0);
    EXPECT_EQ(scan_line_bytes_from(0, scan_line_bytes), Bytes(scan_line_bytes, 0xFF));
}

TEST_F(DosPcxInput, NarrowImageWithLongLinesMergesTheWholeLineAtItsOffset)
{
    // 8 pixels wide but 100 bytes a line, placed as far right as it may go: all 100
    // bytes are merged, ending at byte 199.
    Bytes file = pcx_header(7, 0, 100);
    append_runs(file, 100, 0x00);
    // 200 - 100 bytes = 100, so this offset is kept unchanged. The limit is worked out from the
    // bytes per line, not from the width of 8 pixels, which would have allowed 199.
    images().pcx_offset = 100;
    ASSERT_EQ(open_file(file), 1);
    EXPECT_EQ(images().pcx_sources[0].offset, 100);
    scan_line().fill(0xFF);
    ASSERT_EQ(images().read_pcx_line(images().pcx_sources[0]), 1);
    for (int i = 0; i < scan_line_bytes; ++i) ASSERT_EQ(scan_line()[i], i >= 100 && i < 200 ? 0x00 : 0xFF) << i;
}

}  // namespace
