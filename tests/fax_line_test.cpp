// A fax call over a simulated line: telkview's TIFF Class F output sent by one T.30
// terminal of spandsp and received by another, in this process, the audio samples of
// each one's transmitter fed straight into the other's receiver. V.17 at 14,400 bit/s,
// without and with error correction (ECM). The call must end without an error on either
// side, every page arrive with no bad row, and every received page (decoded by libtiff)
// hold exactly the pixels of the page sent (decoded by libtiff too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <tiffio.h>

extern "C" {
#include <spandsp.h>
}

#include "fixtures.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

constexpr int sample_rate = 8000;        // the line's audio samples a second
constexpr int block = 160;               // 20 ms of audio passed each way at a time
constexpr int longest_call_s = 30 * 60;  // a call that has not ended by then has hung

struct Side {
    bool ended = false;
    int completion = -1;     // T30_ERR_OK when the call ended well
    int pages_bad_rows = 0;  // bad rows of all pages received
    int pages_seen = 0;      // pages whose end was reported
};

int on_page_end(t30_state_t* t30, void* user, int)
{
    auto* side = static_cast<Side*>(user);
    t30_stats_t stats;
    t30_get_transfer_statistics(t30, &stats);
    side->pages_bad_rows += stats.bad_rows;
    ++side->pages_seen;
    return T30_ERR_OK;
}

void on_call_end(t30_state_t*, void* user, int completion)
{
    auto* side = static_cast<Side*>(user);
    side->ended = true;
    side->completion = completion;
}

struct Call {
    Side sender;
    Side receiver;
    t30_stats_t sent{};
    t30_stats_t received{};
    double seconds = 0;  // time on the line, from the first sample to the end of the call
};

// Sends the TIFF file `from` and receives it into `to`, at 14,400 bit/s (V.17).
Call fax_call(const std::string& from, const std::string& to, bool ecm)
{
    Call call;
    fax_state_t* sender = fax_init(nullptr, 1);
    fax_state_t* receiver = fax_init(nullptr, 0);
    if (sender == nullptr || receiver == nullptr) throw std::runtime_error("spandsp: fax_init failed");
    t30_state_t* tx = fax_get_t30_state(sender);
    t30_state_t* rx = fax_get_t30_state(receiver);
    for (t30_state_t* t30 : {tx, rx}) {
        t30_set_supported_modems(t30, T30_SUPPORT_V17);
        t30_set_ecm_capability(t30, ecm ? 1 : 0);
        t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION |
                                                (ecm ? T30_SUPPORT_T6_COMPRESSION : 0));
    }
    t30_set_tx_ident(tx, "telk2 sender");
    t30_set_tx_ident(rx, "telk2 receiver");
    t30_set_tx_file(tx, from.c_str(), -1, -1);
    t30_set_rx_file(rx, to.c_str(), -1);
    t30_set_phase_d_handler(tx, on_page_end, &call.sender);
    t30_set_phase_d_handler(rx, on_page_end, &call.receiver);
    t30_set_phase_e_handler(tx, on_call_end, &call.sender);
    t30_set_phase_e_handler(rx, on_call_end, &call.receiver);
    fax_set_transmit_on_idle(sender, 1);
    fax_set_transmit_on_idle(receiver, 1);

    std::int16_t forth[block];
    std::int16_t back[block];
    long samples = 0;
    while (!(call.sender.ended && call.receiver.ended) && samples < static_cast<long>(longest_call_s) * sample_rate) {
        const int forth_len = fax_tx(sender, forth, block);
        const int back_len = fax_tx(receiver, back, block);
        for (int i = forth_len; i < block; ++i) forth[i] = 0;
        for (int i = back_len; i < block; ++i) back[i] = 0;
        fax_rx(receiver, forth, block);
        fax_rx(sender, back, block);
        samples += block;
    }
    call.seconds = static_cast<double>(samples) / sample_rate;
    t30_get_transfer_statistics(tx, &call.sent);
    t30_get_transfer_statistics(rx, &call.received);
    fax_free(sender);
    fax_free(receiver);
    return call;
}

