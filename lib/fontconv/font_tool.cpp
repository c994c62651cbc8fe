#include "fontconv/font_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/font_header.h"
#include "fontconv/bdf_reader.h"
#include "fontconv/font_file_output.h"
#include "fontconv/font_record.h"
#include "fontconv/gzip_input.h"
#include "fontconv/psf_reader.h"

namespace telk {

namespace {

const char usage_text[] =
    "Usage: telkfont [OPTION...] FONT... -o FILE\n"
    "       telkfont --help | --version\n";

const char help_text[] =
    "\n"
    "Makes one font file of telk2 and telk from BDF fonts (X11's bitmap fonts; PCF fonts\n"
    "become BDF with pcf2bdf) and PSF fonts (the Linux console's, PSF1 or PSF2), each\n"
    "gzip-compressed or not: one font per FONT, numbered from 0 in the order given, as\n"
    "/F0, /F1, ... and /FN:2,FILE select them. Glyphs go to their code page 437 codes\n"
    "(BDF fonts by their ISO 10646 or ISO 8859 encoding, PSF fonts by their Unicode table,\n"
    "else by position); a font whose glyphs all advance alike becomes a fixed font, any\n"
    "other a proportional one. The report names each font and the codes it has no glyph\n"
    "for.\n"
    "\n"
    "  -o, --output FILE      the font file to write; an existing FILE is replaced only\n"
    "                         when it is a font file, and never by an incomplete one\n"
    "Options that apply to the FONTs after them:\n"
    "  --resolution L|H       glyphs for normal (L) or fine (H) vertical resolution; by\n"
    "                         default H for a BDF font drawn for 150 dpi or more, else L\n"
    "  --range FIRST-LAST     only the codes FIRST to LAST (decimal or 0x hex), such as\n"
    "                         32-126, to fit a large font within the 24600 bytes of glyphs\n"
    "                         that telk2 loads\n"
    "  --name NAME            the font's name in the file (at most 15 characters); by\n"
    "                         default its family and pixel size\n"
    "  --paired-rows          rows in pairs that hold the same ink, so that an 'H' font\n"
    "                         keeps its one-row strokes at normal resolution, where\n"
    "                         one row of each pair is drawn (--no-paired-rows: as drawn)\n"
    "  --                     every later argument is a FONT\n"
    "\n"
    "Exit status: 0 written; 1 a wrong command line; 2 a font cannot be read, is damaged\n"
    "or does not fit the format (nothing is written); 3 the output is refused or cannot be\n"
    "written. More in the manual page telkfont(1).\n";

struct Source {
    std::string name;
    RecordOptions options;
};

// A number of a --range: decimal or 0x hexadecimal, 0 to 255.
bool parse_code(const std::string& text, int& code)
{
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 255 || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    code = static_cast<int>(value);
    return true;
}

bool read_whole_file(const std::string& name, std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > max_unpacked_font_size) {
            std::fclose(file);
            error = "larger than 64 MB, which no font comes near";
            return false;
        }
        if (got < sizeof chunk) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) error = std::strerror(reason);
    return !failed;
}

// The file's name without its directory and its font extensions: a PSF font's name.
std::string stem(const std::string& name)
{
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    for (const char* extension : {".gz", ".psfu", ".psf"})
        if (base.size() > std::strlen(extension) && base.ends_with(extension)) base.resize(base.size() - std::strlen(extension));
    return base;
}

}  // namespace

