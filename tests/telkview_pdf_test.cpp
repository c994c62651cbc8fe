// telkview pdf end to end: fax files made by telk2 (a page of text, an image page, MR,
// fine resolution, many pages, a page of 20,000 scan lines) turned into PDF, and the PDF
// read by independent tools: qpdf --check finds nothing, pdfinfo gives the page count,
// the page sizes and the document information, Ghostscript renders every page at the
// fax's resolution to exactly the pixels of telkview pbm, and poppler's pdftoppm renders
// every page without error at the page's size; qpdf reads back each image's decode
// parameters. Then faults: a damaged file, an output that cannot be written, a file that
// is no fax file. Last, the peak memory of many pages and of a long page.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <filesystem>
#include <sys/wait.h>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

std::size_t black_pixels(const Bytes& rows)
{
    std::size_t count = 0;
    for (std::uint8_t byte : rows) count += static_cast<std::size_t>(std::popcount(byte));
    return count;
}

// The first row where two pages of 1728 pixels differ, or -1.
long first_difference(const Bytes& a, const Bytes& b)
{
    const std::size_t rows = std::min(a.size(), b.size()) / 216;
    for (std::size_t y = 0; y < rows; ++y)
        if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(y * 216), a.begin() + static_cast<std::ptrdiff_t>((y + 1) * 216),
                        b.begin() + static_cast<std::ptrdiff_t>(y * 216)))
            return static_cast<long>(y);
    return a.size() == b.size() ? -1 : static_cast<long>(rows);
}

RunResult telkview(const std::string& dir, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, const char*>>& env = {})
{
    return run_program(telkview_path(), args, dir, env);
}

// A JSON value, as much of JSON as qpdf --json writes: objects keep their members in order.
struct Json {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool truth = false;
    double number = 0;
    std::string text;
    std::vector<std::string> keys;  // an object's, one for each item
    std::vector<Json> items;        // an array's elements or an object's values

