/*
 * Returns the converter's shared module state to its starting values, then lets a test create and
 * read back one fax file. The constructor resets before it applies the caller's settings and
 * writes the header. finish() closes the file before reading it, and the destructor closes an
 * unfinished one.
 */
#include "converter_state.h"

#include <cstdio>
#include <cstring>

#include "driver.h"
#include "fax_writer.h"
#include "font.h"
#include "pcx_input.h"
#include "settings.h"
#include "text_input.h"
#include "text_rasteriser.h"

namespace {

const Settings start_settings = settings;

}  // namespace

void reset_converter()
{
    settings = start_settings;
    first_error = 0;
    font = builtin_font();
    init_font_tables();
    for (PcxSource& source : pcx_sources) {
        if (source.file != nullptr) std::fclose(source.file);
        source = PcxSource{};
    }
    pcx_offset = 0;
    open_pcx_count = 0;
    std::memset(scan_line, 0xFF, sizeof scan_line);
    underline_on = 0;
    text_length = 0;
    text_line[0] = '\0';
    if (fax.file != nullptr) std::fclose(fax.file);
    fax.file = nullptr;
    fax.created_regular_file = false;
}

FaxFixture::FaxFixture(const std::function<void()>& configure)
{
    reset_converter();
    if (configure) configure();
    std::snprintf(output_name, sizeof output_name, "%s", (dir_ / "test.fax").c_str());
    create_fax();
    write_header();
}

FaxFixture::~FaxFixture()
{
    if (!finished_ && fax.file != nullptr) {
        std::fclose(fax.file);
        fax.file = nullptr;
    }
}

Bytes FaxFixture::finish()
{
    finished_ = true;
    close_fax();
    return read_file(dir_ / "test.fax");
}

Bytes FaxFixture::finish_coded()
{
    Bytes bytes = finish();
    // finish() must have given at least 18 bytes, or the range would begin past its end.
    return Bytes(bytes.begin() + 18, bytes.end());
}
