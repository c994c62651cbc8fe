/*
 * Turns a fax file into page images (PBM or PNG), one TIFF file, or one G3 file per page. Each
 * export surveys the fax first, then has the output names checked, and only then lets
 * SurveyedFax::write drive a sink page by page. The survey supplies the page count, the line
 * counts and the resolution that writers need before a page's first line arrives. Images are made
 * from decoded rows and tolerate a faulty fax, while TIFF and G3 pass the coded lines on and
 * demand a clean one.
 */
#include "view/fax_export.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include "fax/fax_reader.h"
#include "view/fax_survey.h"
#include "view/surveyed_fax.h"
#include "view/g3_page_coder.h"
#include "view/output_error.h"
#include "view/output_file.h"
#include "view/pbm_page_writer.h"
#include "view/png_page_writer.h"
#include "view/tiff_fax_writer.h"

namespace telk {

namespace {

// Coded bytes gathered before they are handed to the output.
constexpr std::size_t output_chunk = 1 << 16;

// The names of the page files PREFIX-1.EXT ... for every page surveyed.
std::vector<std::string> page_files(const std::string& prefix, const FaxSurvey& survey, const char* extension)
{
    // With the prefix "out" and two pages this gives "out-1.pbm" and "out-2.pbm"; with "-" it
    // gives "-" once per page.
    std::vector<std::string> names;
    for (int page = 1; page <= survey.result.pages; ++page) names.push_back(page_file_name(prefix, page, extension));
    return names;
}

// Writes one image file per page through Writer (PbmPageWriter or PngPageWriter).
template <typename Writer, typename Make>
class ImageSink : public FaxSink {
public:
    // The survey is held by reference and must outlive the sink; make is copied.
    ImageSink(const FaxSurvey& survey, Make make) : survey_(survey), make_(make) {}

    void page_begin(int page) override
    {
        // Pages count from 1 and page_lines from 0. If the survey found two pages and a third
        // turns up now, this stops the export before page_lines[2] is read past the end.
        if (page > static_cast<int>(survey_.page_lines.size())) throw OutputError("the fax file changed while it was read");
        writer_ = make_(page, survey_.page_lines[static_cast<std::size_t>(page - 1)], survey_.result.header.fine());
    }
    // The page and position arguments are dropped, so rows must arrive in order.
    void rows(int, std::uint32_t, std::uint32_t count, const std::uint8_t* data) override { writer_->write_rows(data, count); }
    void page_end(const FaxPageSummary&) override
    {
        // Reached only for a page that came to its end; after an exception the writer is destroyed
        // with the sink, without this call.
        writer_->close();
        writer_.reset();
    }

private:
    const FaxSurvey& survey_;
    Make make_;
    std::unique_ptr<Writer> writer_;
};

template <typename Writer, typename Make>
ViewStatus export_images(const std::string& fax_path, const std::string& prefix, const char* extension, std::FILE* err,
                         Make make)
{
    SurveyedFax fax(fax_path);
    const ViewStatus surveyed = fax.survey(err);
    // Faults do not stop an image export; any other status but clean does.
    if (surveyed != ViewStatus::clean && surveyed != ViewStatus::faulty) return surveyed;
    if (fax.result().result.pages == 0) {
        std::fprintf(err, "telkview: %s: no page to write\n", fax_path.c_str());
        return ViewStatus::faulty;
    }
    // Every page's name is checked before the first file is opened, so a refusal leaves no partial
    // set of pages.
    if (!fax.outputs_allowed(page_files(prefix, fax.result(), extension), err)) return ViewStatus::output_failed;
    const std::optional<FileIdentity> input = fax.input().identity();
    // Captures by reference, which holds because the sink is used only until this function
    // returns.
    auto make_page = [&](int page, std::uint32_t lines, bool fine) {
        return make(page_file_name(prefix, page, extension), input, lines, fine);
    };
    ImageSink<Writer, decltype(make_page)> sink(fax.result(), make_page);
    FaxReadOptions options;
    options.rows = true;
    return fax.write(sink, options, err);
}

// Hands each page's coded data, EOL-led and without tag bits, to `output`.
template <typename Output>
class CodedSink : public FaxSink {
public:
    // Output must provide begin_page, write, end_lines and end_page, called from here for each
    // page, and finish, which export_coded calls once after the last page.
    explicit CodedSink(Output& output) : output_(output) {}

    void page_begin(int page) override
    {
        coder_.begin_page();
        output_.begin_page(page);
    }
    void line_codes(int, std::uint32_t, const std::uint8_t* bits, std::size_t bit_count) override
    {
        coder_.add_line(bits, bit_count);
        // Tested after the whole line is added, so a chunk can exceed 65536 bytes: 65530 held plus
        // a line of 20 hands on 65550.
        if (coder_.size() >= output_chunk) drain();
    }
    void page_end(const FaxPageSummary&) override
    {
        // The order matters: end_lines may still add codes to the coder, drain hands them on, and
        // only then may the output close the page.
        output_.end_lines(coder_);
        drain();
        output_.end_page();
    }

private:
    void drain()
    {
        // Written before dropped, or the bytes would be lost.
        output_.write(coder_.data(), coder_.size());
        coder_.drop_finished();
    }