// The pages of a TIFF file as libtiff decodes them: 1728-pixel rows packed 8 to a byte,
// the leftmost pixel in the top bit, 1 black, whatever the file's photometric.
std::vector<Bytes> tiff_pages(const std::string& path)
{
    std::vector<Bytes> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) throw std::runtime_error(path + ": libtiff cannot open it");
    do {
        std::uint32_t width = 0;
        std::uint32_t length = 0;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        if (width != 1728) throw std::runtime_error(path + ": a page not 1728 pixels wide");
        const tmsize_t row_bytes = TIFFScanlineSize(tiff);
        if (row_bytes != 216) throw std::runtime_error(path + ": rows of other than 1 bit a pixel");
        Bytes page(static_cast<std::size_t>(length) * 216);
        for (std::uint32_t y = 0; y < length; ++y) {
            std::uint8_t* row = page.data() + static_cast<std::size_t>(y) * 216;
            if (TIFFReadScanline(tiff, row, y, 0) < 0) throw std::runtime_error(path + ": a row libtiff cannot decode");
            if (photometric == PHOTOMETRIC_MINISBLACK)
                for (int i = 0; i < 216; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

std::string examples_directory()
{
    return TELK_EXAMPLES_DIR;
}

// Ten pages of plain text: 60 lines a page, form feeds between.
std::string ten_pages_of_text()
{
    const char* const words[] = {"fax", "line", "page", "scan", "modem", "paper", "letter", "print", "call", "signal",
                                 "the", "of", "and", "a", "to", "is", "for", "on", "with", "as"};
    std::string text;
    unsigned seed = 7;
    for (int page = 1; page <= 10; ++page) {
        if (page > 1) text += '\f';
        text += "Page " + std::to_string(page) + " of ten\n\n";
        for (int line = 0; line < 58; ++line) {
            std::string row;
            while (row.size() < 70) {
                seed = seed * 1103515245u + 12345u;
                row += words[(seed >> 16) % 20];
                row += ' ';
            }
            text += row + "\n";
        }
    }
    return text;
}

struct Document {
    std::string name;
    std::vector<std::string> telk2_args;  // run in the examples directory when `in_examples`
    bool in_examples = false;
};

class FaxLine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const TempDir& dir = *dir_;
        write_file(dir / "ten.txt", ten_pages_of_text());
        write_file(dir / "memo.txt", "A memo in fine resolution\n\nSent over V.17 at 14,400 bit/s.\n");
        write_file(dir / "chart.pcx", pcx_file(make_picture(1200, 900, [](int x, int y) {
                       return (x / 40 + y / 30) % 2 == 0 || (x - y) % 97 == 0 || x * x + y * y < 200 * 200;
                   })));
        const Document documents[] = {
            {"letter", {"/Q", "letter.txt", "--", dir / "letter.fax"}, true},
            {"ten-pages", {"/Q", "ten.txt", "ten-pages.fax"}, false},
            {"fine", {"/Q", "/HR", "memo.txt", "fine.fax"}, false},
            {"mr", {"/Q", "/2D", "memo.txt", "mr.fax"}, false},
            {"image", {"/Q", "/SP", "chart.pcx", "image.fax"}, false},
        };
        for (const Document& document : documents) {
            const RunResult made = telk2(document.in_examples ? examples_directory() : dir.path(), document.telk2_args);
            if (made.status != 0) throw std::runtime_error("telk2 failed for " + document.name + ": " + made.err);
            const RunResult tiff =
                run_program(telkview_path(), {"tiff", document.name + ".fax", document.name + ".tif"}, dir.path());
            if (tiff.status != 0) throw std::runtime_error("telkview tiff failed for " + document.name + ": " + tiff.err);
            names_->push_back(document.name);
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static void send_every_document(bool ecm)
    {
        for (const std::string& name : *names_) {
            SCOPED_TRACE(name);
            const std::string sent = *dir_ / (name + ".tif");
            const std::string received = *dir_ / (name + (ecm ? "-ecm" : "") + "-received.tif");
            const std::vector<Bytes> pages = tiff_pages(sent);
            for (const Bytes& page : pages)
                ASSERT_TRUE(std::any_of(page.begin(), page.end(), [](std::uint8_t b) { return b != 0; })) << "a blank page";

            const Call call = fax_call(sent, received, ecm);
            ASSERT_TRUE(call.sender.ended && call.receiver.ended) << "the call did not end in " << call.seconds << " s";
            EXPECT_EQ(call.sender.completion, T30_ERR_OK) << t30_completion_code_to_str(call.sender.completion);
            EXPECT_EQ(call.receiver.completion, T30_ERR_OK) << t30_completion_code_to_str(call.receiver.completion);
            EXPECT_EQ(call.sent.bit_rate, 14400);
            EXPECT_EQ(call.received.bit_rate, 14400);
            EXPECT_EQ(call.received.error_correcting_mode != 0, ecm);
            EXPECT_EQ(call.sent.pages_tx, static_cast<int>(pages.size()));
            EXPECT_EQ(call.received.pages_rx, static_cast<int>(pages.size()));
            EXPECT_EQ(call.receiver.pages_seen, static_cast<int>(pages.size()));
            EXPECT_EQ(call.receiver.pages_bad_rows, 0);

            const std::vector<Bytes> arrived = tiff_pages(received);
            ASSERT_EQ(arrived.size(), pages.size());
            for (std::size_t p = 0; p < pages.size(); ++p) {
                EXPECT_EQ(arrived[p].size(), pages[p].size()) << "page " << p + 1 << ": rows";
                EXPECT_TRUE(arrived[p] == pages[p]) << "page " << p + 1 << ": pixels";
            }
            std::printf("[ line     ] %s: %zu page%s, %d bit/s, ECM %s: %.1f s on the line\n", name.c_str(), pages.size(),
                        pages.size() == 1 ? "" : "s", call.sent.bit_rate, ecm ? "on" : "off", call.seconds);
        }
    }

    static TempDir* dir_;
    static std::vector<std::string>* names_;
};

TempDir* FaxLine::dir_ = nullptr;
std::vector<std::string>* FaxLine::names_ = new std::vector<std::string>;

TEST_F(FaxLine, PagesCrossAV17LineWithoutErrorCorrection)
{
    send_every_document(false);
}

TEST_F(FaxLine, PagesCrossAV17LineWithErrorCorrection)
{
    send_every_document(true);
}

}  // namespace
