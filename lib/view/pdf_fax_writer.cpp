#include "view/pdf_fax_writer.h"

#include <cmath>
#include <exception>
#include <map>
#include <memory>

#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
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
// T.4's K for MR coding: at most K - 1 two-dimensional lines after a one-dimensional
// one. Every line of these files is one-dimensional, which any K > 0 allows.
constexpr int mr_k_normal = 2;
constexpr int mr_k_fine = 4;

QPDFObjectHandle name(const char* text)
{
    return QPDFObjectHandle::newName(text);
}

// A length in points, cut (not rounded) to four decimals: renderers that size their page
// by rounding up would otherwise add a pixel for a length a hair above a whole pixel.
double points(double value)
{
    return std::floor(value * points_scale) / points_scale;
}

// Hands qpdf each page's image data when it writes that page, read from the fax file
// then; one page's bytes are held at a time.
class PageDataProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    PageDataProvider(const std::vector<PdfFaxPage>& pages, bool mr, FaxBytesAt& input, std::exception_ptr& failure)
        : pages_(pages), mr_(mr), input_(input), failure_(failure)
    {
    }

    void add(QPDFObjGen image, std::size_t page) { page_of_[image] = page; }

    void provideStreamData(QPDFObjGen const& image, Pipeline* pipeline) override
    {
        try {
            provide(image, pipeline);
        } catch (...) {
            failure_ = std::current_exception();
            throw;
        }
    }

private:
    void provide(QPDFObjGen const& image, Pipeline* pipeline)
    {
        const std::size_t index = page_of_.at(image);
        const PdfFaxPage& page = pages_[index];
        if (page.lines_end <= page.first_byte) throw InputError("page " + std::to_string(index + 1) + " holds no coded lines");
        const std::uint64_t size = page.lines_end - page.first_byte;
        bytes_.resize(static_cast<std::size_t>(size));
        input_.read(page.first_byte, bytes_.data(), bytes_.size());
        data_.clear();
        if (!append_pdf_page_data(bytes_.data(), bytes_.size(), page.first_bit, mr_, data_))
            throw InputError("page " + std::to_string(index + 1) + " is not as it was when the file was checked");
        pipeline->write(data_.data(), data_.size());
        pipeline->finish();
        // Release the page's memory before the next one.
        std::vector<std::uint8_t>().swap(bytes_);
        std::vector<std::uint8_t>().swap(data_);
    }

    const std::vector<PdfFaxPage>& pages_;
    bool mr_;
    FaxBytesAt& input_;
    std::exception_ptr& failure_;
    std::map<QPDFObjGen, std::size_t> page_of_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> data_;
};

QPDFObjectHandle image_dictionary(const PdfFaxPage& page)
{
    QPDFObjectHandle image = QPDFObjectHandle::newDictionary();
    image.replaceKey("/Type", name("/XObject"));
    image.replaceKey("/Subtype", name("/Image"));
    image.replaceKey("/Width", QPDFObjectHandle::newInteger(fax_line_pixels));
    image.replaceKey("/Height", QPDFObjectHandle::newInteger(page.lines));
    image.replaceKey("/ColorSpace", name("/DeviceGray"));
    image.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
    return image;
}

QPDFObjectHandle decode_parameters(const PdfFaxPage& page, bool fine, bool mr)
{
    QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
    parameters.replaceKey("/K", QPDFObjectHandle::newInteger(mr ? (fine ? mr_k_fine : mr_k_normal) : 0));
    parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(fax_line_pixels));
    parameters.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.lines));
    parameters.replaceKey("/EncodedByteAlign", QPDFObjectHandle::newBool(true));
    parameters.replaceKey("/EndOfLine", QPDFObjectHandle::newBool(true));
    // The data end with the last line: no end-of-page sequence follows it.
    parameters.replaceKey("/EndOfBlock", QPDFObjectHandle::newBool(false));
    parameters.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(false));
    return parameters;
}

std::string pdf_time(std::time_t time)
{
    std::tm utc{};
    gmtime_r(&time, &utc);
    QUtil::QPDFTime when(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
    return QUtil::qpdf_time_to_pdf_time(when);
}

}  // namespace

void write_fax_pdf(const std::vector<PdfFaxPage>& pages, bool fine, bool mr, FaxBytesAt& input,
                   const PdfDocumentInfo& info, const std::function<void(const unsigned char*, std::size_t)>& write)
{
    // An exception from the provider or from `write` passes through qpdf; it is kept here
    // so that its kind survives whatever qpdf makes of it.
    std::exception_ptr failure;
    auto provider = std::make_shared<PageDataProvider>(pages, mr, input, failure);
    auto guarded_write = [&](const unsigned char* data, std::size_t size) {
        try {
            write(data, size);
        } catch (...) {
            failure = std::current_exception();
            throw;
        }
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        const double width = points(fax_line_pixels * points_per_inch / horizontal_dpi);
        const double lines_per_inch = fine ? 196.0 : 98.0;
        for (std::size_t index = 0; index < pages.size(); ++index) {
            const PdfFaxPage& page = pages[index];
            const double height = points(page.lines * points_per_inch / lines_per_inch);

            QPDFObjectHandle image = pdf.newStream();
            image.replaceDict(image_dictionary(page));
            image.replaceStreamData(provider, name("/CCITTFaxDecode"), decode_parameters(page, fine, mr));
            provider->add(image.getObjGen(), index);

            // The image fills the page: the unit square scaled to the page's size.
            const std::string placing = "q " + QPDFMatrix(width, 0, 0, height, 0, 0).unparse() + " cm /Im1 Do Q\n";
            QPDFObjectHandle contents = pdf.newStream(placing);

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im1", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(width, point_decimals));
            box.appendItem(QPDFObjectHandle::newReal(height, point_decimals));

            QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
            dictionary.replaceKey("/Type", name("/Page"));
            dictionary.replaceKey("/MediaBox", box);
            dictionary.replaceKey("/Resources", resources);
            dictionary.replaceKey("/Contents", contents);
            pdf.addPage(pdf.makeIndirectObject(dictionary), false);
        }

        QPDFObjectHandle document = QPDFObjectHandle::newDictionary();
        document.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(info.title));
        document.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(info.producer));
        document.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdf_time(info.created)));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(document));

        Pl_Function output("telkview pdf", nullptr, guarded_write);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // The images are coded already and the page contents are a few bytes: nothing is
        // compressed or decoded, so each page's data passes through qpdf once.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        // The same pages written at the same time give the same bytes.
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception& error) {
        if (failure) std::rethrow_exception(failure);
        throw OutputError(std::string("the PDF cannot be made: ") + error.what());
    }
}

}  // namespace telk
