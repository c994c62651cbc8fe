/*
 * Gives a fuzz input a directory of its own, drives the converter's parts in it and aborts through
 * invariant_broken when a rule fails. A WiredRun works on a Scratch and records errors; start_fax
 * comes before finish_fax, which checks the file against the flags that start_fax stored.
 * take_outcome then keeps the first error and the fax bytes and deletes the file, so that
 * check_program_agrees can run the whole converter in the same directory and compare. The sample
 * font and image are built in memory.
 */
#include "harness.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <span>
#include <unistd.h>

#include "common/font_header.h"
#include "image/input_kind.h"
#include "run/run.h"

namespace fuzz {

namespace {

void put16(std::string& bytes, std::size_t at, int value)
{
    // Low byte first: 39 becomes 0x27, 0x00.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

std::string font_record(telk::FontHeader header, const std::string& widths, const std::string& glyphs)
{
    // The size is taken from the glyphs, so header and data agree; it has 16 bits, so the glyphs
    // must stay below 65,536 bytes.
    header.bitmap_size = static_cast<uint16_t>(glyphs.size());
    uint8_t bytes[telk::font_header_size];
    telk::encode_font_header(header, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + widths + glyphs;
}

// A stream that drops what is written to it without a system call (the programs flush
// their diagnostics line by line), made once for every input: what goes there is never
// read.
std::FILE* null_stream()
{
    static std::FILE* const null = [] {
        cookie_io_functions_t drop{};
        // Reports the full size as written; a smaller count would put the stream into its error
        // state.
        drop.write = [](void*, const char*, std::size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
        return fopencookie(nullptr, "w", drop);
    }();
    if (null == nullptr) invariant_broken("cannot make a stream that drops what it is given");
    return null;
}

// Where scratch directories are made: in memory when the system offers it, since every
// input makes one.
std::string scratch_base()
{
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp";
}

}  // namespace

Scratch::Scratch()
{
    std::string pattern = scratch_base() + "/telk-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) invariant_broken("cannot create a scratch directory");
    // mkdtemp replaces the X's in place, so the path is copied only after the call.
    path_ = pattern;
    if (std::getenv("TELK_FUZZ_VERBOSE") != nullptr) {
        messages_ = stdout;
        diagnostics_ = stderr;
    } else {
        messages_ = diagnostics_ = null_stream();
    }
}

Scratch::~Scratch()
{
    // The streams are flushed but not closed: standard output and the dropping stream are shared
    // with the Scratch objects that come later.
    std::fflush(messages_);
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            unlink(path_of(entry->d_name).c_str());
        }
        closedir(dir);
    }
    // rmdir takes only an empty directory, so the files have to be unlinked first.
    rmdir(path_.c_str());
}

std::string Scratch::path_of(const char* name) const
{
    return path_ + "/" + name;
}

void Scratch::write(const char* name, const uint8_t* data, std::size_t size) const
{
    std::FILE* file = std::fopen(path_of(name).c_str(), "wb");
    if (file == nullptr) invariant_broken(std::string("cannot write the scratch file ") + name);
    // An empty file skips fwrite, so `data` may be null when `size` is 0; fopen has already
    // created or truncated the file.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose writes out what stdio still buffers, so its result counts as much as that of fwrite.
    if ((std::fclose(file) != 0) | !written) invariant_broken(std::string("short write to the scratch file ") + name);
}

void Scratch::write(const char* name, const std::string& bytes) const
{
    write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::string> Scratch::read(const char* name) const
{
    std::FILE* file = std::fopen(path_of(name).c_str(), "rb");
    // A missing file is an answer, not a failure: check_program_agrees tells by it that a run left
    // no fax.
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it must be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) invariant_broken(std::string("cannot read the scratch file ") + name);
    return bytes;
}

void Scratch::remove(const char* name) const
{
    unlink(path_of(name).c_str());
}

bool Scratch::empty() const
{
    DIR* dir = opendir(path_.c_str());
    // Aborts rather than answering, since a directory that cannot be listed would otherwise pass
    // for an empty one.
    if (dir == nullptr) invariant_broken("cannot list the scratch directory");
    bool found = false;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) found = true;
    closedir(dir);
    return !found;
}

// Members are built in the order of their declaration, so files and console exist by the time
// context is made from them.
WiredSurroundings::WiredSurroundings(const Scratch& scratch, telk::Variant variant, telk::ErrorSink& errors)
    : files(scratch.path()), console(scratch.messages(), scratch.diagnostics()), context{variant, files, console, errors}
{
}

// The order of the bases matters: the ErrorSink base exists before *this is handed on as the sink,
// and WiredSurroundings has built context before RunParts takes it. The run keeps a reference to
// `scratch`, which must outlive it.
WiredRun::WiredRun(const Scratch& scratch, telk::Variant variant)
    : WiredSurroundings(scratch, variant, *this), RunParts(context), scratch_(scratch)
{
    telk::init_font_tables(font);
}

void WiredRun::raise_error(int16_t code)
{
    // 0 stands for no error yet, so later errors leave the first one in place; the program's exit
    // status is compared with it.
    if (first_error == 0) first_error = code;
    errors.push_back(code);
    // Thrown only after the code is recorded, so a stopped run still has its first_error.
    // until_stopped catches it.
    if (settings.stop_on_error) throw telk::RunStopped{};
}

void WiredRun::start_fax()
{
    // Kept from the moment the header is written, so that finish_fax expects what the header says
    // even if the settings change during the run. Fine resolution with MR coding gives 3.
    expected_flags_ = (settings.high_resolution ? 1 : 0) | (settings.mr_coding ? 2 : 0);
    fax.create_fax(fax_name);
    fax.write_header(settings.high_resolution, settings.mr_coding);
}

void WiredRun::check_slots() const
{
    int occupied = 0;
    for (const telk::PcxSource& source : images.pcx_sources)
        if (source.file != nullptr) ++occupied;
    if (occupied != images.open_pcx_count)
        invariant_broken("open_pcx_count " + std::to_string(images.open_pcx_count) + " but " +
                         std::to_string(occupied) + " slots occupied");
}

void WiredRun::check_first_error(std::initializer_list<int16_t> allowed) const
{
    // Only the first error is judged; what follows it may have any code.
    if (first_error == 0) return;
    for (const int16_t code : allowed)
        if (code == first_error) return;
    invariant_broken("unexpected first error " + std::to_string(first_error));
}

FaxLayout WiredRun::finish_fax(bool keep_rows)
{
    // Each turn codes one scan line, until no image is open. Checking the slots on every turn
    // catches a wrong count at the line where it arises.
    while (images.open_pcx_count > 0) {
        images.fill_scan_line();
        coder.encode_scan_line(images.scan_line);
        check_slots();
    }
    end_page();
    fax.close_fax();
    check_slots();
    // The check reads the file by its path, so the fax must be closed before it.
    FaxLayout layout = require_well_formed_fax(scratch_.path_of(fax_name).c_str(), expected_flags_, keep_rows);
    // The bytes move into the run, so callers get them from finished_fax() and must not rely on
    // the `file` member of the returned layout.
    finished_fax_ = std::move(layout.file);
    return layout;
}

WiredOutcome take_outcome(const Scratch& scratch, const WiredRun& run, bool finished)
{
    WiredOutcome outcome{run.first_error, std::nullopt};
    // An unfinished run leaves the optional empty, which check_program_agrees takes to mean that
    // no fax file may exist.
    if (finished) outcome.fax = run.finished_fax();
    // The program writes its fax under the same name, so a file left here could be mistaken for
    // its output.
    scratch.remove(fax_name);
    return outcome;
}

void check_program_agrees(const Scratch& scratch, telk::Variant variant, const std::vector<std::string>& args,
                          const WiredOutcome& wired)
{
    telk::RunConfig config;
    config.variant = variant;
    config.messages = scratch.messages();
    config.diagnostics = scratch.diagnostics();
    config.directory = scratch.path();
    const int status = telk::run_converter(config, std::span<const std::string>(args));
    // With no error both sides are 0.
    if (status != wired.first_error)
        invariant_broken("the program ended with status " + std::to_string(status) + ", the first error was " +
                         std::to_string(wired.first_error));
    const std::optional<std::string>& wired_fax = wired.fax;
    const std::optional<std::string> fax = scratch.read(fax_name);
    scratch.remove(fax_name);
    if (!wired_fax.has_value()) {
        if (fax.has_value()) invariant_broken("a run stopped by stop-on-error left its fax file");
        return;
    }
    if (!fax.has_value()) invariant_broken("the program left no fax file");
    if (*fax != *wired_fax) invariant_broken("the program wrote other fax bytes than the wired run");
}

bool rendered_by_ghostscript(const uint8_t* data, std::size_t size)
{
    // The converter looks at no more than the first input_kind_bytes.
    const telk::InputKind kind = telk::input_kind(data, size < telk::input_kind_bytes ? size : telk::input_kind_bytes);
    return kind == telk::InputKind::pdf || kind == telk::InputKind::postscript;
}

bool rendered_by_ghostscript(const std::string& bytes)
{
    return rendered_by_ghostscript(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

namespace {

std::string make_sample_font_file()
{
    std::string file = "TELKFNT";
    file += '\2';

    telk::FontHeader fixed{};
    std::memcpy(fixed.name, "FUZZ 8x8", 8);
    fixed.kind = 'F';
    fixed.resolution = 'L';
    fixed.cell_width = 8;
    fixed.cell_height = 8;
    fixed.first_char = 32;
    fixed.last_char = 126;
    std::string glyphs;
    for (int c = 32; c <= 126; ++c)
        for (int row = 0; row < 8; ++row) glyphs += static_cast<char>(c == ' ' ? 0xFF : ~(c * 7 + row * 13));
    file += font_record(fixed, "", glyphs);

    telk::FontHeader proportional{};
    std::memcpy(proportional.name, "FUZZ PROP", 9);
    proportional.kind = 'P';
    proportional.resolution = 'H';
    proportional.underline_row = 7;
    proportional.underline_rows = 2;
    proportional.cell_width = 12;
    proportional.cell_height = 12;
    proportional.first_char = 0;
    proportional.last_char = 255;
    std::string widths;
    glyphs.clear();
    for (int c = 0; c <= 255; ++c) {
        // Widths run from 0 to 18, so the glyphs take 0 to 3 bytes a row: code 19 has no glyph
        // bytes at all, code 18 has 3 * 12 = 36, and its width exceeds the cell width of 12.
        const int width = c % 19;
        widths += static_cast<char>(width);
        for (int row = 0; row < 12; ++row)
            for (int b = 0; b < (width + 7) / 8; ++b) glyphs += static_cast<char>(~((c + row) * (b + 3)));
    }
    file += font_record(proportional, widths, glyphs);
    return file;
}

std::string make_sample_pcx_file()
{
    // 40 pixels fill 5 bytes; the sixth pads the line to the even length that PCX asks for.
    constexpr int width = 40, height = 30, bytes_per_line = 6;
    std::string file(128, '\0');
    // The PCX header: run-length coding in byte 2, one bit per pixel in byte 3, one plane in byte
    // 65. Offsets 8 and 10 hold the last column and row, 39 and 29, as the first ones are left at
    // 0.
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 1;
    put16(file, 8, width - 1);
    put16(file, 10, height - 1);
    file[65] = 1;
    put16(file, 66, bytes_per_line);
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < bytes_per_line; ++b) {
            uint8_t byte = 0xFF;
            for (int bit = 0; bit < 8; ++bit)
                if ((b * 8 + bit + y) % 7 == 0) byte &= static_cast<uint8_t>(~(0x80 >> bit));
            // A byte with both top bits set would be read as a run count, so it is written as a
            // run of one: 0xFD becomes 0xC1 0xFD, while 0x7E stands as it is.
            if ((byte & 0xC0) == 0xC0) file += static_cast<char>(0xC1);
            file += static_cast<char>(byte);
        }
    }
    return file;
}

}  // namespace

const std::string& sample_font_file()
{
    // Built at the first call, so a target that never asks for the font does not pay for it.
    static const std::string file = make_sample_font_file();
    return file;
}

const std::string& sample_pcx_file()
{
    static const std::string file = make_sample_pcx_file();
    return file;
}

}  // namespace fuzz