    const Json& operator[](const std::string& key) const
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return items[i];
        throw std::runtime_error("JSON: no member " + key);
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json read()
    {
        Json value = next_value();
        if (next_char() != '\0') throw std::runtime_error("JSON: text after the value");
        return value;
    }

private:
    char next_char()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    void take(char c)
    {
        if (next_char() != c) throw std::runtime_error(std::string("JSON: no '") + c + "' at " + std::to_string(at_));
        ++at_;
    }
    bool take_if(char c)
    {
        if (next_char() != c) return false;
        ++at_;
        return true;
    }
    std::string next_string()
    {
        take('"');
        std::string text;
        while (text_.at(at_) != '"') {
            char c = text_.at(at_++);
            // An escaped character is taken as itself: right for \" and \\, and the names and
            // numbers read here hold no other escape.
            if (c == '\\') c = text_.at(at_++);
            text += c;
        }
        ++at_;
        return text;
    }
    Json next_value()
    {
        Json value;
        const char c = next_char();
        if (c == '{' || c == '[') {
            ++at_;
            value.kind = c == '{' ? Json::Kind::object : Json::Kind::array;
            const char end = c == '{' ? '}' : ']';
            if (take_if(end)) return value;
            do {
                if (value.kind == Json::Kind::object) {
                    value.keys.push_back(next_string());
                    take(':');
                }
                value.items.push_back(next_value());
            } while (take_if(','));
            take(end);
        } else if (c == '"') {
            value.kind = Json::Kind::string;
            value.text = next_string();
        } else if (text_.compare(at_, 4, "true") == 0 || text_.compare(at_, 5, "false") == 0) {
            value.kind = Json::Kind::boolean;
            value.truth = c == 't';
            at_ += value.truth ? 4 : 5;
        } else if (text_.compare(at_, 4, "null") == 0) {
            at_ += 4;
        } else {
            std::size_t used = 0;
            value.kind = Json::Kind::number;
            value.number = std::stod(text_.substr(at_, 32), &used);
            at_ += used;
        }
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// The image XObject of each page of a PDF, in page order, as qpdf reads the file: each
// image's stream dictionary.
std::vector<Json> page_images(const std::string& pdf)
{
    std::string output;
    if (shell("qpdf --json=2 --json-key=qpdf " + pdf, output) != 0) throw std::runtime_error("qpdf --json: " + output);
    const Json root = JsonReader(output).read();
    const Json& objects = root["qpdf"].items.at(1);
    auto object = [&](const Json& reference) -> const Json& { return objects["obj:" + reference.text]; };
    std::vector<Json> images;
    std::function<void(const Json&)> walk = [&](const Json& node) {
        if (node["/Type"].text == "/Pages") {
            for (const Json& kid : node["/Kids"].items) walk(object(kid)["value"]);
            return;
        }
        const Json& xobjects = node["/Resources"]["/XObject"];
        if (xobjects.items.size() != 1) throw std::runtime_error("a page of other than one image");
        images.push_back(object(xobjects.items[0])["stream"]["dict"]);
    };
    walk(object(object(objects["trailer"]["value"]["/Root"])["value"]["/Pages"])["value"]);
    return images;
}

// ---------------------------------------------------------------------------------------
// The documents: made once, each page shown by telkview pbm.

struct Document {
    std::string name;
    bool fine = false;
    std::vector<Pbm> pages;  // telkview pbm's pages
};

class TelkviewPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const TempDir& dir = *dir_;
        std::string text;
        for (int i = 0; i < 80; ++i) text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog #$%&*@\n";
        write_file(dir / "letter.txt", text);
        write_file(dir / "break.txt", "first page\n\fsecond page after a break inside the file\n");
        std::string many;
        for (int i = 1; i <= 40; ++i) many += (i > 1 ? "\f" : "") + std::string("Page ") + std::to_string(i) + "\n";
        write_file(dir / "many.txt", many);
        write_file(dir / "chart.pcx", pcx_file(make_picture(1200, 900, [](int x, int y) {
                       return (x / 40 + y / 30) % 2 == 0 || (x - y) % 97 == 0 || x * x + y * y < 200 * 200;
                   })));
        write_file(dir / "tall.pcx", pcx_file(make_picture(64, 20000, [](int x, int y) { return x == y % 64 || y % 1000 == 0; })));
        const struct {
            const char* name;
            std::vector<std::string> args;
        } made[] = {
            // Pages broken inside a text file end with 7 EOLs, so the next page's first
            // line begins inside a byte.
            {"text", {"letter.txt", "break.txt", "text.fax"}},
            {"image", {"/SP", "chart.pcx", "image.fax"}},
            {"mr", {"/2D", "letter.txt", "break.txt", "mr.fax"}},
            {"mr-fine", {"/HR", "/2D", "letter.txt", "break.txt", "mr-fine.fax"}},
            {"many", {"/SP", "many.txt", "many.fax"}},
            {"tall-fine", {"/HR", "/SP", "tall.pcx", "tall-fine.fax"}},
        };
        for (const auto& m : made) {
            std::vector<std::string> args = {"/Q"};
            args.insert(args.end(), m.args.begin(), m.args.end());
            const RunResult run = telk2(dir.path(), args);
            if (run.status != 0) throw std::runtime_error(std::string("telk2 failed for ") + m.name + ": " + run.err);
            Document doc;
            doc.name = m.name;
            doc.fine = (read_file(dir / (doc.name + ".fax"))[14] & 1) != 0;
            const RunResult pbm = telkview(dir.path(), {"pbm", doc.name + ".fax", doc.name});
            if (pbm.status != 0) throw std::runtime_error("telkview pbm failed for " + doc.name + ": " + pbm.err);
            for (int page = 1; file_exists_at(dir / (doc.name + "-" + std::to_string(page) + ".pbm")); ++page)
                doc.pages.push_back(read_pbm(read_file(dir / (doc.name + "-" + std::to_string(page) + ".pbm"))));
            documents_->push_back(doc);
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        documents_->clear();
    }

    static const std::vector<Document>& documents() { return *documents_; }
    static std::string fax(const Document& doc) { return *dir_ / (doc.name + ".fax"); }
    static double page_height_points(const Document& doc, std::size_t page)
    {
        return doc.pages[page].height * 72.0 / (doc.fine ? 196.0 : 98.0);
    }

    static TempDir* dir_;
    static std::vector<Document>* documents_;
};

TempDir* TelkviewPdf::dir_ = nullptr;
std::vector<Document>* TelkviewPdf::documents_ = new std::vector<Document>;

// Each test of the suite runs in a process of its own, which makes the documents again:
// a few tests that each go through every document.

TEST_F(TelkviewPdf, QpdfAndPdfinfoFindAValidPdfOfEveryPageAtItsPaperSize)
{
    // The documents are what the tests need.
    ASSERT_EQ(documents().size(), 6u);
    EXPECT_GE(documents()[0].pages.size(), 3u);
    EXPECT_EQ(documents()[4].pages.size(), 40u);
    EXPECT_GT(documents()[5].pages[0].height, 20000);
    for (const Document& doc : documents())
        for (const Pbm& page : doc.pages) EXPECT_GT(black_pixels(page.rows), 0u) << doc.name;

    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const RunResult run = telkview(out.path(), {"pdf", fax(doc), "fax.pdf"}, {{"SOURCE_DATE_EPOCH", "1000000000"}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        const std::string pdf = out / "fax.pdf";

        std::string output;
        EXPECT_EQ(shell("qpdf --check " + pdf, output), 0) << output;
        EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;

        const std::size_t pages = doc.pages.size();
        ASSERT_EQ(shell("pdfinfo -isodates -f 1 -l " + std::to_string(pages) + " " + pdf, output), 0) << output;
        EXPECT_NE(output.find("\nPages:           " + std::to_string(pages) + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Title:           " + doc.name + ".fax\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Producer:        telkview " TELK_VERSION "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("CreationDate:    2001-09-09T01:46:40Z\n"), std::string::npos) << output;
        const std::regex size_line(R"(Page +(\d+) size: +([0-9.]+) x ([0-9.]+) pts)");
        std::size_t seen = 0;
        for (auto it = std::sregex_iterator(output.begin(), output.end(), size_line); it != std::sregex_iterator(); ++it) {
            const std::size_t page = std::stoul((*it)[1]) - 1;
            ASSERT_LT(page, pages);
            EXPECT_NEAR(std::stod((*it)[2]), 1728 * 72.0 / 204, 0.001) << "page " << page + 1;
            EXPECT_NEAR(std::stod((*it)[3]), page_height_points(doc, page), 0.01) << "page " << page + 1;
            ++seen;
        }
        EXPECT_EQ(seen, pages);
    }
}

TEST_F(TelkviewPdf, GhostscriptRendersEveryPageToThePixelsOfTelkviewPbm)
{
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const RunResult run = telkview(out.path(), {"pdf", fax(doc), "fax.pdf"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string output;
        const std::string resolution = doc.fine ? "204x196" : "204x98";
        ASSERT_EQ(shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r" + resolution + " -sOutputFile=" +
                            (out / "gs-%d.pbm") + " " + (out / "fax.pdf"),
                        output),
                  0)
            << output;
        EXPECT_EQ(output, "");
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            const Pbm page = read_pbm(read_file(out / ("gs-" + std::to_string(p + 1) + ".pbm")));
            EXPECT_EQ(page.width, 1728) << "page " << p + 1;
            EXPECT_EQ(page.height, doc.pages[p].height) << "page " << p + 1;
            EXPECT_EQ(first_difference(page.rows, doc.pages[p].rows), -1) << "page " << p + 1;
        }
        EXPECT_FALSE(file_exists_at(out / ("gs-" + std::to_string(doc.pages.size() + 1) + ".pbm")));
    }
}

TEST_F(TelkviewPdf, PdftoppmRendersEveryPageWithoutErrorAtThePageSize)
{
    // Poppler scales images with filters of its own, so its pixels are not those of the
    // page; its size is, and it draws what the page holds.
    for (const Document& doc : documents()) {
        SCOPED_TRACE(doc.name);
        TempDir out;
        const RunResult run = telkview(out.path(), {"pdf", fax(doc), "fax.pdf"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string output;
        ASSERT_EQ(shell("pdftoppm -mono -rx 204 -ry " + std::string(doc.fine ? "196" : "98") + " " + (out / "fax.pdf") + " " +
                            (out / "pp"),
                        output),
                  0)
            << output;
        EXPECT_EQ(output, "");
        const int digits = doc.pages.size() >= 10 ? 2 : 1;
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            std::string number = std::to_string(p + 1);
            number.insert(0, static_cast<std::size_t>(std::max(0, digits - static_cast<int>(number.size()))), '0');
            const Pbm page = read_pbm(read_file(out / ("pp-" + number + ".pbm")));
            EXPECT_EQ(page.width, 1728) << "page " << p + 1;
            EXPECT_EQ(page.height, doc.pages[p].height) << "page " << p + 1;
            const double ink = static_cast<double>(black_pixels(page.rows));
            const double expected = static_cast<double>(black_pixels(doc.pages[p].rows));
            EXPECT_NEAR(ink, expected, expected * 0.1) << "page " << p + 1 << ": not the page's ink";
        }
    }
}

// What a reader needs to decode each page's image, read back by qpdf: the coding (K 0 for
// MH; for MR, at most 1 in K lines one-dimensional: 2 in normal, 4 in fine resolution), the
// page's width and height, each line starting on a byte with its EOL, no end-of-page
// sequence, black as 0.
TEST_F(TelkviewPdf, DecodeParametersAgreeWithTheCodingAndTheImage)
{
    const struct {
        const char* document;
        bool fine;
        int k;
    } cases[] = {{"text", false, 0}, {"tall-fine", true, 0}, {"mr", false, 2}, {"mr-fine", true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const auto doc = std::find_if(documents().begin(), documents().end(), [&](const Document& d) { return d.name == c.document; });
        ASSERT_NE(doc, documents().end());
        ASSERT_EQ(doc->fine, c.fine);
        TempDir out;
        const RunResult run = telkview(out.path(), {"pdf", fax(*doc), "fax.pdf"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Json> images = page_images(out / "fax.pdf");
        ASSERT_EQ(images.size(), doc->pages.size());
        for (std::size_t p = 0; p < images.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const Json& image = images[p];
            EXPECT_EQ(image["/Filter"].text, "/CCITTFaxDecode");
            EXPECT_EQ(image["/Width"].number, 1728);
            EXPECT_EQ(image["/Height"].number, doc->pages[p].height);
            const Json& parameters = image["/DecodeParms"];
            EXPECT_EQ(parameters["/K"].number, c.k);
            EXPECT_EQ(parameters["/Columns"].number, 1728);
            EXPECT_EQ(parameters["/Rows"].number, image["/Height"].number);
            for (const auto& [key, value] : {std::pair{"/EncodedByteAlign", true}, std::pair{"/EndOfLine", true},
                                             std::pair{"/EndOfBlock", false}, std::pair{"/BlackIs1", false}}) {
                EXPECT_EQ(parameters[key].kind, Json::Kind::boolean) << key;
                EXPECT_EQ(parameters[key].truth, value) << key;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Outputs and faults, on a small fax file of two pages.

class TelkviewPdfFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir_ / "note.txt", "A note\n\fon two pages\n");
        const RunResult run = telk2(dir_.path(), {"/Q", "note.txt", "note.fax"});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    TempDir dir_;
};

TEST_F(TelkviewPdfFiles, StandardOutputCarriesTheSamePdf)
{
    TempDir& out = dir_;
    const std::vector<std::pair<std::string, const char*>> epoch = {{"SOURCE_DATE_EPOCH", "1700000000"}};
    const RunResult file = telkview(out.path(), {"pdf", "note.fax", "fax.pdf"}, epoch);
    ASSERT_EQ(file.status, 0) << file.err;
    const RunResult piped = telkview(out.path(), {"pdf", "note.fax", "-"}, epoch);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Bytes written = read_file(out / "fax.pdf");
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), written) << "the same pages at the same time give the same bytes";
    EXPECT_EQ(std::string(written.begin(), written.begin() + 5), "%PDF-");
}

// As tiff, nothing is written for a file with faults.
TEST_F(TelkviewPdfFiles, ADamagedFileGivesNoPdf)
{
    TempDir& out = dir_;
    Bytes file = read_file(out / "note.fax");
    file[16 + 2 + 8 * 4 + 40] = 0x01;  // a code no table holds, in a line of the first page
    write_file(out / "damaged.fax", file);
    const RunResult run = telkview(out.path(), {"pdf", "damaged.fax", "out.pdf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("telkview: damaged.fax: page 1, scan line"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the file has faults, so no PDF file is written"), std::string::npos) << run.err;
    EXPECT_FALSE(file_exists_at(out / "out.pdf"));

    const RunResult piped = telkview(out.path(), {"pdf", "damaged.fax", "-"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "") << "nothing on standard output either";
}

TEST_F(TelkviewPdfFiles, FilesThatCannotBeReadOrWrittenAreStatusTwoAndThree)
{
    TempDir& out = dir_;
    write_file(out / "text.txt", "not a fax file\n");
    const RunResult not_fax = telkview(out.path(), {"pdf", "text.txt", "out.pdf"});
    EXPECT_EQ(not_fax.status, 2);
    EXPECT_NE(not_fax.err.find("text.txt"), std::string::npos) << not_fax.err;
    const RunResult missing = telkview(out.path(), {"pdf", "missing.fax", "out.pdf"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(file_exists_at(out / "out.pdf"));

    const RunResult no_folder = telkview(out.path(), {"pdf", "note.fax", "no-such-folder/out.pdf"});
    EXPECT_EQ(no_folder.status, 3);
    EXPECT_NE(no_folder.err.find("no-such-folder/out.pdf"), std::string::npos) << no_folder.err;
    // A device that fails every write: a node of the test's own, so that a fault removing
    // or replacing it cannot take /dev/full.
    const std::string device = full_device(out);
    if (device.empty()) GTEST_SKIP() << no_device_nodes;
    const RunResult full = telkview(out.path(), {"pdf", "note.fax", "full"});
    EXPECT_EQ(full.status, 3);
    EXPECT_NE(full.err.find("full: cannot be written"), std::string::npos) << full.err;
    EXPECT_TRUE(is_character_device(device)) << "a device it could not write is left where it is";
}

TEST_F(TelkviewPdfFiles, AnExistingFileIsReplacedOnlyByACompletePdfAndNeverByTheFaxFile)
{
    TempDir& out = dir_;
    const Bytes fax = read_file(out / "note.fax");
    write_file(out / "kept.pdf", "an older PDF\n");
    Bytes damaged = fax;
    damaged[16 + 2 + 8 * 4 + 40] = 0x01;
    write_file(out / "damaged.fax", damaged);
    EXPECT_EQ(telkview(out.path(), {"pdf", "damaged.fax", "kept.pdf"}).status, 1);
    EXPECT_EQ(read_file(out / "kept.pdf"), Bytes({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'P', 'D', 'F', '\n'}));

    const RunResult itself = telkview(out.path(), {"pdf", "note.fax", "./note.fax"});
    EXPECT_EQ(itself.status, 3);
    EXPECT_NE(itself.err.find("is the fax file being read"), std::string::npos) << itself.err;
    EXPECT_EQ(read_file(out / "note.fax"), fax);

    const RunResult replaced = telkview(out.path(), {"pdf", "note.fax", "kept.pdf"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    const Bytes pdf = read_file(out / "kept.pdf");
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out.path())) ++entries;
    EXPECT_EQ(entries, 4u) << "note.txt, note.fax, damaged.fax and kept.pdf: no file of its own left beside them";
}

// ---------------------------------------------------------------------------------------
// Memory: the PDF is written as it is made and each page's data pass through a piece at
// a time, so neither the number of pages nor the length of one page adds to the peak.
// Holding every page's objects to the end took over 300 MB for 20,000 pages, and a page
// held whole on its way through took three times its size.

TEST(TelkviewPdfMemory, StaysFlatWhateverTheNumberAndLengthOfPages)
{
    TempDir dir;
    write_file(dir / "note.txt", "A note\n\fon two pages\n");
    std::string many;
    for (int i = 1; i < 20000; ++i) many += "x\n\f";
    write_file(dir / "many.txt", many + "x\n");
    // Pixels that alternate, the longest coding a line has: 13,000 fine lines, 12 MB. Each
    // PCX line is 216 equal bytes, in runs of at most 63.
    Bytes pcx = pcx_header(1727, 12999, 216);
    for (int y = 0; y < 13000; ++y)
        for (int run : {63, 63, 63, 27})
            pcx.insert(pcx.end(), {static_cast<std::uint8_t>(0xC0 | run), static_cast<std::uint8_t>((y / 2) % 2 ? 0x55 : 0xAA)});
    write_file(dir / "long.pcx", pcx);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int pages;
    } faxes[] = {
        {"note", {"note.txt", "note.fax"}, 2},
        {"many", {"/SP", "many.txt", "many.fax"}, 20000},
        {"long", {"/HR", "/SP", "long.pcx", "long.fax"}, 1},
    };
    // The sanitizers' quarantine of freed memory would hide what is held.
    const std::vector<std::pair<std::string, const char*>> env = {{"ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0"}};
    std::map<std::string, long> peak_kb;
    for (const auto& fax : faxes) {
        SCOPED_TRACE(fax.name);
        std::vector<std::string> args = {"/Q"};
        args.insert(args.end(), fax.args.begin(), fax.args.end());
        const RunResult made = telk2(dir.path(), args);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string name = fax.name;
        const RunResult run = run_program(
            peak_memory_path(), {dir / "peak", telkview_path(), "pdf", name + ".fax", name + ".pdf"}, dir.path(), env);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string output;
        ASSERT_EQ(shell("qpdf --show-npages " + (dir / (name + ".pdf")), output), 0) << output;
        EXPECT_EQ(output, std::to_string(fax.pages) + "\n");
        const Bytes peak = read_file(dir / "peak");
        peak_kb[name] = std::stol(std::string(peak.begin(), peak.end()));
    }
    const long note = peak_kb["note"];
    std::cerr << "telkview pdf peak: " << note << " KB for 2 pages, " << peak_kb["many"] << " KB for 20,000, "
              << peak_kb["long"] << " KB for a page of 12 MB\n";
    // 20,000 pages keep a few bytes each (where the page lies, its objects' offsets): 2 MB.
    EXPECT_LT(peak_kb["many"] - note, 8 * 1024) << "peak KB of 2 pages: " << note << ", of 20,000: " << peak_kb["many"];
    // A piece of the page at a time: nothing near its 12 MB.
    EXPECT_LT(peak_kb["long"] - note, 8 * 1024) << "peak KB of 2 pages: " << note << ", of 12 MB: " << peak_kb["long"];
}

}  // namespace
