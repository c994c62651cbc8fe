/*
 * Runs the font converter from its command line: it parses the arguments, turns each named font
 * into a record and writes the records as one font file. Parsing collects Source entries, each
 * with a copy of the options in force where its font was named. Each entry is then located, read,
 * unpacked if need be, converted by build_font_record and appended to a buffer in memory. A font
 * that fails is reported and the loop goes on to the next, but the output is opened only when all
 * of them have succeeded.
 */
#include "fontconv/font_tool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "common/font_header.h"
#include "fontconv/font_file_output.h"
#include "fontconv/font_record.h"
#include "fontconv/freetype_reader.h"
#include "fontconv/gzip_input.h"
#include "fontconv/psf_reader.h"
#include "fontconv/system_fonts.h"

namespace telk {

namespace {

const char usage_text[] =
    "Usage: telkfont [OPTION...] FONT... -o FILE\n"
    "       telkfont --help | --version\n";

// Starts with an empty line because --help prints it straight after usage_text. Its limits (24600
// bytes, 15 characters, 4 to 72 points) and exit statuses are plain text, to be changed together
// with the code.
const char help_text[] =
    "\n"
    "Makes one font file of telk2 and telk from fonts: X11's bitmap fonts (BDF, PCF) and the\n"
    "Linux console's (PSF1, PSF2), each gzip-compressed or not, and outline fonts (TrueType,\n"
    "OpenType, Type 1) rendered for the fax's pixels. A FONT is a file, or else the name of\n"
    "an installed font as fontconfig knows it (\"Liberation Serif\", \"DejaVu Sans:bold\"): one\n"
    "font per FONT, numbered from 0 in the order given, as /F0, /F1, ... and /FN:2,FILE\n"
    "select them. Glyphs go to their code page 437 codes (by Unicode; X11 fonts by their\n"
    "ISO 10646 or ISO 8859 encoding, PSF fonts by their Unicode table, fonts without a\n"
    "map of their characters by position); a font whose glyphs all advance alike becomes a\n"
    "fixed font, any other a proportional one. The report names each font and the codes\n"
    "it has no glyph for.\n"
    "\n"
    "  -o, --output FILE      the font file to write; an existing FILE is replaced only\n"
    "                         when it is a font file, and never by an incomplete one\n"
    "Options that apply to the FONTs after them:\n"
    "  --size POINTS          the size of outline fonts, which they need: 4 to 72 points,\n"
    "                         such as 11 or 10.5 (a bitmap font has its own size; of a\n"
    "                         bitmap font of several sizes, the nearest is taken)\n"
    "  --resolution L|H       glyphs for normal (L) or fine (H) vertical resolution; by\n"
    "                         default H for a bitmap font drawn for 150 dpi or more, else L\n"
    "                         (outline fonts are rendered at 204 x 98 or 204 x 196 dpi)\n"
    "  --range FIRST-LAST     only the codes FIRST to LAST (decimal or 0x hex), such as\n"
    "                         32-126, to fit a large font within the 24600 bytes of glyphs\n"
    "                         that telk2 loads\n"
    "  --name NAME            the font's name in the file (at most 15 characters); by\n"
    "                         default its family and size, shortened with a notice\n"
    "  --paired-rows          rows in pairs that hold the same ink, so that an 'H' font\n"
    "                         keeps its one-row strokes at normal resolution, where\n"
    "                         one row of each pair is drawn (--no-paired-rows: as drawn)\n"
    "  --                     every later argument is a FONT\n"
    "\n"
    "Example: telkfont --size 11 \"Liberation Serif\" -o serif.fnt\n"
    "\n"
    "Exit status: 0 written; 1 a wrong command line; 2 a font cannot be found or read, is\n"
    "damaged or does not fit the format (nothing is written); 3 the output is refused or\n"
    "cannot be written. More in the manual page telkfont(1).\n";

struct Source {
    std::string name;
    RecordOptions options;
    double points;  // --size; 0 when none was given
};

// A number of a --range: decimal or 0x hexadecimal, 0 to 255.
bool parse_code(const std::string& text, int& code)
{
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    errno = 0;
    // The base is chosen here because strtol, left to choose, would read a leading 0 as octal:
    // "010" is 10 and "0x1F" is 31. A bare "0x" is read as decimal, stops at the x and is refused.
    const long value = std::strtol(text.c_str(), &end, text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10);
    // strtol takes a sign or a space in front, so "-0" or "+5" would pass without the tests of the
    // first character.
    if (errno != 0 || *end != '\0' || value < 0 || value > 255 || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    code = static_cast<int>(value);
    return true;
}

// A --size: decimal points (11, 10.5) within what the reader renders.
bool parse_points(const std::string& text, double& points)
{
    // Allowing only digits and points keeps out signs and words such as "inf" and "nan", which
    // from_chars accepts.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    // from_chars takes the point as decimal sign in any locale. It stops at a second one, so
    // "1.2.3" fails the comparison with the text's end. A number out of range is still stored in
    // points, so the caller must heed the result.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), points, std::chars_format::fixed);
    return error == std::errc() && end == text.data() + text.size() && points >= min_point_size && points <= max_point_size;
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
        // Checked after each chunk, so a huge file is given up at most one chunk past the limit
        // instead of filling the memory.
        if (bytes.size() > max_unpacked_font_size) {
            std::fclose(file);
            error = "larger than 64 MB, which no font comes near";
            return false;
        }
        // A short read means the end of the file or an error; ferror below tells which.
        if (got < sizeof chunk) break;
    }
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int reason = errno;
    std::fclose(file);
    if (failed) error = std::strerror(reason);
    return !failed;
}

// The file's name without its directory and its font extensions: a PSF font's name.
std::string stem(const std::string& name)
{
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    // ".gz" comes first because it stands last in a name: "fonts/a.psfu.gz" becomes "a.psfu" and
    // then "a". A name that is nothing but an extension is kept whole.
    for (const char* extension : {".gz", ".psfu", ".psf"})
        if (base.size() > std::strlen(extension) && base.ends_with(extension)) base.resize(base.size() - std::strlen(extension));
    return base;
}

}  // namespace

int FontTool::run(std::span<const std::string> args)
{
    std::vector<Source> sources;
    std::string output;
    // The options as they stand at the argument being read. Each FONT copies them together with
    // points, and they are not reset after it.
    RecordOptions current;
    double points = 0;
    bool names_only = false;

    auto usage_error = [&](const std::string& what) {
        console_.diagnose("telkfont: %s\n%s", what.c_str(), usage_text);
        return font_tool_usage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a single "-" count as FONTs too.
        if (names_only || arg.size() < 2 || arg[0] != '-') {
            sources.push_back({arg, current, points});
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
        // Only long options split at "=". After -o the rest is the file name as it stands, so
        // "-o=x" names the file "=x".
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            option = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        } else if (arg.starts_with("-o") && arg.size() > 2) {
            option = "-o";
            value = arg.substr(2);
            has_value = true;
        }
        // Checked before a value is fetched, so that an unknown option is reported as unknown and
        // not as lacking a value. A value attached to an option that takes none, as in "--help=x",
        // ends here too.
        if (option != "-o" && option != "--output" && option != "--resolution" && option != "--range" && option != "--name" &&
            option != "--size")
            return usage_error("unknown option " + arg);
        if (!has_value) {
            if (i + 1 >= args.size()) return usage_error(option + " needs a value");
            // The next argument is taken whatever it looks like, even with a dash in front.
            value = args[++i];
        }
        if (option == "-o" || option == "--output") {
            if (value.empty()) return usage_error(option + " needs a file name");
            output = value;
        } else if (option == "--resolution") {
            if (value != "L" && value != "H" && value != "l" && value != "h")
                return usage_error("--resolution takes L (normal) or H (fine), not \"" + value + "\"");
            // Clearing bit 0x20 makes an ASCII letter upper case: 'l' (0x6C) becomes 'L' (0x4C).
            current.resolution = static_cast<char>(value[0] & ~0x20);
        } else if (option == "--size") {
            if (!parse_points(value, points))
                return usage_error("--size takes the points of outline fonts, 4 to 72 (such as 11 or 10.5), not \"" + value + "\"");
        } else if (option == "--range") {
            // The search starts at the second character, so a leading minus is not taken for the
            // separator: "-5-10" splits into "-5" and "10", and parse_code refuses the first.
            const auto dash = value.find('-', 1);
            int first = 0, last = 0;
            if (dash == std::string::npos || !parse_code(value.substr(0, dash), first) ||
                !parse_code(value.substr(dash + 1), last) || first > last)
                return usage_error("--range takes FIRST-LAST, codes from 0 to 255 (such as 32-126), not \"" + value + "\"");
            current.first_code = first;
            current.last_code = last;
        } else {
            // The size counts bytes, so a name in UTF-8 with letters outside ASCII reaches the
            // limit with fewer characters.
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
    // The count is one byte after the magic. It can be set before any conversion because a single
    // failed font keeps the whole file from being written.
    file.push_back(static_cast<uint8_t>(sources.size()));
    std::vector<std::string> inputs;
    int status = font_tool_done;
    SystemFonts system_fonts;
    // One reader serves all fonts, so its format and error are fetched right after each read,
    // while they still speak of that font.
    FreeTypeReader freetype;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Source& source = sources[n];
        // A FONT that names no file is an installed font's name.
        std::string path = source.name;
        FontRequest request{source.points, source.options.resolution, 0};
        struct stat info;
        // Only a path that does not exist is looked up as a font's name. After any other stat
        // error the path is kept, and read_whole_file reports the reason if it cannot be opened.
        if (stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            FoundFont found;
            if (!system_fonts.find(source.name, source.points, found)) {
                console_.diagnose("telkfont: \"%s\": %s\n", source.name.c_str(), system_fonts.error().c_str());
                status = font_tool_bad_input;
                continue;
            }
            path = found.file;
            request.face_index = found.face_index;
            // A size that comes with the match goes before --size; 0 leaves --size in force.
            if (found.points > 0) request.points = found.points;
        }
        inputs.push_back(path);
        // Points into path, which must not change for the rest of this round.
        const char* name = path.c_str();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_whole_file(path, bytes, error)) {
            console_.diagnose("telkfont: %s: %s\n", name, error.c_str());
            status = font_tool_bad_input;
            continue;
        }
        // Told by the content, not by the file's extension.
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
        std::string format = "PSF";
        if (PsfReader::is_psf(bytes)) {
            PsfReader reader;
            read = reader.read(bytes, font);
            error = reader.error();
            // The file's name serves as the family, and the pixel size is set to 0 so that the
            // reader's value does not go into the name.
            font.family = stem(path);
            font.pixel_size = 0;
        } else {
            read = freetype.read(bytes, request, font);
            format = freetype.format();
            error = freetype.unknown_format() ? "neither a font that FreeType reads (BDF, PCF, TrueType, OpenType, Type 1, ...) nor a PSF font"
                                              : freetype.error();
        }
        FontRecord record;
        // Runs only on a font that was read, and puts its own failure into read, so that one
        // branch below reports both kinds.
        if (read && !build_font_record(font, source.options, record, error)) read = false;
        if (!read) {
            console_.diagnose("telkfont: %s: %s\n", name, error.c_str());
            status = font_tool_bad_input;
            continue;
        }
        if (!record.long_name.empty())
            console_.diagnose("telkfont: %s: the name \"%s\" is longer than the 15 characters of a font's name: "
                              "shortened to \"%s\" (--name gives another)\n",
                              name, record.long_name.c_str(), record.header.name);
        const FontHeader& h = record.header;
        if (h.kind == 'P') {
            // Both iterators can be dereferenced: a font with no glyph for the codes asked for was
            // refused above, so a 'P' record has at least one width.
            const auto [low, high] = std::minmax_element(record.widths.begin(), record.widths.end());
            console_.print("font %zu: \"%s\" from %s (%s): proportional, %d to %d x %d pixels", n, h.name, name, format.c_str(), *low,
                           *high, h.cell_height);
        } else {
            console_.print("font %zu: \"%s\" from %s (%s): fixed, %d x %d pixels", n, h.name, name, format.c_str(), h.cell_width,
                           h.cell_height);
        }
        console_.print(", '%c', codes 0x%02X-0x%02X, %u bytes of glyphs\n", h.resolution, h.first_char, h.last_char,
                       h.bitmap_size);
        // Missing and clipped codes are only reported; they leave the status as it is.
        if (!record.missing.empty())
            console_.print("  no glyph for %zu codes: %s\n", record.missing.size(), describe_codes(record.missing).c_str());
        if (!record.clipped.empty())
            console_.print("  ink cut off at the cell's edge: %s\n", describe_codes(record.clipped).c_str());
        const std::vector<uint8_t> encoded = encode_font_record(record);
        // The records follow in the order of the FONTs, which is what the numbers /F0, /F1 rest
        // on.
        file.insert(file.end(), encoded.begin(), encoded.end());
    }
    // Returns before the output is opened, so a file that is already there stays untouched.
    if (status != font_tool_done) {
        console_.diagnose("telkfont: %s not written\n", output.c_str());
        return status;
    }

    FontFileOutput out;
    // The first step that fails skips the later ones, so nothing is committed after a failed
    // write.
    if (!out.open(output, inputs) || !out.write(file.data(), file.size()) || !out.commit()) {
        console_.diagnose("telkfont: %s\n", out.error().c_str());
        return font_tool_bad_output;
    }
    console_.print("%s: %zu font%s, %zu bytes\n", output.c_str(), sources.size(), sources.size() == 1 ? "" : "s", file.size());
    return font_tool_done;
}

// Tells whether an output named on the command line is the given stream, by scanning the raw
// arguments apart from run. Each -o counts here, while run keeps the last one. The spellings must
// stay in step with run: "-o FILE", "-oFILE", "--output FILE" and "--output=FILE".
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
