#pragma once
// The parts of a run that the benchmarks drive, wired as the run wires them (RunParts):
// the built-in font, the default settings, no image open and a fax file in a temporary
// directory.
// keep_in_buffer() empties the writer's buffer whenever it holds more than 4 KB, so that
// no block is ever written and only the coding is timed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/run_context.h"
#include "reference_coder.h"
#include "run/run_parts.h"

// What surrounds the parts: a temporary directory that relative names resolve to,
// messages on the terminal.
class BenchSurroundings {
public:
    static constexpr telk::Variant variant = telk::Variant::telk2;

    explicit BenchSurroundings(telk::ErrorSink& errors)
        : directory_(make_directory()), files(directory_), context{variant, files, console, errors}
    {
    }
    ~BenchSurroundings() { std::filesystem::remove_all(directory_); }
    BenchSurroundings(const BenchSurroundings&) = delete;
    BenchSurroundings& operator=(const BenchSurroundings&) = delete;

    // Writes a file into the run's directory.
    void write(const std::string& name, const std::string& bytes) const
    {
        std::FILE* file = std::fopen((directory_ + "/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string path_of(const std::string& name) const { return directory_ + "/" + name; }

private:
    static std::string make_directory()
    {
        std::string path = (std::filesystem::temp_directory_path() / "telk-bench-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr) std::abort();
        return path;
    }

    std::string directory_;

public:
    telk::Files files;
    telk::Console console{stdout, stderr};
    telk::RunContext context;
};

class BenchRun final : public telk::ErrorSink, public BenchSurroundings, public telk::RunParts {
public:
    BenchRun() : BenchSurroundings(static_cast<telk::ErrorSink&>(*this)), RunParts(context)
    {
        telk::init_font_tables(font);
        settings.quiet = 1;
        fax.create_fax("bench.fax");
        fax.write_header(settings.high_resolution, settings.mr_coding);
    }
    ~BenchRun() { fax.abandon(); }
    BenchRun(const BenchRun&) = delete;
    BenchRun& operator=(const BenchRun&) = delete;

    // Nothing the benchmarks do raises an error; one that does shows in the results.
    void raise_error(int16_t code) override
    {
        if (first_error == 0) first_error = code;
    }

    // Starts the buffer afresh once it holds more than 4 KB (the bytes after byte_count
    // must be 0, as the writer keeps them).
    void keep_in_buffer()
    {
        if (fax.byte_count < 4096) return;
        std::memset(fax.buffer, 0, static_cast<std::size_t>(fax.byte_count));
        fax.byte_count = 0;
        fax.bit_index = 7;
    }

    // The coded stream so far: the blocks in the file after its 18 bytes of header and
    // leading EOL, then what is buffered.
    std::vector<uint8_t> coded() const
    {
        std::vector<uint8_t> bytes;
        std::FILE* file = std::fopen(path_of("bench.fax").c_str(), "rb");
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
        bytes.erase(bytes.begin(), bytes.begin() + 18);
        bytes.insert(bytes.end(), fax.buffer, fax.buffer + fax.byte_count);
        return bytes;
    }

public:
    int16_t first_error = 0;
};

// The 128-byte header of a two-colour PCX image 1728 pixels wide, 216 bytes a line; the
// benchmarks append the lines.
inline std::string full_width_pcx_header()
{
    std::string header(128, '\0');
    header[0] = 10;  // manufacturer
    header[3] = 1;   // bits per pixel
    header[65] = 1;  // planes
    header[8] = static_cast<char>(1727 & 0xFF);  // Xmax
    header[9] = static_cast<char>(1727 >> 8);
    header[66] = static_cast<char>(216);  // bytes per line
    return header;
}

// The same for the model coder: its buffer started afresh past 4 KB.
inline void keep_in_buffer(ReferenceCoder& model)
{
    if (model.byte_count < 4096) return;
    std::memset(model.buffer, 0, static_cast<std::size_t>(model.byte_count));
    model.byte_count = 0;
    model.bit_index = 7;
}