int FontTool::run(std::span<const std::string> args)
{
    std::vector<Source> sources;
    std::string output;
    RecordOptions current;
    bool names_only = false;

    auto usage_error = [&](const std::string& what) {
        console_.diagnose("telkfont: %s\n%s", what.c_str(), usage_text);
        return font_tool_usage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (names_only || arg.size() < 2 || arg[0] != '-') {
            sources.push_back({arg, current});
            continue;
        }
        if (arg == "--") {
            names_only = true;
            continue;
        }
        if (arg == "--help") {
            console_.print("%s%s", usage_text, help_text);
            return font_tool_done;
        }
        if (arg == "--version") {
            console_.print("telkfont %s\n", version_.c_str());
            return font_tool_done;
        }
        if (arg == "--paired-rows" || arg == "--no-paired-rows") {
            current.paired_rows = arg == "--paired-rows";
            continue;
        }
        // An option with its value in the same argument or in the next.
        std::string option = arg, value;
        bool has_value = false;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            option = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        } else if (arg.starts_with("-o") && arg.size() > 2) {
            option = "-o";
            value = arg.substr(2);
            has_value = true;
        }
        if (option != "-o" && option != "--output" && option != "--resolution" && option != "--range" && option != "--name")
            return usage_error("unknown option " + arg);
        if (!has_value) {
            if (i + 1 >= args.size()) return usage_error(option + " needs a value");
            value = args[++i];
        }
        if (option == "-o" || option == "--output") {
            if (value.empty()) return usage_error(option + " needs a file name");
            output = value;
        } else if (option == "--resolution") {
            if (value != "L" && value != "H" && value != "l" && value != "h")
                return usage_error("--resolution takes L (normal) or H (fine), not \"" + value + "\"");
            current.resolution = static_cast<char>(value[0] & ~0x20);
        } else if (option == "--range") {
            const auto dash = value.find('-', 1);
            int first = 0, last = 0;
            if (dash == std::string::npos || !parse_code(value.substr(0, dash), first) ||
                !parse_code(value.substr(dash + 1), last) || first > last)
                return usage_error("--range takes FIRST-LAST, codes from 0 to 255 (such as 32-126), not \"" + value + "\"");
            current.first_code = first;
            current.last_code = last;
        } else {
            if (value.empty() || value.size() > 15)
                return usage_error("--name takes 1 to 15 characters, not \"" + value + "\"");
            current.name = value;
        }
    }
    if (sources.empty()) return usage_error("no font named");
    if (output.empty()) return usage_error("no output file named (-o FILE)");
    if (sources.size() > 127) return usage_error("a font file holds at most 127 fonts, " + std::to_string(sources.size()) + " named");

    // Every font is read and converted before anything is written.
    std::vector<uint8_t> file(font_magic, font_magic + font_magic_size);
    file.push_back(static_cast<uint8_t>(sources.size()));
    std::vector<std::string> inputs;
    int status = font_tool_done;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Source& source = sources[n];
        inputs.push_back(source.name);
        const char* name = source.name.c_str();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_whole_file(source.name, bytes, error)) {
            console_.diagnose("telkfont: %s: %s\n", name, error.c_str());
            status = font_tool_bad_input;
            continue;
        }
        if (is_gzip(bytes)) {
            std::vector<uint8_t> unpacked;
            if (!gunzip(bytes, unpacked, error)) {
                console_.diagnose("telkfont: %s: %s\n", name, error.c_str());
                status = font_tool_bad_input;
                continue;
            }
            bytes.swap(unpacked);
        }
        SourceFont font;
        bool read = false;
        const char* format = "PSF";
        if (PsfReader::is_psf(bytes)) {
            PsfReader reader;
            read = reader.read(bytes, font);
            error = reader.error();
            font.family = stem(source.name);
            font.pixel_size = 0;
        } else {
            BdfReader reader;
            format = "BDF";
            read = reader.read(bytes, font);
            error = reader.error();
            if (!read && error.find("not a BDF font") != std::string::npos) error = "neither a BDF font (no STARTFONT) nor a PSF font";
        }
        FontRecord record;
        if (read && !build_font_record(font, source.options, record, error)) read = false;
        if (!read) {
            console_.diagnose("telkfont: %s: %s\n", name, error.c_str());
            status = font_tool_bad_input;
            continue;
        }
        const FontHeader& h = record.header;
        if (h.kind == 'P') {
            const auto [low, high] = std::minmax_element(record.widths.begin(), record.widths.end());
            console_.print("font %zu: \"%s\" from %s (%s): proportional, %d to %d x %d pixels", n, h.name, name, format, *low,
                           *high, h.cell_height);
        } else {
            console_.print("font %zu: \"%s\" from %s (%s): fixed, %d x %d pixels", n, h.name, name, format, h.cell_width,
                           h.cell_height);
        }
        console_.print(", '%c', codes 0x%02X-0x%02X, %u bytes of glyphs\n", h.resolution, h.first_char, h.last_char,
                       h.bitmap_size);
        if (!record.missing.empty())
            console_.print("  no glyph for %zu codes: %s\n", record.missing.size(), describe_codes(record.missing).c_str());
        if (!record.clipped.empty())
            console_.print("  ink cut off at the cell's edge: %s\n", describe_codes(record.clipped).c_str());
        const std::vector<uint8_t> encoded = encode_font_record(record);
        file.insert(file.end(), encoded.begin(), encoded.end());
    }
    if (status != font_tool_done) {
        console_.diagnose("telkfont: %s not written\n", output.c_str());
        return status;
    }

    FontFileOutput out;
    if (!out.open(output, inputs) || !out.write(file.data(), file.size()) || !out.commit()) {
        console_.diagnose("telkfont: %s\n", out.error().c_str());
        return font_tool_bad_output;
    }
    console_.print("%s: %zu font%s, %zu bytes\n", output.c_str(), sources.size(), sources.size() == 1 ? "" : "s", file.size());
    return font_tool_done;
}

bool output_is_stream(std::span<const std::string> args, std::FILE* stream)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) value = args[i + 1];
        else if (arg.starts_with("--output=")) value = arg.substr(9);
        else if (arg.starts_with("-o") && arg.size() > 2 && !arg.starts_with("--")) value = arg.substr(2);
        if (!value.empty() && names_stream(value, stream)) return true;
    }
    return false;
}

}  // namespace telk