    Output& output_;
    G3PageCoder coder_;
};

template <typename Output>
ViewStatus export_coded(SurveyedFax& fax, Output& output, std::FILE* err)
{
    CodedSink<Output> sink(output);
    FaxReadOptions options;
    options.rows = false;
    options.codes = true;
    const ViewStatus status = fax.write(sink, options, err);
    // A read that did not end clean skips finish, so a TIFF file is then never closed as complete.
    if (status != ViewStatus::clean) return status;
    try {
        output.finish();
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
    return ViewStatus::clean;
}

// The survey of a file whose coded data is to be handed on: it must be clean. Returns
// clean to go on, or the status to end with.
ViewStatus survey_for_copy(SurveyedFax& fax, const char* what, std::FILE* err)
{
    // Only a faulty survey gets the extra message here; other statuses are passed back as they
    // are.
    const ViewStatus status = fax.survey(err);
    if (status == ViewStatus::faulty)
        std::fprintf(err, "telkview: %s: the file has faults, so no %s is written\n", fax.input().path().c_str(), what);
    return status;
}

class G3Files {
public:
    G3Files(const std::string& prefix, const std::optional<FileIdentity>& input, bool msb_first, UnfinishedFiles* unfinished)
        : prefix_(prefix), input_(input), msb_first_(msb_first), unfinished_(unfinished)
    {
    }

    void begin_page(int page)
    {
        file_.emplace(page_file_name(prefix_, page, "g3"), input_, OutputFile::Access::sequential, unfinished_);
    }
    void write(const std::uint8_t* data, std::size_t size)
    {
        if (msb_first_) {
            // The reversal works on a copy, because data belongs to the coder, which goes on using
            // its buffer after this call.
            chunk_.assign(data, data + size);
            reverse_bits(chunk_.data(), size);
            data = chunk_.data();
        }
        if (std::fwrite(data, 1, size, file_->stream()) != size) file_->fail("cannot be written", errno);
    }
    // Puts the end of the page into the coder, not the file; the drain that follows in CodedSink
    // writes it.
    void end_lines(G3PageCoder& coder) { coder.end_page(); }
    void end_page()
    {
        // An exception earlier in the page bypasses the commit, so only pages written to their end
        // are committed.
        file_->commit();
        file_.reset();
    }
    // Nothing is left to do, as each page was committed at its own end.
    void finish() {}

private:
    std::string prefix_;
    std::optional<FileIdentity> input_;
    bool msb_first_;
    UnfinishedFiles* unfinished_;
    std::optional<OutputFile> file_;  // the page being written
    std::vector<std::uint8_t> chunk_;
};

// Gathers all pages in one TIFF file; the writer and the survey are borrowed and must outlive this
// object.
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
    // Comes once, after the last page, and only when the whole read was clean.
    void finish() { writer_.close(); }

private:
    TiffFaxWriter& writer_;
    const FaxSurvey& survey_;
};

}  // namespace

std::string page_file_name(const std::string& prefix, int page, const char* extension)
{
    // "-" sends every page to standard output, one after the other.
    if (prefix == "-") return prefix;
    // The number is not padded, so "out-10.png" sorts before "out-2.png".
    return prefix + "-" + std::to_string(page) + "." + extension;
}

ViewStatus export_pbm(const std::string& fax_path, const std::string& prefix, std::FILE* err, UnfinishedFiles* unfinished)
{
    // The resolution flag is ignored here; only the PNG export passes it on.
    auto make = [unfinished](const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t lines, bool) {
        return std::make_unique<PbmPageWriter>(path, input, lines, unfinished);
    };
    return export_images<PbmPageWriter>(fax_path, prefix, "pbm", err, make);
}

ViewStatus export_png(const std::string& fax_path, const std::string& prefix, std::FILE* err, UnfinishedFiles* unfinished)
{
    auto make = [unfinished](const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t lines,
                             bool fine) { return std::make_unique<PngPageWriter>(path, input, lines, !fine, unfinished); };
    return export_images<PngPageWriter>(fax_path, prefix, "png", err, make);
}

ViewStatus export_tiff(const std::string& fax_path, const std::string& tiff_path, std::FILE* err, UnfinishedFiles* unfinished)
{
    SurveyedFax fax(fax_path);
    const ViewStatus surveyed = survey_for_copy(fax, "TIFF file", err);
    if (surveyed != ViewStatus::clean) return surveyed;
    if (!fax.outputs_allowed({tiff_path}, err)) return ViewStatus::output_failed;
    // Covers the writer's constructor too, so a failure to open the TIFF file also ends as
    // output_failed.
    try {
        TiffFaxWriter writer(tiff_path, fax.input().identity(), unfinished);
        TiffPages pages(writer, fax.result());
        return export_coded(fax, pages, err);
    } catch (const OutputError& error) {
        std::fprintf(err, "telkview: %s\n", error.what());
        return ViewStatus::output_failed;
    }
}

ViewStatus export_g3(const std::string& fax_path, const std::string& prefix, bool msb_first, std::FILE* err,
                     UnfinishedFiles* unfinished)
{
    SurveyedFax fax(fax_path);
    const ViewStatus surveyed = survey_for_copy(fax, "G3 page", err);
    if (surveyed != ViewStatus::clean) return surveyed;
    if (!fax.outputs_allowed(page_files(prefix, fax.result(), "g3"), err)) return ViewStatus::output_failed;
    G3Files files(prefix, fax.input().identity(), msb_first, unfinished);
    return export_coded(fax, files, err);
}

}  // namespace telk
