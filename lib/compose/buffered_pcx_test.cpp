// The PCX reader, which decodes from bytes read ahead, against the model that takes every
// byte with fgetc (tests/reference_pcx_reader.h): random run-length data (runs of 0,
// runs across line ends, files that end inside a run, after a run's count or exactly at a
// line's end), lines of every length around the scan line's, widths that end inside a
// byte, placements, both variants and both resolutions, several images at once and files
// larger than one read. Every scan line must come out the same, and every image must end
// on the same line.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coder_pair.h"
#include "compose/pcx_images.h"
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
