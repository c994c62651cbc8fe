/*
 * Builds the parts of a run over a temporary directory for one test, with the test object itself
 * as the sink for their errors. The surroundings are the earlier base because RunParts takes the
 * context they hold. Tests call start_fax before finish, which closes the file and reads it back.
 */
#include "unit_run.h"

#include <cstdlib>

using namespace telk;

UnitRunSurroundings::UnitRunSurroundings(Variant variant, ErrorSink& errors)
    : messages_stream_(open_memstream(&messages_buffer_, &messages_size_)),
      diagnostics_stream_(std::fopen("/dev/null", "w")),
      files(dir.path()),
      console(messages_stream_, diagnostics_stream_),
      context{variant, files, console, errors}
{
}

UnitRunSurroundings::~UnitRunSurroundings()
{
    std::fclose(messages_stream_);
    // The buffer of open_memstream is the caller's to free, but only after fclose, which still
    // updates it.
    std::free(messages_buffer_);
    std::fclose(diagnostics_stream_);
}

std::string UnitRunSurroundings::messages()
{
    // The buffer address and size are current only after a flush.
    std::fflush(messages_stream_);
    return std::string(messages_buffer_, messages_size_);
}

UnitRun::UnitRun(Variant variant) : UnitRunSurroundings(variant, *this), RunParts(context)
{
    init_font_tables(font);
}

UnitRun::~UnitRun()
{
    fax.abandon();
}

void UnitRun::start_fax()
{
    fax.create_fax("test.fax");
    fax.write_header(settings.high_resolution, settings.mr_coding);
}

Bytes UnitRun::finish()
{
    fax.close_fax();
    return read_file(dir / "test.fax");
}

Bytes UnitRun::finish_coded()
{
    const Bytes bytes = finish();
    return Bytes(bytes.begin() + 18, bytes.end());
}

void UnitRun::write(const std::string& name, const Bytes& bytes) const
{
    write_file(dir / name, bytes);
}

void UnitRun::write(const std::string& name, const std::string& text) const
{
    write_file(dir / name, text);
}

void UnitRun::raise_error(int16_t code)
{
    if (first_error == 0) first_error = code;
    errors.push_back(code);
    if (settings.stop_on_error) throw RunStopped{};
}
