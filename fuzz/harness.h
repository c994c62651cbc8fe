#pragma once
// What the fuzz targets share: a scratch directory for the files of one input, the
// converter's parts wired together as a run wires them (for targets that drive the
// subsystems themselves and look at their state between steps), the converter's run as
// the programs call it, and the checks made after every run.
//
// Nothing here outlives one input: each input gets its own scratch directory, message
// stream and runs, so no input can see what another left. One build fuzzes and replays
// both variants of the converter: the targets that read an input alone try it with each,
// and those that run the converter whole take the variant from a bit of the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/run_context.h"
#include "common/variant.h"
#include "fax_check.h"
#include "run/run_parts.h"

namespace fuzz {

// Every input is tried with each of them in turn, by the targets that try both.
inline constexpr telk::Variant variants[] = {telk::Variant::telk2, telk::Variant::dos};

// The variant an input is tried with, from one bit of it, by the targets that run the
// converter whole: trying both would halve the inputs a second, and the fuzzer reaches
// both by flipping the bit.
inline constexpr telk::Variant variant_of(bool dos)
{
    return dos ? telk::Variant::dos : telk::Variant::telk2;
}

// The name of the fax file that every run of an input writes in its scratch directory.
inline constexpr const char* fax_name = "out.fax";

// The scratch directory of one input (in /dev/shm when there is one), removed with every
// file in it when the object goes, and the streams the converter's messages and
// diagnostics go to: a stream that drops them, or standard output and standard error
// when TELK_FUZZ_VERBOSE is set.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    // Path of `name` in the directory.
    std::string path_of(const char* name) const;
    // Writes a file of the directory.
    void write(const char* name, const uint8_t* data, std::size_t size) const;
    void write(const char* name, const std::string& bytes) const;
    // The bytes of a file of the directory; nothing when there is no such file.
    std::optional<std::string> read(const char* name) const;
    // Deletes a file of the directory, if it is there.
    void remove(const char* name) const;
    // True when the directory holds no file.
    bool empty() const;
    std::FILE* messages() const { return messages_; }
    std::FILE* diagnostics() const { return diagnostics_; }

private:
    std::string path_;
    std::FILE* messages_;
    std::FILE* diagnostics_;
};

// One run's parts wired together as the run wires them, over a scratch directory that
// relative names resolve to. Errors are recorded (the first in first_error, all of them
// in `errors`); under stop-on-error raise_error throws telk::RunStopped, as the run does.
// The surroundings of a wired run: names resolve in the scratch directory, messages go
// to its streams.
struct WiredSurroundings {
    WiredSurroundings(const Scratch& scratch, telk::Variant variant, telk::ErrorSink& errors);

    telk::Files files;
    telk::Console console;
    telk::RunContext context;
};

class WiredRun final : public telk::ErrorSink, public WiredSurroundings, public telk::RunParts {
public:
    // The parts as a run of `variant` starts them: default settings, the built-in font
    // with its tables laid out, no image open, no fax file.
    WiredRun(const Scratch& scratch, telk::Variant variant);
    WiredRun(const WiredRun&) = delete;
    WiredRun& operator=(const WiredRun&) = delete;

    void raise_error(int16_t code) override;
    // Creates the fax file fax_name and writes its header from the settings, as the run
    // does once the command line is read.
    void start_fax();
    // Finishes the run as the run does: codes the rest of every image still open, ends
    // the last page and closes the fax file. Then checks the file (see fax_check.h) and
    // the image slots; aborts when anything is broken. Returns what the file holds (with
    // every line's pixels when `keep_rows` is set).
    FaxLayout finish_fax(bool keep_rows = false);
    // The bytes of the fax file that finish_fax checked; empty before.
    const std::string& finished_fax() const { return finished_fax_; }
    // Aborts unless open_pcx_count equals the number of occupied image slots.
    void check_slots() const;
    // Aborts unless first_error is 0 or one of `allowed`.
    void check_first_error(std::initializer_list<int16_t> allowed) const;

    // Runs `steps`, which are to end with finish_fax. Returns false when stop-on-error
    // stopped them: the fax file is then closed unfinished and deleted, as the run deletes
    // it, so that only a finished run leaves a fax file behind.
    template <typename Steps>
    bool until_stopped(Steps steps)
    {
        try {
            steps();
            return true;
        } catch (const telk::RunStopped&) {
            fax.abandon();
            fax.remove_fax_file();
            return false;
        }
    }

private:
    const Scratch& scratch_;
    int expected_flags_ = 0;
    std::string finished_fax_;

public:
    int16_t first_error = 0;
    std::vector<int16_t> errors;
};

// What a wired run of an input left, to compare the program's run of it with.
struct WiredOutcome {
    int16_t first_error = 0;
    std::optional<std::string> fax;  // none when stop-on-error stopped the run
};

// Takes what `run` left (`finished`: its steps ran to the end, finish_fax included) and
// removes its fax file.
WiredOutcome take_outcome(const Scratch& scratch, const WiredRun& run, bool finished);

// Runs the converter as telk2 (or telk, by the variant) runs it with the command line
// `args`, in the scratch directory, its messages to the scratch's streams, and checks it
// against the wired run of the same input: the status must be the wired run's first
// error; a run stopped by stop-on-error must leave no fax file, and any other run the
// very bytes that the wired run wrote. The program's fax file is deleted after.
void check_program_agrees(const Scratch& scratch, telk::Variant variant, const std::vector<std::string>& args,
                          const WiredOutcome& wired);

// True when the converter hands a file that begins with these bytes to Ghostscript: a
// PDF or PostScript document, told by input_kind from the same first bytes. Every open of
// one starts a Ghostscript process, which costs as much as a hundred other inputs, and
// once the fuzzer has learnt "%!" and "%PDF-" from the comparisons, such opens take most
// of its time: the targets that open files skip these inputs. What the converter reads
// back from Ghostscript is fuzzed by the pgm_stream target, and the unit tests run
// Ghostscript itself.
bool rendered_by_ghostscript(const uint8_t* data, std::size_t size);
bool rendered_by_ghostscript(const std::string& bytes);

// A small valid font file of two fonts (a fixed 8 x 8 'L' font for 32..126 and a
// proportional 'H' font with an underline for 0..255), for targets that need one. Made
// once and never changed: every input of those targets writes it.
const std::string& sample_font_file();
// A small valid two-colour PCX image (40 x 30 pixels, diagonal stripes); made once.
const std::string& sample_pcx_file();

}  // namespace fuzz
