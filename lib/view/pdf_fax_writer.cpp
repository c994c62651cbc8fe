#include "view/pdf_fax_writer.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>

#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>

#include "fax/fax_reader.h"
#include "view/output_error.h"
#include "view/pdf_page_data.h"

namespace telk {

namespace {

// The paper: 204 pixels to the inch across, 98 or 196 scan lines down; 72 points to the
// inch. Four decimals place every pixel edge within 1/10,000 point of where it belongs,
// so that renderers at the fax's own resolution map one image pixel to one device pixel.
constexpr double points_per_inch = 72.0;
constexpr double horizontal_dpi = 204.0;
constexpr int point_decimals = 4;
constexpr double points_scale = 10000.0;
// The page's matrix in its contents is written with five, as qpdf writes a matrix.
constexpr int matrix_decimals = 5;
// T.4's K for MR coding: at most K - 1 two-dimensional lines after a one-dimensional
// one. Every line of these files is one-dimensional, which any K > 0 allows.
constexpr int mr_k_normal = 2;
constexpr int mr_k_fine = 4;

// The objects: the catalog, the document information and the page tree, then every
// page's dictionary, then each page's contents and image side by side.
constexpr std::uint64_t catalog_object = 1;
constexpr std::uint64_t info_object = 2;
constexpr std::uint64_t pages_object = 3;
constexpr std::uint64_t first_page_object = 4;
// The text between the pieces of image data goes out in pieces of about this size.
constexpr std::size_t piece_of_text = 16 * 1024;

// A length in points, cut (not rounded) to four decimals: renderers that size their page
// by rounding up would otherwise add a pixel for a length a hair above a whole pixel.
double points(double value)
{
    return std::floor(value * points_scale) / points_scale;
}

std::string pdf_time(std::time_t time)
{
    std::tm utc{};
    gmtime_r(&time, &utc);
    QUtil::QPDFTime when(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
    return QUtil::qpdf_time_to_pdf_time(when);
}

std::string hex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The output, counted (the cross-reference table gives each object's offset) and, until
// the file identifier, digested: the identifier is a digest of the file before it, so
// that the same pages at the same time give the same bytes.
class PdfOutput {
public:
    explicit PdfOutput(const std::function<void(const unsigned char*, std::size_t)>& write)
        : write_(write), md5_(QPDFCryptoProvider::getImpl())
    {
        md5_->MD5_init();
    }

    void put(const unsigned char* data, std::size_t size)
    {
        if (size == 0) return;
        if (digesting_) md5_->MD5_update(data, size);
        write_(data, size);
        count_ += size;
    }
    void put(const std::string& text) { put(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }

    std::uint64_t count() const { return count_; }

    // The digest of everything so far, in hexadecimal; nothing later is digested.
    std::string digest()
    {
        digesting_ = false;
        md5_->MD5_finalize();
        QPDFCryptoImpl::MD5_Digest digest;
        md5_->MD5_digest(digest);
        return hex(digest, sizeof digest);
    }

private:
    const std::function<void(const unsigned char*, std::size_t)>& write_;
    std::shared_ptr<QPDFCryptoImpl> md5_;
    bool digesting_ = true;
    std::uint64_t count_ = 0;
};

// The objects' text is made in one string, kept for the whole file: nothing is allocated
// for each page (numbers are written as qpdf writes them: integers as they are, reals
// with their trailing zeros cut).
void add_number(std::string& text, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

void add_real(std::string& text, double value, int decimals)
{
    char digits[64];
    int size = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    while (size > 1 && digits[size - 1] == '0') --size;
    if (size > 1 && digits[size - 1] == '.') --size;
    text.append(digits, static_cast<std::size_t>(size));
}

std::string page_name(std::uint64_t index)
{
    std::string name = "page ";
    add_number(name, index + 1);
    return name;
}

void add_reference(std::string& text, std::uint64_t object)
{
    add_number(text, object);
    text += " 0 R";
}

// The document's identifier, made as qpdf makes a deterministic one: the digest of the
// file up to the identifier, then the information's strings in the order of their keys,
// digested again, taken as a C string as qpdf takes it.
std::string file_identifier(const std::string& file_digest, std::vector<QPDFObjectHandle>& info_strings)
{
    std::string seed = file_digest + " QPDF ";
    for (QPDFObjectHandle& text : info_strings) {
        seed += ' ';
        seed += text.getStringValue();
    }
    seed.resize(std::char_traits<char>::length(seed.c_str()));
    auto md5 = QPDFCryptoProvider::getImpl();
    md5->MD5_init();
    md5->MD5_update(reinterpret_cast<unsigned char*>(seed.data()), seed.size());
    md5->MD5_finalize();
    QPDFCryptoImpl::MD5_Digest digest;
    md5->MD5_digest(digest);
    std::string id = "<";
    id += hex(digest, sizeof digest);
    id += '>';
    return id;
}

// Written straight out, object by object, in one pass: nothing of a page stays in memory
// once it is written but the offsets of its objects, and a page's image data pass through
// a piece at a time (pdf_page_data.h).
void write_pdf(const std::vector<PdfFaxPage>& pages, bool fine, bool mr, FaxBytesAt& input, const PdfDocumentInfo& info,
               const std::function<void(const unsigned char*, std::size_t)>& write)
{
    const std::uint64_t page_count = pages.size();
    const std::uint64_t first_contents_object = first_page_object + page_count;
    const std::uint64_t objects = first_contents_object + 2 * page_count;  // object 0 included
    std::vector<std::uint64_t> offsets(objects, 0);
    const double width = points(fax_line_pixels * points_per_inch / horizontal_dpi);
    const double lines_per_inch = fine ? 196.0 : 98.0;
    auto height = [&](const PdfFaxPage& page) { return points(page.lines * points_per_inch / lines_per_inch); };

    std::vector<QPDFObjectHandle> info_strings;  // in the order of their keys
    info_strings.push_back(QPDFObjectHandle::newString(pdf_time(info.created)));
    info_strings.push_back(QPDFObjectHandle::newUnicodeString(info.producer));
    info_strings.push_back(QPDFObjectHandle::newUnicodeString(info.title));

    PdfOutput out(write);
    std::string text;
    text.reserve(piece_of_text);
    auto put_text = [&] {
        out.put(text);
        text.clear();
    };
    auto begin = [&](std::uint64_t object) {
        put_text();
        offsets[object] = out.count();
        add_number(text, object);
        text += " 0 obj\n";
    };
    const char* const end = "\nendobj\n";

    // The binary bytes of the second line tell transfer programs that the file is not text.
    text += "%PDF-1.3\n%\xbf\xf7\xa2\xfe\n";
    begin(catalog_object);
    text += "<< /Pages ";
    add_reference(text, pages_object);
    text += " /Type /Catalog >>";
    text += end;
    begin(info_object);
    text += "<< /CreationDate ";
    text += info_strings[0].unparse();
    text += " /Producer ";
    text += info_strings[1].unparse();
    text += " /Title ";
    text += info_strings[2].unparse();
    text += " >>";
    text += end;
    begin(pages_object);
    text += "<< /Count ";
    add_number(text, page_count);
    text += " /Kids [ ";
    for (std::uint64_t index = 0; index < page_count; ++index) {
        add_reference(text, first_page_object + index);
        text += ' ';
        if (text.size() >= piece_of_text) put_text();
    }
    text += "] /Type /Pages >>";
    text += end;

    for (std::uint64_t index = 0; index < page_count; ++index) {
        const std::uint64_t contents = first_contents_object + 2 * index;
        begin(first_page_object + index);
        text += "<< /Contents ";
        add_reference(text, contents);
        text += " /MediaBox [ 0 0 ";
        add_real(text, width, point_decimals);
        text += ' ';
        add_real(text, height(pages[index]), point_decimals);
        text += " ] /Parent ";
        add_reference(text, pages_object);
        text += " /Resources << /XObject << /Im1 ";
        add_reference(text, contents + 1);
        text += " >> >> /Type /Page >>";
        text += end;
    }

    PdfPageData data(
        [&input](std::uint64_t offset, std::uint8_t* into, std::size_t size) { input.read(offset, into, size); }, mr);
    std::string placing;
    placing.reserve(64);
    for (std::uint64_t index = 0; index < page_count; ++index) {
        const PdfFaxPage& page = pages[index];
        const std::uint64_t contents = first_contents_object + 2 * index;

        // The image fills the page: the unit square scaled to the page's size, its matrix
        // as qpdf writes one (five decimals).
        placing = "q ";
        add_real(placing, width, matrix_decimals);
        placing += " 0 0 ";
        add_real(placing, height(page), matrix_decimals);
        placing += " 0 0 cm /Im1 Do Q\n";
        begin(contents);
        text += "<< /Length ";
        add_number(text, placing.size());
        text += " >>\nstream\n";
        text += placing;
        text += "endstream";
        text += end;

        if (page.lines_end <= page.first_byte) throw InputError(page_name(index) + " holds no coded lines");
        if (!data.find_first_line(page.first_byte, page.first_bit, page.lines_end))
            throw InputError(page_name(index) + " is not as it was when the file was checked");
        begin(contents + 1);
        text += "<< /BitsPerComponent 1 /ColorSpace /DeviceGray /DecodeParms << /BlackIs1 false /Columns ";
        add_number(text, fax_line_pixels);
        // The data end with the last line: no end-of-page sequence follows it.
        text += " /EncodedByteAlign true /EndOfBlock false /EndOfLine true /K ";
        add_number(text, mr ? (fine ? mr_k_fine : mr_k_normal) : 0);
        text += " /Rows ";
        add_number(text, page.lines);
        text += " >> /Filter /CCITTFaxDecode /Height ";
        add_number(text, page.lines);
        text += " /Subtype /Image /Type /XObject /Width ";
        add_number(text, fax_line_pixels);
        text += " /Length ";
        add_number(text, data.size());
        text += " >>\nstream\n";
        put_text();
        data.write([&](const std::uint8_t* bytes, std::size_t size) { out.put(bytes, size); });
        text += "endstream";
        text += end;
    }
    put_text();

    const std::uint64_t xref = out.count();
    text += "xref\n0 ";
    add_number(text, objects);
    text += "\n0000000000 65535 f \n";
    for (std::uint64_t object = 1; object < objects; ++object) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010" PRIu64 " 00000 n \n", offsets[object]);
        text += entry;
        if (text.size() >= piece_of_text) put_text();
    }
    text += "trailer << /Info ";
    add_reference(text, info_object);
    text += " /Root ";
    add_reference(text, catalog_object);
    text += " /Size ";
    add_number(text, objects);
    text += " /ID [";
    put_text();
    const std::string id = file_identifier(out.digest(), info_strings);
    text += id;
    text += id;
    text += "] >>\nstartxref\n";
    add_number(text, xref);
    text += "\n%%EOF\n";
    put_text();
}

}  // namespace

void write_fax_pdf(const std::vector<PdfFaxPage>& pages, bool fine, bool mr, FaxBytesAt& input,
                   const PdfDocumentInfo& info, const std::function<void(const unsigned char*, std::size_t)>& write)
{
    try {
        write_pdf(pages, fine, mr, input, info, write);
    } catch (const InputError&) {
        throw;
    } catch (const OutputError&) {
        throw;
    } catch (const std::exception& error) {
        // qpdf's strings and digests.
        throw OutputError(std::string("the PDF cannot be made: ") + error.what());
    }
}

}  // namespace telk
