#include "view/fax_export.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"
#include "view/g3_page_coder.h"
#include "view/output_error.h"
#include "view/pbm_page_writer.h"
#include "view/png_page_writer.h"
#include "view/tiff_fax_writer.h"

namespace telk {

namespace {

// Coded bytes gathered before they are handed to the output.
constexpr std::size_t output_chunk = 1 << 16;

// The second pass: reads the file again, giving everything to `sink`; faults were
// reported by the survey. Returns the status of the whole export.
ViewStatus second_pass(const std::string& fax_path, const FaxSurvey& survey, FaxSink& sink, const FaxReadOptions& options,
                       std::FILE* err)
{
    std::string reason;
    std::FILE* file = open_fax_file(fax_path, reason);
    if (file == nullptr) {
        std::fprintf(err, "telkview: %s %s\n", fax_path.c_str(), reason.c_str());
        return ViewStatus::unreadable;
    }
    FaxFileSource source(file);
    FaxReadResult result;
    try {
        result = read_fax(source, sink, options);
    } catch (const OutputError& error) {
        std::fclose(file);
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
    std::fclose(file);
    if (result.status == FaxReadStatus::unreadable) {
        std::fprintf(err, "telkview: %s: %s\n", fax_path.c_str(), result.unreadable_reason.c_str());
        return ViewStatus::unreadable;
    }
    if (result.pages != survey.result.pages || result.faults != survey.result.faults) {
        std::fprintf(err, "telkview: %s: the file changed while it was read\n", fax_path.c_str());
        return ViewStatus::unreadable;
    }
    return survey.result.status == FaxReadStatus::clean ? ViewStatus::clean : ViewStatus::faulty;
}

// Writes one image file per page through Writer (PbmPageWriter or PngPageWriter).
template <typename Writer, typename Make>
class ImageSink : public FaxSink {
public:
    ImageSink(const FaxSurvey& survey, Make make) : survey_(survey), make_(make) {}

    void page_begin(int page) override
    {
        if (page > static_cast<int>(survey_.page_lines.size())) throw OutputError("the fax file changed while it was read");
        writer_ = make_(page, survey_.page_lines[static_cast<std::size_t>(page - 1)], survey_.result.header.fine());
    }
    void rows(int, std::uint32_t, std::uint32_t count, const std::uint8_t* data) override { writer_->write_rows(data, count); }
    void page_end(const FaxPageSummary&) override
    {
        writer_->close();
        writer_.reset();
    }

private:
    const FaxSurvey& survey_;
    Make make_;
    std::unique_ptr<Writer> writer_;
};

template <typename Writer, typename Make>
ViewStatus export_images(const std::string& fax_path, std::FILE* err, Make make)
{
    const FaxSurvey survey = survey_fax(fax_path, err);
    if (survey.result.status == FaxReadStatus::unreadable) return ViewStatus::unreadable;
    if (survey.result.pages == 0) {
        std::fprintf(err, "telkview: %s: no page to write\n", fax_path.c_str());
        return ViewStatus::faulty;
    }
    ImageSink<Writer, Make> sink(survey, make);
    FaxReadOptions options;
    options.rows = true;
    return second_pass(fax_path, survey, sink, options, err);
}

// Hands each page's coded data, EOL-led and without tag bits, to `output`.
template <typename Output>
class CodedSink : public FaxSink {
public:
    explicit CodedSink(Output& output) : output_(output) {}

    void page_begin(int page) override
    {
        coder_.begin_page();
        output_.begin_page(page);
    }
    void line_codes(int, std::uint32_t, const std::uint8_t* bits, std::size_t bit_count) override
    {
        coder_.add_line(bits, bit_count);
        if (coder_.size() >= output_chunk) drain();
    }
    void page_end(const FaxPageSummary&) override
    {
        output_.end_lines(coder_);
        drain();
        output_.end_page();
    }

private:
    void drain()
    {
        output_.write(coder_.data(), coder_.size());
        coder_.drop_finished();
    }

    Output& output_;
    G3PageCoder coder_;
};

template <typename Output>
ViewStatus export_coded(const std::string& fax_path, std::FILE* err, Output& output, const FaxSurvey& survey)
{
    CodedSink<Output> sink(output);
    FaxReadOptions options;
    options.rows = false;
    options.codes = true;
    const ViewStatus status = second_pass(fax_path, survey, sink, options, err);
    if (status != ViewStatus::clean) return status;
    try {
        output.finish();
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
    return ViewStatus::clean;
}

// The survey of a file whose coded data is to be handed on: it must be clean.
bool clean_for_copy(const FaxSurvey& survey, const std::string& fax_path, const char* what, std::FILE* err)
{
    if (survey.result.status == FaxReadStatus::clean) return true;
    if (survey.result.status == FaxReadStatus::faulty)
        std::fprintf(err, "telkview: %s: the file has faults, so no %s is written\n", fax_path.c_str(), what);
    return false;
}

class G3Files {
public:
    G3Files(const std::string& prefix, bool msb_first) : prefix_(prefix), msb_first_(msb_first) {}
    ~G3Files()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }
    G3Files(const G3Files&) = delete;
    G3Files& operator=(const G3Files&) = delete;

    void begin_page(int page)
    {
        path_ = page_file_name(prefix_, page, "g3");
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) throw OutputError(path_ + ": cannot be created: " + std::strerror(errno));
    }
    void write(const std::uint8_t* data, std::size_t size)
    {
        if (msb_first_) {
            chunk_.assign(data, data + size);
            reverse_bits(chunk_.data(), size);
            data = chunk_.data();
        }
        if (std::fwrite(data, 1, size, file_) != size) throw OutputError(path_ + ": cannot be written: " + std::strerror(errno));
    }
    void end_lines(G3PageCoder& coder) { coder.end_page(); }
    void end_page()
    {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) {
            const int saved = errno;
            std::remove(path_.c_str());
            throw OutputError(path_ + ": cannot be written: " + std::strerror(saved));
        }
    }
    void finish() {}

private:
    std::string prefix_;
    bool msb_first_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> chunk_;
};

class TiffPages {
public:
    TiffPages(TiffFaxWriter& writer, const FaxSurvey& survey) : writer_(writer), survey_(survey) {}

