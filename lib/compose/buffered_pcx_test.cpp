// The PCX reader, which decodes from bytes read ahead, against the model that takes every
// byte with fgetc (tests/reference_pcx_reader.h): random run-length data (runs of 0,
// runs across line ends, files that end inside a run, after a run's count or exactly at a
// line's end), lines of every length around the scan line's, widths that end inside a
// byte, placements, both variants and both resolutions, several images at once and files
// larger than one read. Every scan line must come out the same, and every image must end
// on the same line. Streams rich in runs of 0 (two file bytes that decode to nothing) and
// of 63 cross the end of what is read ahead at every offset.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coder_pair.h"
#include "fixtures.h"
#include "compose/image_slots.h"
#include "reference_pcx_reader.h"
#include "unit_run.h"

using namespace telk;

namespace {

// A PCX file of `bytes_per_line` and `width` with random run-length data for about
// `lines` lines, cut short anywhere now and then.
Bytes random_pcx(std::mt19937& random, int bytes_per_line, int width, int lines)
{
    Bytes file(128, 0);
    file[0] = 10;
    file[3] = 1;
    file[65] = 1;
    file[8] = static_cast<uint8_t>((width - 1) & 0xFF);
    file[9] = static_cast<uint8_t>((width - 1) >> 8);
    file[66] = static_cast<uint8_t>(bytes_per_line & 0xFF);
    file[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    const long decoded = static_cast<long>(bytes_per_line) * lines;
    for (long done = 0; done < decoded;) {
        const int kind = static_cast<int>(random() % 100);
        if (kind < 45) {
            file.push_back(static_cast<uint8_t>(random() % 0xC0));  // a byte that stands for itself
            ++done;
        } else if (kind < 50) {
            file.push_back(0xC0);  // a run of 0
            file.push_back(static_cast<uint8_t>(random()));
        } else {
            const int count = 1 + static_cast<int>(random() % 63);
            file.push_back(static_cast<uint8_t>(0xC0 | count));
            file.push_back(random() % 3 == 0 ? 0xFF : static_cast<uint8_t>(random()));
            done += count;
        }
    }
    const int end = static_cast<int>(random() % 4);
    if (end == 1) file.resize(128 + random() % (file.size() - 127));  // anywhere
    if (end == 2) file.push_back(0xC5);                               // a run's count, no data byte
    return file;
}

// Opens the file in the next free slot of `run` and a model of it reading the same file.
std::unique_ptr<ReferencePcxReader> open_both(UnitRun& run, const std::string& name, int16_t offset)
{
    run.images.pcx_offset = offset;
    const int16_t slot = run.images.open_pcx(name.c_str());
    EXPECT_NE(slot, 0) << name;
    if (slot == 0) return nullptr;
    const PcxSource& source = run.images.pcx_sources[slot - 1];
    return std::make_unique<ReferencePcxReader>(run.dir / name, source.offset, source.bytes_per_line, source.width,
                                                run.settings.high_resolution != 0, run.context.variant);
}

TEST(BufferedPcxReader, ScanLinesAreThoseOfTheByteByByteReader)
{
    std::mt19937 random(10);
    const int line_lengths[] = {1, 2, 27, 100, 199, 201, 208, 216, 217, 300};
    int images = 0;
    int cut_short = 0;
    for (Variant variant : {Variant::telk2, Variant::dos})
        for (int16_t high_resolution : {0, 1})
            for (int round = 0; round < 12; ++round) {
                UnitRun run(variant);
                run.settings.high_resolution = high_resolution;
                run.settings.quiet = 1;
                std::vector<std::unique_ptr<ReferencePcxReader>> models;
                const int count = 1 + static_cast<int>(random() % 3);
                for (int k = 0; k < count; ++k) {
                    const int bytes_per_line = line_lengths[random() % 10];
                    const int width = 1 + static_cast<int>(random() % std::min(1728, 8 * bytes_per_line + 9));
                    const int lines = 1 + static_cast<int>(random() % 120);
                    const std::string name = "image" + std::to_string(k) + ".pcx";
                    run.write(name, random_pcx(random, bytes_per_line, width, lines));
                    const auto offset = static_cast<int16_t>(random() % 3 == 0 ? random() % 250 : random() % 16);
                    models.push_back(open_both(run, name, offset));
                    ASSERT_NE(models.back(), nullptr);
                    ++images;
                }
                for (int line = 0; run.images.open_pcx_count > 0; ++line) {
                    run.images.fill_scan_line();
                    ScanLine expected;
                    expected.fill(0xFF);
                    int open = 0;
                    for (std::size_t k = 0; k < models.size(); ++k) {
                        if (!models[k]->is_open()) continue;
                        const bool more = models[k]->read_line(expected);
                        EXPECT_EQ(run.images.pcx_sources[k].file != nullptr, more) << "image " << k << ", line " << line;
                        if (more) ++open;
                        else ++cut_short;
                    }
                    std::fill(expected.begin() + 208, expected.end(), 0xFF);
                    ASSERT_EQ(run.images.scan_line, expected) << "round " << round << ", line " << line;
                    ASSERT_EQ(run.images.open_pcx_count, open);
                }
            }
    EXPECT_GT(images, 80);
    EXPECT_GT(cut_short, 0);
}

// An image of whole lines much larger than one read: lines end on every byte of the read
// ahead, the rest of a line is sometimes there and sometimes not.
TEST(BufferedPcxReader, LinesAcrossTheEndOfWhatIsReadAhead)
{
    std::mt19937 random(4096);
    for (int bytes_per_line : {216, 37, 1}) {
        UnitRun run;
        run.settings.high_resolution = 1;
        run.settings.quiet = 1;
        Bytes file = random_pcx(random, bytes_per_line, std::min(1728, 8 * bytes_per_line), 1);
        file.resize(128);
        file[66] = static_cast<uint8_t>(bytes_per_line);
        // Literal bytes and two-byte runs of 1, so that lines take every number of file bytes.
        while (file.size() < 128 + 5 * pcx_read_size) {
            if (random() % 2) {
                file.push_back(static_cast<uint8_t>(random() % 0xC0));
            } else {
                file.push_back(0xC1);
                file.push_back(static_cast<uint8_t>(random()));
            }
        }
        run.write("big.pcx", file);
        const auto model = open_both(run, "big.pcx", 0);
        ASSERT_NE(model, nullptr);
        int lines = 0;
        while (run.images.open_pcx_count > 0) {
            run.images.fill_scan_line();
            ScanLine expected;
            expected.fill(0xFF);
            model->read_line(expected);
            std::fill(expected.begin() + 208, expected.end(), 0xFF);
            ASSERT_EQ(run.images.scan_line, expected) << "line " << lines;
            ++lines;
        }
        EXPECT_FALSE(model->is_open());
        EXPECT_GT(lines * bytes_per_line, 5 * pcx_read_size / 2);
    }
}

// Decodes the open image in slot 1 of `run` to its end beside `model`: every scan line
// must be the model's. Returns the number of lines read.
int expect_model_lines(UnitRun& run, ReferencePcxReader& model, const std::string& what)
{
    int lines = 0;
    while (run.images.open_pcx_count > 0) {
        run.images.fill_scan_line();
        ScanLine expected;
        expected.fill(0xFF);
        const bool more = model.read_line(expected);
        std::fill(expected.begin() + 208, expected.end(), 0xFF);
        EXPECT_EQ(run.images.scan_line, expected) << what << ", line " << lines;
        EXPECT_EQ(run.images.open_pcx_count > 0, more) << what << ", line " << lines;
        if (run.images.scan_line != expected || (run.images.open_pcx_count > 0) != more) break;
        ++lines;
    }
    EXPECT_FALSE(model.is_open()) << what << ": the model ends with the image";
    return lines;
}

// Runs of count 0 take two bytes of the file and decode to nothing, so no number of bytes
// read ahead is sure to hold the rest of a line. Each of these files once sent the
// reader past the end of its read-ahead and off the heap.
struct OverrunCase {
    const char* what;
    int bytes_per_line;
    Bytes data;                 // after the header
    std::vector<Bytes> lines;  // in fine resolution: the lines merged (bytes from 0), then the end
};

Bytes pairs_of_count_zero(std::size_t file_bytes)
{
    Bytes pairs(file_bytes / 2 * 2, 0x00);
    for (std::size_t i = 0; i < pairs.size(); i += 2) pairs[i] = 0xC0;
    return pairs;
}

TEST(BufferedPcxReader, RunsOfCountZeroNeverTakeTheReaderPastItsReadAhead)
{
    Bytes edge_line = Bytes(128, 0x55);
    const Bytes edge_pairs = pairs_of_count_zero(pcx_read_size - 128);  // up to file byte 65,664
    edge_line.insert(edge_line.end(), edge_pairs.begin(), edge_pairs.end());
    edge_line.insert(edge_line.end(), {0xFF, 0x0F, 0xFF, 0x0F, 0xC2, 0x0F});
    const OverrunCase cases[] = {
        {"one byte a line, then a run of 0 at the end", 1, {0x00, 0xC0, 0x00}, {{0x00}}},
        {"128 bytes a line, runs of 0 up to the end of the first read", 128, edge_line,
         {Bytes(128, 0x55), Bytes(128, 0x0F)}},
        {"40,000 runs of 0 and nothing else", 16, pairs_of_count_zero(80000), {}},
    };
    for (const OverrunCase& c : cases)
        for (Variant variant : {Variant::telk2, Variant::dos})
            for (int16_t high_resolution : {1, 0}) {
                UnitRun run(variant);
                run.settings.high_resolution = high_resolution;
                run.settings.quiet = 1;
                Bytes file = pcx_header(8 * c.bytes_per_line - 1, 0, c.bytes_per_line);
                file.insert(file.end(), c.data.begin(), c.data.end());
                run.write("image.pcx", file);
                ASSERT_EQ(run.images.open_pcx("image.pcx"), 1) << c.what;
                // In normal resolution only every second line is merged.
                std::vector<Bytes> merged;
                for (std::size_t i = high_resolution ? 0 : 1; i < c.lines.size(); i += high_resolution ? 1 : 2)
                    merged.push_back(c.lines[i]);
                for (std::size_t call = 0; call <= merged.size(); ++call) {
                    run.images.scan_line.fill(0xFF);
                    const bool last = call == merged.size();
                    ASSERT_EQ(run.images.read_pcx_line(run.images.pcx_sources[0]), last ? 0 : 1)
                        << c.what << ", call " << call << (high_resolution ? ", fine" : ", normal");
                    const Bytes expected = last ? Bytes(scan_line_bytes, 0xFF) : merged[call];
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.images.scan_line.begin()))
                        << c.what << ", call " << call;
                }
                EXPECT_EQ(run.images.open_pcx_count, 0) << c.what;
                EXPECT_EQ(run.first_error, 0) << c.what;
            }
}

