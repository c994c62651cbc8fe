#include "image/raster_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace telk {
namespace {

// Rows of grey from a function, as a reader would hand them over; optionally failing at
// a row.
class FakeRows final : public GreyRows {
public:
    FakeRows(uint32_t w, uint32_t h, std::function<int(uint32_t, uint32_t)> grey, double x_dpi = 0, double y_dpi = 0)
        : grey_(std::move(grey))
    {
        width = w;
        height = h;
        x_resolution = x_dpi;
        y_resolution = y_dpi;
    }
    bool read_row(uint8_t* row) override
    {
        if (row_ == fail_at) {
            failure = "broken";
            return false;
        }
        for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(grey_(x, row_));
        ++row_;
        return true;
    }
    uint32_t fail_at = UINT32_MAX;

private:
    std::function<int(uint32_t, uint32_t)> grey_;
    uint32_t row_ = 0;
};

// The image's lines as strings of '#' (black) and '.' (white).
std::vector<std::string> lines_of(RasterImage& image)
{
    std::vector<std::string> lines;
    uint8_t bits[216];
    while (image.next_line(bits)) {
        std::string line;
        for (int x = 0; x < image.width(); ++x) line += (bits[x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
        // Bits past the width are white.
        for (int x = image.width(); x < (image.width() + 7) / 8 * 8; ++x)
            EXPECT_TRUE((bits[x / 8] >> (7 - x % 8)) & 1) << "bit " << x;
        lines.push_back(line);
    }
    return lines;
}

TEST(RasterImage, BlackAndWhiteComeThroughExactly)
{
    auto pattern = [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % 5 < 2 ? 0 : 255; };
    RasterImage image(std::make_unique<FakeRows>(37, 9, pattern));
    ASSERT_EQ(image.width(), 37);
    ASSERT_EQ(image.height(), 9);
    const std::vector<std::string> lines = lines_of(image);
    ASSERT_EQ(lines.size(), 9u);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 37; ++x) EXPECT_EQ(lines[y][x] == '#', pattern(x, y) == 0) << x << "," << y;
    EXPECT_FALSE(image.failed());
}

TEST(RasterImage, MidGreyDithersToHalfBlackInBothDirections)
{
    RasterImage image(std::make_unique<FakeRows>(200, 100, [](uint32_t, uint32_t) { return 128; }));
    const std::vector<std::string> lines = lines_of(image);
    int black = 0, left = 0, right = 0;
    for (const std::string& line : lines)
        for (std::size_t x = 0; x < line.size(); ++x) {
            black += line[x] == '#';
            (x < 100 ? left : right) += line[x] == '#';
        }
    EXPECT_NEAR(black / 20000.0, 127.0 / 255.0, 0.01);
    // Serpentine: neither side gathers the error.
    EXPECT_NEAR(left / 10000.0, right / 10000.0, 0.02);
}

TEST(RasterImage, StatedResolutionScalesByAveraging)
{
    // 300 pixels per inch across and down: 3 source pixels become about 2 fax pixels
    // across, and 300 rows 196 lines.
    RasterImage image(std::make_unique<FakeRows>(300, 300, [](uint32_t x, uint32_t) { return x < 150 ? 0 : 255; },
                                                 300, 300));
    EXPECT_EQ(image.width(), 204);
    EXPECT_EQ(image.height(), 196);
    const std::vector<std::string> lines = lines_of(image);
    ASSERT_EQ(lines.size(), 196u);
    // Black up to fax pixel 102 (source 150), white after.
    for (const std::string& line : lines) EXPECT_EQ(line, std::string(102, '#') + std::string(102, '.'));

    // Out of the believable range, or only one axis: pixel for pixel.
    for (const auto& [x_dpi, y_dpi] : std::vector<std::pair<double, double>>{{0, 0}, {300, 0}, {10, 10}, {20000, 300}}) {
        RasterImage plain(std::make_unique<FakeRows>(30, 20, [](uint32_t, uint32_t) { return 255; }, x_dpi, y_dpi));
        EXPECT_EQ(plain.width(), 30);
        EXPECT_EQ(plain.height(), 20);
    }

    // Upscaled: 102 pixels per inch across, 98 down, doubles each pixel both ways.
    RasterImage doubled(std::make_unique<FakeRows>(3, 2, [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 255 : 0; },
                                                   102, 98));
    EXPECT_EQ(lines_of(doubled), (std::vector<std::string>{"##..##", "##..##", "..##..", "..##.."}));
}

// Sizes on the fax grid (204 pixels an inch across, 98 or 196 lines down) that are not
// whole are rounded to the nearest, halves up, and never below 1.
TEST(RasterImage, SizesOnTheFaxGridAreRoundedToTheNearest)
{
    struct Case {
        uint32_t width, height;
        double x_dpi, y_dpi, lines_per_inch;
        int grid_width;
        long grid_height;
    };
    const Case cases[] = {
        {10, 10, 300, 300, 196, 7, 7},    // 6.8 and 6.53
        {10, 10, 600, 600, 196, 3, 3},    // 3.4 and 3.27
        {10, 10, 300, 300, 98, 7, 3},     // 6.8 and 3.27
        {3, 3, 408, 392, 196, 2, 2},      // 1.5 and 1.5
        {5, 7, 408, 392, 98, 3, 2},       // 2.5 and 1.75
        {100, 50, 150, 75, 196, 136, 131},  // 136 and 130.67
        {1, 1, 9600, 9600, 196, 1, 1},    // 0.02 and 0.02
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.x_dpi) + " x " +
                     std::to_string(c.y_dpi) + " onto " + std::to_string(c.lines_per_inch) + " lines an inch");
        RasterPlacement placement;
        placement.lines_per_inch = c.lines_per_inch;
        RasterImage image(std::make_unique<FakeRows>(c.width, c.height, [](uint32_t, uint32_t) { return 0; }, c.x_dpi, c.y_dpi),
                          placement);
        EXPECT_EQ(image.width(), c.grid_width);
        EXPECT_EQ(image.height(), c.grid_height);
        // Every line comes, black throughout.
        EXPECT_EQ(lines_of(image), std::vector<std::string>(static_cast<std::size_t>(c.grid_height), std::string(static_cast<std::size_t>(c.grid_width), '#')));
    }
}