    void begin_page(int page)
    {
        if (page > survey_.result.pages) throw OutputError("the fax file changed while it was read");
        writer_.begin_page(page, survey_.result.pages, survey_.page_lines[static_cast<std::size_t>(page - 1)],
                           survey_.result.header.fine());
    }
    void write(const std::uint8_t* data, std::size_t size) { writer_.append(data, size); }
    // Class F strips end with the last line's EOL, without an end-of-page sequence.
    void end_lines(G3PageCoder&) {}
    void end_page() { writer_.end_page(); }
    void finish() { writer_.close(); }

private:
    TiffFaxWriter& writer_;
    const FaxSurvey& survey_;
};

}  // namespace

std::string page_file_name(const std::string& prefix, int page, const char* extension)
{
    return prefix + "-" + std::to_string(page) + "." + extension;
}

ViewStatus export_pbm(const std::string& fax_path, const std::string& prefix, std::FILE* err)
{
    auto make = [&prefix](int page, std::uint32_t lines, bool) {
        return std::make_unique<PbmPageWriter>(page_file_name(prefix, page, "pbm"), lines);
    };
    return export_images<PbmPageWriter>(fax_path, err, make);
}

ViewStatus export_png(const std::string& fax_path, const std::string& prefix, std::FILE* err)
{
    auto make = [&prefix](int page, std::uint32_t lines, bool fine) {
        return std::make_unique<PngPageWriter>(page_file_name(prefix, page, "png"), lines, !fine);
    };
    return export_images<PngPageWriter>(fax_path, err, make);
}

ViewStatus export_tiff(const std::string& fax_path, const std::string& tiff_path, std::FILE* err)
{
    const FaxSurvey survey = survey_fax(fax_path, err);
    if (survey.result.status == FaxReadStatus::unreadable) return ViewStatus::unreadable;
    if (!clean_for_copy(survey, fax_path, "TIFF file", err)) return ViewStatus::faulty;
    try {
        TiffFaxWriter writer(tiff_path);
        TiffPages pages(writer, survey);
        return export_coded(fax_path, err, pages, survey);
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
}

ViewStatus export_g3(const std::string& fax_path, const std::string& prefix, bool msb_first, std::FILE* err)
{
    const FaxSurvey survey = survey_fax(fax_path, err);
    if (survey.result.status == FaxReadStatus::unreadable) return ViewStatus::unreadable;
    if (!clean_for_copy(survey, fax_path, "G3 page", err)) return ViewStatus::faulty;
    G3Files files(prefix, msb_first);
    return export_coded(fax_path, err, files, survey);
}

}  // namespace telk
