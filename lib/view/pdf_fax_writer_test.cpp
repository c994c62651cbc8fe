// write_fax_pdf on fax bytes held in memory: every entry of the cross-reference table
// points at its object and each image's length at its endstream; the same pages at the
// same time give the same bytes; a page whose bytes are not those surveyed, bytes that
// cannot be read again and an output that cannot be written stop the writing with an
// error of their own kind.

#include "view/pdf_fax_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "view/output_error.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pages of MH lines (3 on the first, one more on each next), white 1728 and white 0,
// each ending with its EOL at the end of a byte, packed with the first transmitted bit
// in bit 0; a page begins where the one before ends.
struct Fax {
    Bytes bytes;
    std::vector<telk::PdfFaxPage> pages;

    explicit Fax(int pages_wanted)
    {
        std::string bits;
        for (int page = 0; page < pages_wanted; ++page) {
            telk::PdfFaxPage where;
            where.first_byte = bits.size() / 8;
            for (int line = 0; line < 3 + page; ++line) {
                bits += "010011011" "00110101";
                while ((bits.size() + 12) % 8 != 0) bits += '0';
                bits += "000000000001";
            }
            where.lines = static_cast<std::uint32_t>(3 + page);
            where.lines_end = bits.size() / 8;
            pages.push_back(where);
        }
        bytes.assign(bits.size() / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    }
};

class BytesAt : public telk::FaxBytesAt {
public:
    explicit BytesAt(const Bytes& bytes) : bytes_(bytes) {}
    void read(std::uint64_t offset, std::uint8_t* into, std::size_t size) override
    {
        if (fail_) throw telk::InputError("cannot be read again");
        ASSERT_LE(offset + size, bytes_.size());
        std::memcpy(into, bytes_.data() + offset, size);
    }
    bool fail_ = false;

private:
    const Bytes& bytes_;
};

std::string write_pdf(const Fax& fax, telk::FaxBytesAt& input, std::size_t fail_after = std::string::npos)
{
    telk::PdfDocumentInfo info;
    info.title = "t.fax";
    info.producer = "test";
    info.created = 1000000000;
    std::string pdf;
    telk::write_fax_pdf(fax.pages, false, false, input, info, [&](const unsigned char* data, std::size_t size) {
        if (pdf.size() + size > fail_after) throw telk::OutputError("out.pdf: cannot be written");
        pdf.append(reinterpret_cast<const char*>(data), size);
    });
    return pdf;
}

TEST(PdfFaxWriter, TheCrossReferencesAndLengthsPointWhereTheyShould)
{
    const Fax fax(3);
    BytesAt input(fax.bytes);
    const std::string pdf = write_pdf(fax, input);
    ASSERT_EQ(pdf.rfind("%PDF-1.3\n", 0), 0u);

    const std::size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    // The catalog, the information, the page tree, and for each page its dictionary, its
    // contents and its image.
    const std::size_t objects = std::stoul(pdf.substr(xref + 7, pdf.find('\n', xref + 5) - xref - 7));
    ASSERT_EQ(objects, 4u + 3 * fax.pages.size());
    std::size_t entry = pdf.find('\n', xref + 5) + 1 + 20;  // past object 0's entry
    for (std::size_t object = 1; object < objects; ++object, entry += 20) {
        const std::size_t offset = std::stoul(pdf.substr(entry, 10));
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 7, std::to_string(object) + " 0 obj\n"), 0)
            << "object " << object;
    }

    std::size_t images = 0;
    const std::regex length(R"(/Length (\d+) >>\nstream\n)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), length); it != std::sregex_iterator(); ++it) {
        const std::size_t data = static_cast<std::size_t>(it->position(0) + it->length(0));
        EXPECT_EQ(pdf.compare(data + std::stoul((*it)[1]), 9, "endstream"), 0) << "the stream at " << data;
        if (pdf.compare(data, 2, std::string("\x00\x01", 2)) == 0) ++images;
    }
    EXPECT_EQ(images, fax.pages.size());
    EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");

    EXPECT_EQ(write_pdf(fax, input), pdf) << "the same pages at the same time give the same bytes";
}

TEST(PdfFaxWriter, FaultsStopTheWritingWithAnErrorOfTheirKind)
{
    const Fax fax(3);
    struct Case {
        const char* what;
        void (*spoil)(Fax&, BytesAt&);
        std::size_t fail_after;
        bool input_error;  // else an output error
        const char* message;
    };
    const Case cases[] = {
        {"a page's bytes without an EOL",
         [](Fax& f, BytesAt&) {
             std::fill(f.bytes.begin() + static_cast<std::ptrdiff_t>(f.pages[1].first_byte), f.bytes.end(), 0);
         },
         std::string::npos, true, "page 2 is not as it was when the file was checked"},
        {"a page without lines", [](Fax& f, BytesAt&) { f.pages[2].lines_end = f.pages[2].first_byte; }, std::string::npos,
         true, "page 3 holds no coded lines"},
        {"bytes that cannot be read again", [](Fax&, BytesAt& in) { in.fail_ = true; }, std::string::npos, true,
         "cannot be read again"},
        {"an output that cannot be written", [](Fax&, BytesAt&) {}, 1000, false, "out.pdf: cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fax spoilt = fax;
        BytesAt input(spoilt.bytes);
        c.spoil(spoilt, input);
        try {
            write_pdf(spoilt, input, c.fail_after);
            ADD_FAILURE() << "no error";
        } catch (const telk::InputError& error) {
            EXPECT_TRUE(c.input_error) << error.what();
            EXPECT_EQ(std::string(error.what()), c.message);
        } catch (const telk::OutputError& error) {
            EXPECT_FALSE(c.input_error) << error.what();
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
