#include "fax_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fax/fax_reader.h"

// The checking is the library's fax reader with the converter's conventions switched on;
// this layer keeps what the fuzz targets compare (the layout, the rows with 1 white) and
// the checks that only hold for a whole run of the converter.

namespace {

class LayoutSink : public telk::FaxSink {
public:
    explicit LayoutSink(FaxLayout& layout) : layout_(layout) {}

    std::string first_fault;

    void page_begin(int) override
    {
        top_ = true;
        white_top_ = 0;
    }
    void rows(int, std::uint32_t, std::uint32_t count, const std::uint8_t* data) override
    {
        // A word at a time: every input decodes pages of a thousand lines and more. Past
        // the white top of the page, only kept rows need looking at.
        constexpr int words = telk::fax_row_bytes / 8;
        for (std::uint32_t y = 0; y < count && (top_ || layout_.keep_rows); ++y) {
            const std::uint8_t* row = data + static_cast<std::size_t>(y) * telk::fax_row_bytes;
            std::uint64_t row_words[words];
            std::memcpy(row_words, row, sizeof row_words);
            std::uint64_t ink = 0;
            for (std::uint64_t& word : row_words) {
                ink |= word;
                word = ~word;  // the targets compare rows with 1 white
            }
            top_ = top_ && ink == 0;
            if (top_) ++white_top_;
            if (layout_.keep_rows) {
                const auto* kept = reinterpret_cast<const std::uint8_t*>(row_words);
                layout_.row_bytes.insert(layout_.row_bytes.end(), kept, kept + sizeof row_words);
            }
        }
    }
    void page_end(const telk::FaxPageSummary& page) override
    {
        layout_.lines_per_page.push_back(static_cast<int>(page.lines));
        layout_.end_of_page_eols.push_back(page.end_of_page_eols);
        layout_.white_top_lines.push_back(white_top_);
    }
    void fault(const telk::FaxFault& fault) override
    {
        if (first_fault.empty()) first_fault = telk::describe(fault);
    }

private:
    FaxLayout& layout_;
    bool top_ = true;
    int white_top_ = 0;
};

}  // namespace

void invariant_broken(const std::string& what)
{
    std::fprintf(stderr, "\n*** fax invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string check_fax(const uint8_t* data, std::size_t size, FaxLayout& layout)
{
    const bool keep_rows = layout.keep_rows;
    layout = FaxLayout{};
    layout.keep_rows = keep_rows;
    LayoutSink sink(layout);
    telk::FaxReadOptions options;
    options.writer_conventions = true;
    // Small bands: the reader clears its band buffer for every file, and every input
    // checks a file or two of a page at most.
    options.band_lines = 16;
    telk::FaxMemorySource source(data, size);
    const telk::FaxReadResult result = telk::read_fax(source, sink, options);
    if (result.status == telk::FaxReadStatus::unreadable) return result.unreadable_reason;
    layout.flags = result.header.flags;
    layout.page_count = result.header.page_count;
    return sink.first_fault;
}

FaxLayout require_well_formed_fax(const char* path, int expected_flags, bool keep_rows)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) invariant_broken(std::string("fax file missing: ") + path);
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);

    FaxLayout layout;
    layout.keep_rows = keep_rows;
    const std::string fault = check_fax(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout);
    layout.file = std::move(bytes);
    if (!fault.empty()) invariant_broken(fault);
    if (layout.flags != expected_flags)
        invariant_broken("header flags " + std::to_string(layout.flags) + ", expected " + std::to_string(expected_flags));
    if (layout.end_of_page_eols.back() != 6) invariant_broken("the last page does not end with 6 EOLs");
    for (std::size_t p = 0; p < layout.white_top_lines.size(); ++p)
        if (layout.white_top_lines[p] < 8) invariant_broken("page " + std::to_string(p + 1) + " does not begin with 8 white lines");
    return layout;
}