// Each fax pixel takes the average of the source pixels it covers, rounded to the nearest:
// 2 x 2 pixels of a and a + 1 give a + 1, which binarises as a flat a + 1 does, and in these
// cases unlike a flat a (127 and 128 start the halftone on opposite colours; 176 is a
// light fill, white, and 175 is halftoned; 64 is a dark fill, black, and 65 halftoned).
TEST(RasterImage, AveragesAtAHalfAreRoundedUp)
{
    auto flat = [](int grey) {
        RasterImage image(std::make_unique<FakeRows>(12, 6, [grey](uint32_t, uint32_t) { return grey; }));
        return lines_of(image);
    };
    struct Case {
        int low;          // the source alternates low and low + 1
        bool by_columns;  // else by rows
    };
    for (const Case& c : {Case{127, true}, Case{127, false}, Case{175, true}, Case{64, false}}) {
        SCOPED_TRACE(std::to_string(c.low) + ".5 " + (c.by_columns ? "across" : "down"));
        // 408 x 392 pixels an inch: 2 x 2 source pixels to each fax pixel.
        RasterImage image(std::make_unique<FakeRows>(24, 12, [c](uint32_t x, uint32_t y) { return c.low + static_cast<int>((c.by_columns ? x : y) % 2); },
                                                     408, 392));
        ASSERT_EQ(image.width(), 12);
        ASSERT_EQ(image.height(), 6);
        ASSERT_NE(flat(c.low), flat(c.low + 1)) << "the case cannot tell the rounding";
        EXPECT_EQ(lines_of(image), flat(c.low + 1));
    }
}

TEST(RasterImage, AFailedRowEndsTheImageAsFailed)
{
    auto rows = std::make_unique<FakeRows>(10, 10, [](uint32_t, uint32_t) { return 0; });
    rows->fail_at = 4;
    RasterImage image(std::move(rows));
    EXPECT_EQ(lines_of(image).size(), 4u);
    EXPECT_TRUE(image.failed());
    EXPECT_EQ(image.rows().failure, "broken");
}

}  // namespace
}  // namespace telk