// Random run-length data in which runs of 0 and of 63 are frequent: single bytes (some of
// them as runs of 1), runs of 0, runs of 63 and runs of every other count. Stops once
// `decoded` bytes are given, always after a whole count and data pair.
Bytes rich_runs(std::mt19937& random, long decoded)
{
    Bytes data;
    for (long done = 0; done < decoded;) {
        const int kind = static_cast<int>(random() % 100);
        const auto byte = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
        if (kind < 30) {
            data.insert(data.end(), {0xC0, byte});
        } else if (kind < 50) {
            data.insert(data.end(), {0xFF, byte});
            done += 63;
        } else if (kind < 60) {
            const int count = 1 + static_cast<int>(random() % 62);
            data.insert(data.end(), {static_cast<uint8_t>(0xC0 | count), byte});
            done += count;
        } else if (kind < 65 || byte >= 0xC0) {
            data.insert(data.end(), {0xC1, byte});
            ++done;
        } else {
            data.push_back(byte);
            ++done;
        }
    }
    return data;
}

// A file of `bytes_per_line` whose run-length data is `before`, one byte 0x5A (coded in
// one or two bytes) and runs of 0 as many as make `tail` begin `edge` bytes before the
// end of the first read (taken from `pairs`, runs of 0 enough for a read), then `tail`.
// Whatever `edge` is, the lines decode the same.
Bytes file_with_edge_in_tail(int bytes_per_line, const Bytes& before, const Bytes& tail, int edge, const Bytes& pairs)
{
    Bytes file = pcx_header(std::min(1728, 8 * bytes_per_line) - 1, 0, bytes_per_line);
    file.insert(file.end(), before.begin(), before.end());
    const long filler = pcx_header_size + pcx_read_size - edge - static_cast<long>(file.size());
    if (filler % 2 == 0) file.insert(file.end(), {0xC1, 0x5A});
    else file.push_back(0x5A);
    file.insert(file.end(), pairs.begin(), pairs.begin() + (filler - 1) / 2 * 2);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Lines of 1 to 216 bytes over data rich in runs of 0 and 63, in files that cross the end
// of the first read at every offset of six lines' worth of file bytes: every scan line is
// the byte-by-byte reader's, in both variants and resolutions and at any placement.
TEST(BufferedPcxReader, RichRunsMatchTheModelWhereverTheReadAheadEnds)
{
    std::mt19937 random(65536);
    const Bytes pairs = pairs_of_count_zero(pcx_read_size);
    const int line_lengths[] = {1, 2, 3, 62, 63, 64, 127, 200, 215, 216};
    int files = 0;
    for (int bytes_per_line : line_lengths) {
        const Bytes before = rich_runs(random, static_cast<long>(random() % 400));
        // Six lines and more: the edge falls inside and between the count and data bytes of
        // every kind of run, at the start, inside and at the end of lines.
        const Bytes tail = rich_runs(random, 6L * bytes_per_line + 20);
        const int span = static_cast<int>(tail.size());
        ASSERT_LT(before.size() + 4 + tail.size(), static_cast<std::size_t>(pcx_read_size));
        for (int edge = 0; edge <= span; ++edge) {
            const Variant variant = edge % 2 == 0 ? Variant::telk2 : Variant::dos;
            const int16_t high_resolution = edge / 2 % 2 == 0 ? 1 : 0;
            UnitRun run(variant);
            run.settings.high_resolution = high_resolution;
            run.settings.quiet = 1;
            run.write("edge.pcx", file_with_edge_in_tail(bytes_per_line, before, tail, edge, pairs));
            const auto model = open_both(run, "edge.pcx", static_cast<int16_t>(random() % 24));
            ASSERT_NE(model, nullptr);
            const std::string what = std::to_string(bytes_per_line) + " bytes a line, edge " + std::to_string(edge);
            expect_model_lines(run, *model, what);
            if (testing::Test::HasFailure()) return;
            ++files;
        }
    }
    EXPECT_GT(files, 300);
}

// Random files of rich runs, small and larger than several reads, of random line lengths,
// each cut anywhere or after a count byte now and then.
TEST(BufferedPcxReader, RichRunsOfEveryLineLengthMatchTheModel)
{
    std::mt19937 random(63);
    for (int round = 0; round < 120; ++round) {
        const int bytes_per_line = 1 + static_cast<int>(random() % 216);
        const long decoded = round % 8 == 0 ? 4L * pcx_read_size : static_cast<long>(random() % 20000);
        Bytes file = pcx_header(std::min(1728, 8 * bytes_per_line) - 1, 0, bytes_per_line);
        const Bytes data = rich_runs(random, decoded);
        file.insert(file.end(), data.begin(), data.end());
        if (round % 3 == 1) file.resize(pcx_header_size + random() % (data.size() + 1));
        if (round % 3 == 2) file.push_back(0xC0 | static_cast<uint8_t>(random() % 64));
        UnitRun run(round % 2 == 0 ? Variant::telk2 : Variant::dos);
        run.settings.high_resolution = static_cast<int16_t>(round / 2 % 2);
        run.settings.quiet = 1;
        run.write("rich.pcx", file);
        const auto model = open_both(run, "rich.pcx", static_cast<int16_t>(random() % 30));
        ASSERT_NE(model, nullptr);
        expect_model_lines(run, *model, "round " + std::to_string(round));
        if (testing::Test::HasFailure()) return;
    }
}

// A converted image whose lines repeat (paper between lines of print, most often) codes
// what coding every line codes, though a repeated line is copied: in both resolutions and
// codings, starting on a byte boundary and inside a byte (after an end of page), over
// several blocks of the fax file.
TEST(BufferedPcxReader, ConvertedRepeatedLinesAreCodedAsEveryLine)
{
    std::mt19937 random(1078);
    for (int16_t mr : {0, 1})
        for (int16_t high_resolution : {0, 1})
            for (bool inside_a_byte : {false, true}) {
                CoderPair both(mr);
                both.run.settings.high_resolution = high_resolution;
                both.run.settings.quiet = 1;
                if (inside_a_byte) {
                    both.run.coder.end_page(0, 0, 1);
                    both.model.end_page(0, 0, 1);
                }
                // Lines of print or of paper, each given 1 to 6 times.
                Bytes file = random_pcx(random, 216, 1728, 0);
                file.resize(128);
                int lines = 0;
                while (lines < 3000) {
                    Bytes line;
                    const bool paper = random() % 3 == 0;
                    for (int x = 0; x < 216; ++x) {
                        const auto byte = static_cast<uint8_t>(paper || random() % 4 != 0 ? 0xFF : random());
                        if (byte >= 0xC0) line.push_back(0xC1);
                        line.push_back(byte);
                    }
                    const int times = 1 + static_cast<int>(random() % 6);
                    for (int k = 0; k < times; ++k) file.insert(file.end(), line.begin(), line.end());
                    lines += times;
                }
                both.run.write("lines.pcx", file);

                both.run.images.convert_pcx("lines.pcx");
                ReferencePcxReader model(both.run.dir / "lines.pcx", 0, 216, 1728, high_resolution != 0,
                                         both.run.context.variant);
                bool more = true;
                while (more) {
                    ScanLine line;
                    line.fill(0xFF);
                    more = model.read_line(line);
                    std::fill(line.begin() + 208, line.end(), 0xFF);
                    both.model.encode_scan_line(line);
                }
                ASSERT_TRUE(both.same()) << "mr " << mr << " high resolution " << high_resolution
                                         << " inside a byte " << inside_a_byte;
                both.expect_same_file();
            }
}

}  // namespace
