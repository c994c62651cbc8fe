#pragma once
// For unit tests of the converter's subsystems: one run's parts wired together as the run
// wires them, over a temporary directory that relative names resolve to, with the
// messages caught in memory. Every test builds its own, so nothing carries over.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/run_context.h"
#include "compose/font.h"
#include "compose/image_slots.h"
#include "compose/settings.h"
#include "compose/text_input.h"
#include "compose/text_rasteriser.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"
#include "run/run_parts.h"
#include "support.h"

// What surrounds the parts in a test: a temporary directory that relative names resolve
// to, the messages caught in memory and the diagnostics dropped.
class UnitRunSurroundings {
public:
    UnitRunSurroundings(telk::Variant variant, telk::ErrorSink& errors);
    ~UnitRunSurroundings();
    UnitRunSurroundings(const UnitRunSurroundings&) = delete;
    UnitRunSurroundings& operator=(const UnitRunSurroundings&) = delete;

    // Everything printed on the message stream so far.
    std::string messages();

    TempDir dir;

private:
    std::FILE* messages_stream_;
    char* messages_buffer_ = nullptr;
    std::size_t messages_size_ = 0;
    std::FILE* diagnostics_stream_;

public:
    telk::Files files;
    telk::Console console;
    telk::RunContext context;
};

class UnitRun final : public telk::ErrorSink, public UnitRunSurroundings, public telk::RunParts {
public:
    // The parts as a run of `variant` starts them: default settings, the built-in font
    // with its tables laid out, no image open, no fax file.
    explicit UnitRun(telk::Variant variant = telk::Variant::telk2);
    ~UnitRun();
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;

    // Creates the fax file "test.fax" in the directory and writes its header from the
    // settings, as the run does once the command line is read.
    void start_fax();
    // Finishes the fax file (close_fax) and returns all its bytes.
    Bytes finish();
    // The coded bytes after the 18 bytes of header and leading EOL.
    Bytes finish_coded();
    // Writes a file into the directory.
    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& text) const;

    // Records the code (the first one stays in first_error, all of them in `errors`);
    // under stop-on-error throws RunStopped, as the run does.
    void raise_error(int16_t code) override;

    int16_t first_error = 0;
    std::vector<int16_t> errors;
};
