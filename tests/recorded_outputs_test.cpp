// Recorded outputs: what telk2 and telk do today over a broad set of inputs, kept so
// that a change of the converter's inside that changes anything a user sees shows up.
//
// Every case runs a built program as a black box in a fresh temporary directory and
// records its exit status, its standard output, the fax file it leaves and every other
// file it creates, changes or removes. The cases: the example letter, converted as the
// demo converts it; every seed of the fuzz corpora (fuzz/corpus/<target>), turned into an
// equivalent command line; and a table of hand-made cases. Every case runs on both
// programs. The recording is tests/recorded/<group>.txt, one block per run (the format
// is described at the top of each file); a mismatch names the run and says which of
// status, stdout, fax and files differ.
//
// Regenerate the recording only on purpose, when a change of behaviour is meant:
//
//     TELK_RECORD=1 build-test/tests/end_to_end_tests --gtest_filter='RecordedOutputs.*'
//     git diff tests/recorded/
//
// With TELK_RECORD=1 each test writes its file instead of comparing, and prints where.
// Review the diff: every changed block should be one the change was meant to make. A new
// seed in a fuzz corpus is a new case, reported as "not recorded" until regenerated.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- where things are

fs::path source_root()
{
    return fs::path(__FILE__).parent_path().parent_path();
}

fs::path recording_path(const std::string& group)
{
    return fs::path(__FILE__).parent_path() / "recorded" / (group + ".txt");
}

fs::path corpus_directory(const std::string& target)
{
    return source_root() / "fuzz" / "corpus" / target;
}

fs::path examples_directory()
{
    return source_root() / "examples";
}

bool recording_requested()
{
    const char* value = std::getenv("TELK_RECORD");
    return value != nullptr && std::string(value) == "1";
}

// ---------------------------------------------------------------- cases

using Files = std::vector<std::pair<std::string, Bytes>>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// One run of a program. Names are relative to the temporary directory; "<tmp>" in an
// argument, an environment value or `cwd` stands for that directory's path, and
// "<examples>" for the examples directory of the source tree.
struct Case {
    std::string name;              // unique in its group, without spaces
    Files files = {};              // written before the run; a name ending in '/' is a directory
    std::vector<std::string> args = {};
    std::string fax = "out.fax";   // the fax file: relative to the temporary directory, or absolute
    Pairs env = {};                // set for the run ("PELDA" is unset unless given)
    std::string cwd = {};          // where the program runs: relative to the temporary directory
    Pairs links = {};              // symbolic links made before the run: name, target
    // Device nodes made before the run, "null" or "full", named so: a fax file sent to a
    // device is sent to one of the run's own, which no fault of the program can make it
    // replace or delete outside the temporary directory. Only root may make them.
    std::vector<std::string> devices = {};
};

struct Variant {
    const char* name;
    std::string (*path)();
};
const Variant variants[] = {{"telk2", telk2_path}, {"telk", telk_path}};

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    if (from.empty()) return s;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// ---------------------------------------------------------------- what a run leaves

uint64_t fnv1a64(const Bytes& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string content_state(const fs::path& path)
{
    const Bytes bytes = read_file(path.string());
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(bytes)));
    return std::to_string(bytes.size()) + " " + hash;
}

// A file as the recording shows it: "<size> <FNV-1a 64 hash>" for a regular file (through
// a link when `follow`), "none", "directory", "link -> <target>" or "special" (a device).
std::string path_state(const fs::path& path, bool follow)
{
    std::error_code error;
    const fs::file_status status = follow ? fs::status(path, error) : fs::symlink_status(path, error);
    if (!fs::exists(status)) return "none";
    if (fs::is_symlink(status)) return "link -> " + fs::read_symlink(path, error).generic_string();
    if (fs::is_directory(status)) return "directory";
    if (fs::is_regular_file(status)) return content_state(path);
    return "special";
}

// Every file and directory under `root`, by its path relative to it (with `prefix`).
std::map<std::string, std::string> snapshot(const fs::path& root, const std::string& prefix = "")
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        entries[prefix + fs::relative(it->path(), root).generic_string()] = path_state(it->path(), false);
    return entries;
}

// ---------------------------------------------------------------- rendering

std::string escaped(char c)
{
    switch (c) {
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, c);
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    return code;
}

std::string unescaped(const std::string& s)
{
    std::string result;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            result += s[i];
            continue;
        }
        const char kind = s[++i];
        if (kind == 'n') result += '\n';
        else if (kind == 'r') result += '\r';
        else if (kind == 't') result += '\t';
        else if (kind == 'x' && i + 2 < s.size()) {
            result += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else result += kind;
    }
    return result;
}

// Standard output as "out" lines: escaped, one line per line written (each ending in its
// "\n"), with the banner every run prints first shown as "<banner>". A space that would
// end a recording line is written "\x20".
std::vector<std::string> output_lines(const std::string& out, const std::string& banner_text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    if (!banner_text.empty() && out.compare(0, banner_text.size(), banner_text) == 0) {
        lines.push_back("out <banner>");
        at = banner_text.size();
    }
    std::string line;
    for (; at < out.size(); ++at) {
        line += escaped(out[at]);
        if (out[at] == '\n') {
            lines.push_back("out " + line);
            line.clear();
        }
    }
    if (!line.empty()) {
        if (line.back() == ' ') line.replace(line.size() - 1, 1, "\\x20");
        lines.push_back("out " + line);
    }
    return lines;
}

// ---------------------------------------------------------------- running a case

// The largest fax file a case may leave: larger ones make the test slow.
constexpr std::uintmax_t largest_fax = 20u << 20;

// The block of recording lines that one run of `c` on `variant` gives (without its
// "case" line); nothing when the case's device nodes cannot be made here.
std::optional<std::vector<std::string>> run_case(const Case& c, const Variant& variant, const std::string& banner_text)
{
    TempDir dir;
    const std::string examples = examples_directory().string();
    auto expand = [&](const std::string& s) { return replace_all(replace_all(s, "<tmp>", dir.path()), "<examples>", examples); };

    for (const auto& [name, bytes] : c.files) {
        const fs::path path = fs::path(dir.path()) / name;
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        fs::create_directories(path.parent_path());
        write_file(path.string(), bytes);
    }
    for (const auto& [name, target] : c.links) fs::create_symlink(target, fs::path(dir.path()) / name);
    for (const std::string& device : c.devices) {
        if (device != "full" && device != "null") throw std::invalid_argument(c.name + ": no device node \"" + device + "\"");
        if ((device == "full" ? full_device(dir) : null_device(dir)).empty()) return std::nullopt;
    }

    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    std::vector<std::string> env_values;
    env_values.reserve(c.env.size() + 1);
    std::vector<std::pair<std::string, const char*>> env;
    for (const auto& [name, value] : c.env) {
        env_values.push_back(expand(value));
        env.emplace_back(name, env_values.back().c_str());
    }
    // In the sanitizer build the leak check at exit would take half of every run's time
    // and would record its own exit status for a leaking run; leaks are for the other
    // tests to find. The recording holds what the program itself does.
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    env_values.push_back((sanitizer_options != nullptr ? std::string(sanitizer_options) + ":" : "") + "detect_leaks=0");
    env.emplace_back("ASAN_OPTIONS", env_values.back().c_str());
    const bool in_examples = c.cwd.starts_with("<examples>");
    const std::string cwd = in_examples ? expand(c.cwd) : (fs::path(dir.path()) / c.cwd).string();

    // The files the run could touch: the temporary directory, and the examples when it
    // runs there.
    auto files_now = [&] {
        auto entries = snapshot(dir.path());
        if (in_examples) {
            const auto more = snapshot(examples, "<examples>/");
            entries.insert(more.begin(), more.end());
        }
        return entries;
    };
    const auto before = files_now();
    const RunResult run = run_program(variant.path(), args, cwd, env);
    const auto after = files_now();

    const bool fax_inside = !fs::path(c.fax).is_absolute();
    const fs::path fax_path = fax_inside ? fs::path(dir.path()) / c.fax : fs::path(c.fax);
    const std::string fax_key = fs::path(c.fax).lexically_normal().generic_string();

    std::error_code error;
    if (fs::is_regular_file(fax_path, error) && fs::file_size(fax_path, error) > largest_fax)
        ADD_FAILURE() << c.name << " on " << variant.name << " leaves a fax file of " << fs::file_size(fax_path, error)
                      << " bytes: too large to run every time (see oversized_seeds)";

    std::vector<std::string> block;
    block.push_back("status " + std::to_string(run.status));
    block.push_back("fax " + c.fax + " " + path_state(fax_path, true));
    std::set<std::string> names;
    for (const auto& entry : before) names.insert(entry.first);
    for (const auto& entry : after) names.insert(entry.first);
    for (const std::string& name : names) {
        if (fax_inside && name == fax_key) continue;
        const auto was = before.find(name);
        const auto is = after.find(name);
        if (was == before.end()) block.push_back("file + " + name + " " + is->second);
        else if (is == after.end()) block.push_back("file - " + name);
        else if (was->second != is->second) block.push_back("file ~ " + name + " " + is->second);
    }
    std::string out = run.out;
    out = replace_all(out, dir.path(), "<tmp>");
    out = replace_all(out, examples, "<examples>");
    for (std::string& line : output_lines(out, banner_text)) block.push_back(std::move(line));
    return block;
}

// ---------------------------------------------------------------- the recording file

struct Recording {
    std::string banner;
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> blocks;  // by "<case> <variant>"
};

const char* const recording_preamble =
    "# Recorded outputs of telk2 and telk; compared by tests/recorded_outputs_test.cpp.\n"
    "# Regenerate on purpose only: TELK_RECORD=1 build-test/tests/end_to_end_tests\n"
    "# --gtest_filter='RecordedOutputs.*', then review the diff.\n"
    "#\n"
    "# One block per run: \"case <name> <program>\", the exit status, the fax file (its\n"
    "# size and 64-bit FNV-1a hash, or none, directory, special), every other file the run\n"
    "# created (+), changed (~) or removed (-), and standard output, escaped, one \"out\"\n"
    "# line per line written. <tmp> stands for the run's temporary directory, <examples>\n"
    "# for the examples directory, and <banner> for the lines below, which every run\n"
    "# prints first.\n";

Recording read_recording(const fs::path& path)
{
    Recording recording;
    std::ifstream in(path);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.starts_with("banner ")) {
            recording.banner += unescaped(line.substr(7));
        } else if (line.starts_with("case ")) {
            current = line.substr(5);
            recording.order.push_back(current);
            recording.blocks[current];
        } else if (!current.empty()) {
            recording.blocks[current].push_back(line);
        }
    }
    return recording;
}

void write_recording(const fs::path& path, const std::string& banner_text,
                     const std::vector<std::pair<std::string, std::vector<std::string>>>& runs)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << recording_preamble << "\n";
    for (std::string line : output_lines(banner_text, "")) out << "banner " << line.substr(4) << "\n";
    for (const auto& [name, block] : runs) {
        out << "\ncase " << name << "\n";
        for (const std::string& line : block) out << line << "\n";
    }
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// What differs between a recorded block and a new one, readably.
std::string difference(const std::vector<std::string>& recorded, const std::vector<std::string>& now)
{
    auto part = [](const std::vector<std::string>& block, const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : block)
            if (line.starts_with(kind + " ")) lines.push_back(line);
        return lines;
    };
    std::vector<std::string> differing;
    std::ostringstream details;
    for (const std::string kind : {"status", "fax", "file", "out"}) {
        const std::vector<std::string> was = part(recorded, kind);
        const std::vector<std::string> is = part(now, kind);
        if (was == is) continue;
        differing.push_back(kind == "out" ? "stdout" : kind == "file" ? "files" : kind);
        // The lines that differ, between the common beginning and the common end.
        std::size_t head = 0;
        while (head < was.size() && head < is.size() && was[head] == is[head]) ++head;
        std::size_t tail = 0;
        while (tail < was.size() - head && tail < is.size() - head && was[was.size() - 1 - tail] == is[is.size() - 1 - tail]) ++tail;
        details << "  " << differing.back() << (head > 0 ? " (after " + std::to_string(head) + " equal lines)" : "") << ":\n";
        for (std::size_t i = head; i < was.size() - tail; ++i) details << "    - " << was[i] << "\n";
        for (std::size_t i = head; i < is.size() - tail; ++i) details << "    + " << is[i] << "\n";
    }
    if (differing.empty()) return "the blocks differ in the order of their lines\n";
    std::string summary;
    for (const std::string& kind : differing) summary += (summary.empty() ? "" : ", ") + kind;
    return summary + (differing.size() == 1 ? " differs:\n" : " differ:\n") + details.str();
}

// Runs every case on both programs, then writes the recording of `group` (TELK_RECORD=1)
// or compares with it.
void check_group(const std::string& group, const std::vector<Case>& cases)
{
    ASSERT_FALSE(cases.empty()) << "no cases for " << group;
    const fs::path path = recording_path(group);
    const bool record = recording_requested();
    Recording recording;
    if (!record) {
        ASSERT_TRUE(fs::exists(path)) << path << " is missing; make it with TELK_RECORD=1";
        recording = read_recording(path);
        ASSERT_FALSE(recording.banner.empty()) << path << " has no banner";
    }
    const std::string banner_text = record ? banner() : recording.banner;

    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    std::set<std::string> seen;
    std::vector<std::string> not_run;  // for want of their device nodes
    for (const Case& c : cases)
        for (const Variant& variant : variants) {
            const std::string name = c.name + " " + variant.name;
            EXPECT_TRUE(seen.insert(name).second) << "two cases named " << name;
            std::optional<std::vector<std::string>> block = run_case(c, variant, banner_text);
            if (block) runs.emplace_back(name, std::move(*block));
            else not_run.push_back(name);
        }

    if (record && !not_run.empty()) {
        ADD_FAILURE() << "not recorded: " << not_run.size() << " runs (" << not_run.front()
                      << ", ...) need device nodes, and " << no_device_nodes;
        return;
    }
    if (record) {
        write_recording(path, banner_text, runs);
        std::printf("Recorded %zu runs of %s in %s\n", runs.size(), group.c_str(), path.string().c_str());
        return;
    }
    constexpr int detailed_reports = 25;
    int mismatches = 0;
    for (const auto& [name, block] : runs) {
        const auto found = recording.blocks.find(name);
        if (found == recording.blocks.end()) {
            ADD_FAILURE() << name << ": not recorded (regenerate with TELK_RECORD=1 if the case is new)";
            continue;
        }
        if (found->second == block) continue;
        if (++mismatches <= detailed_reports) ADD_FAILURE() << name << ": " << difference(found->second, block);
        else ADD_FAILURE() << name << ": differs (details shown for the first " << detailed_reports << " only)";
    }
    for (const std::string& name : recording.order)
        if (!seen.contains(name)) ADD_FAILURE() << name << ": recorded but no longer run";
    if (mismatches > 0)
        ADD_FAILURE() << mismatches << " of " << runs.size() << " runs differ from " << path.string()
                      << ". If the change is meant, regenerate with TELK_RECORD=1 and review the diff.";
    if (!not_run.empty())
        GTEST_SKIP() << "the other runs compared; " << not_run.size() << " runs (" << not_run.front()
                     << ", ...) not, for want of device nodes: " << no_device_nodes;
}

// ---------------------------------------------------------------- shared fixtures

// The two fonts the fuzz targets share: a fixed 8 x 8 'L' font for 32..126 and a
// proportional 'H' font with a two-row underline for 0..255, of widths c mod 19.
Bytes sample_fonts()
{
    FontSpec fixed;
    fixed.name = "FUZZ 8x8";
    fixed.first_char = 32;
    fixed.last_char = 126;
    for (int c = 32; c <= 126; ++c)
        for (int row = 0; row < 8; ++row) fixed.glyphs.push_back(c == ' ' ? 0xFF : static_cast<uint8_t>(~(c * 7 + row * 13)));

    FontSpec proportional;
    proportional.name = "FUZZ PROP";
    proportional.kind = 'P';
    proportional.resolution = 'H';
    proportional.underline_row = 7;
    proportional.underline_rows = 2;
    proportional.cell_width = 12;
    proportional.cell_height = 12;
    proportional.first_char = 0;
    proportional.last_char = 255;
    for (int c = 0; c <= 255; ++c) {
        const int width = c % 19;
        proportional.widths.push_back(static_cast<uint8_t>(width));
        for (int row = 0; row < 12; ++row)
            for (int b = 0; b < (width + 7) / 8; ++b) proportional.glyphs.push_back(static_cast<uint8_t>(~((c + row) * (b + 3))));
    }
    return font_file({fixed, proportional});
}

// The image the fuzz targets share: 40 x 30 pixels of diagonal stripes, no runs coded.
Bytes sample_image()
{
    Bytes file = pcx_header(39, 29, 6);
    for (int y = 0; y < 30; ++y)
        for (int b = 0; b < 6; ++b) {
            uint8_t byte = 0xFF;
            for (int bit = 0; bit < 8; ++bit)
                if ((b * 8 + bit + y) % 7 == 0) byte &= static_cast<uint8_t>(~(0x80 >> bit));
            if ((byte & 0xC0) == 0xC0) file.push_back(0xC1);
            file.push_back(byte);
        }
    return file;
}

// ---------------------------------------------------------------- the examples

std::vector<Case> example_cases()
{
    std::vector<Case> cases;
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"letter", {}}, {"letter-hr", {"/HR"}}, {"letter-2d", {"/2D"}}, {"letter-sp", {"/SP"}}, {"letter-q", {"/Q"}},
    };
    for (const auto& [name, switches] : runs) {
        std::vector<std::string> args = switches;
        args.insert(args.end(), {"letter.txt", "--", "<tmp>/letter.fax"});
        cases.push_back({.name = name, .args = args, .fax = "letter.fax", .cwd = "<examples>"});
    }
    return cases;
}

// ---------------------------------------------------------------- the fuzz corpora
//
// Each seed becomes the command line that does, as nearly as a command line can, what its
// fuzz target does in-process (see the comment at the top of fuzz/<target>_fuzzer.cpp):
// its files are written into the run's directory, and its mode bits become switches,
// dot commands or telk.cnf. The targets break every "sec" so that their process
// survives; here it is kept, and a stop on error is recorded like any other outcome.

// Seeds whose fax file would be huge are left out, by "<target>/<name>": tens of
// megabytes take minutes under the sanitizers. None of today's seeds is: the largest fax
// file of the corpora is 262 KB. A run that leaves a fax file above largest_fax fails,
// so that a seed like that gets named here, with its reason, instead of slowing every
// test run.
const std::set<std::string> oversized_seeds = {};

// The seeds of one corpus, by name, in name order.
std::vector<std::pair<std::string, Bytes>> seeds(const std::string& target)
{
    std::vector<std::pair<std::string, Bytes>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus_directory(target), error))
        if (entry.is_regular_file() && !oversized_seeds.contains(target + "/" + entry.path().filename().string()))
            found.emplace_back(entry.path().filename().string(), read_file(entry.path().string()));
    std::sort(found.begin(), found.end());
    EXPECT_FALSE(found.empty()) << "no seeds in " << corpus_directory(target);
    return found;
}

std::vector<std::string> resolution_and_coding(uint8_t mode)
{
    std::vector<std::string> switches;
    if (mode & 1) switches.push_back("/HR");
    if (mode & 2) switches.push_back("/2D");
    return switches;
}

// The text target's input: a mode byte, then up to five files separated by 0x1E (a.txt,
// b.txt, c.txt, img.pcx, f.fnt). The mode's bits become /HR, /2D, /SP, /FN:n,f.fnt (bit 3,
// n from bits 4-5), b.txt as a second input (bit 6) and /Q (bit 7).
std::vector<Case> text_corpus_cases()
{
    std::vector<Case> cases;
    for (const auto& [name, data] : seeds("text")) {
        if (data.empty()) continue;
        const uint8_t mode = data[0];
        const std::string all(data.begin() + 1, data.end());
        Case c{.name = "text/" + name};
        const char* const file_names[] = {"a.txt", "b.txt", "c.txt", "img.pcx", "f.fnt"};
        std::size_t start = 0;
        for (const char* file_name : file_names) {
            if (start > all.size()) break;
            const std::size_t end = std::min(all.find('\x1e', start), all.size());
            c.files.emplace_back(file_name, text(all.substr(start, end - start)));
            start = end + 1;
        }
        c.args = resolution_and_coding(mode);
        if (mode & 4) c.args.push_back("/SP");
        if (mode & 128) c.args.push_back("/Q");
        if (mode & 8) c.args.push_back("/FN:" + std::to_string((mode >> 4) & 3) + ",f.fnt");
        c.args.push_back("a.txt");
        if (mode & 64) c.args.push_back("b.txt");
        c.args.push_back("out.fax");
        cases.push_back(c);
    }
    return cases;
}

// The PCX target's input: a mode byte, a placement byte and the image. Each seed runs
// twice: the image as an input of its own, and a document that lays it under the page
// (.OVERLAY:) as many times as the target opens it, the last time through .INCLUDE: when
// the target converts it; the placement, 4 bytes a step, becomes the place in steps of 16
// pixels. The mode's bits 0-2 become /HR, /2D and /SP.
std::vector<Case> pcx_corpus_cases()
{
    std::vector<Case> cases;
    for (const auto& [name, data] : seeds("pcx")) {
        if (data.size() < 2) continue;
        const uint8_t mode = data[0];
        const int place = static_cast<int8_t>(data[1]) * 2;
        const Bytes image(data.begin() + 2, data.end());
        std::vector<std::string> switches = resolution_and_coding(mode);
        if (mode & 4) switches.push_back("/SP");

        std::vector<std::string> args = switches;
        args.insert(args.end(), {"image.pcx", "out.fax"});
        cases.push_back({.name = "pcx/" + name + "/input", .files = {{"image.pcx", image}}, .args = args});

        const int copies = 1 + (mode >> 4) % 11;
        std::string document;
        for (int k = 0; k < copies; ++k)
            document += std::string(k + 1 == copies && (mode & 8) ? ".INCLUDE:" : ".OVERLAY:") + std::to_string(place) + ",image.pcx\n";
        args = switches;
        args.insert(args.end(), {"page.txt", "out.fax"});
        cases.push_back({.name = "pcx/" + name + "/document", .files = {{"image.pcx", image}, {"page.txt", text(document)}}, .args = args});
    }
    return cases;
}

// The font target's input: a mode byte, a font number byte (signed), a text length byte,
// the text and the font file. The font is loaded from the command line and the text drawn;
// then the next font number is loaded by a dot command and the text drawn again. The
// mode's bits become /HR (0), /2D (1), an image laid under the text (2), /SX:1..4 (3-4),
// /SY:2 (5) and /LM:0, 1, 7 or 99 (6-7); pages are short.
std::vector<Case> font_corpus_cases()
{
    std::vector<Case> cases;
    const char* const margins[] = {"0", "1", "7", "99"};
    for (const auto& [name, data] : seeds("font")) {
        if (data.size() < 3) continue;
        const uint8_t mode = data[0];
        const int number = static_cast<int8_t>(data[1]);
        const std::size_t length = std::min<std::size_t>(data[2], data.size() - 3);
        std::string line(data.begin() + 3, data.begin() + 3 + static_cast<std::ptrdiff_t>(length));
        line = line.substr(0, line.find('\0'));
        const Bytes font(data.begin() + 3 + static_cast<std::ptrdiff_t>(length), data.end());

        std::string document = (mode & 4) ? ".OVERLAY:0,under.pcx\n" : "";
        document += line + "\n.FN:" + std::to_string(number + 1) + ",f.fnt\n" + line + "\n";
        Case c{.name = "font/" + name, .files = {{"f.fnt", font}, {"a.txt", text(document)}}};
        if (mode & 4) c.files.emplace_back("under.pcx", sample_image());
        c.args = resolution_and_coding(mode);
        c.args.push_back("/SX:" + std::to_string(1 + ((mode >> 3) & 3)));
        c.args.push_back((mode & 32) ? "/SY:2" : "/SY:1");
        c.args.push_back(std::string("/LM:") + margins[(mode >> 6) & 3]);
        c.args.insert(c.args.end(), {"/SP", "/FN:" + std::to_string(number) + ",f.fnt", "a.txt", "out.fax"});
        cases.push_back(c);
    }
    return cases;
}

// The switch target's input: a mode byte and text. With bit 0 the text is telk.cnf;
// otherwise each of its lines is one switch, on the command line, or with bit 1 as a dot
// command at the top of the document. The document then holds one underlined text line,
// unless bit 2 is set. The fonts of sample_fonts are there as f.fnt and telk.fnt.
std::vector<Case> switch_corpus_cases()
{
    std::vector<Case> cases;
    const std::string sample = "Fax \x1bUunderlined\x1bu text\n";
    for (const auto& [name, data] : seeds("switch")) {
        if (data.empty()) continue;
        const uint8_t mode = data[0];
        const std::string all(data.begin() + 1, data.end());
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = std::min(all.find('\n', start), all.size());
            lines.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        Case c{.name = "switch/" + name, .files = {{"f.fnt", sample_fonts()}, {"telk.fnt", sample_fonts()}}};
        std::string document;
        if (mode & 1) {
            c.files.emplace_back("telk.cnf", text(all));
        } else if (mode & 2) {
            for (const std::string& line : lines) document += "." + line + "\n";
        } else {
            // An argument is a C string: a zero byte ends it.
            for (const std::string& line : lines) c.args.push_back("/" + line.substr(0, line.find('\0')));
        }
        if (!(mode & 4)) document += sample;
        c.files.emplace_back("a.txt", text(document));
        c.args.insert(c.args.end(), {"a.txt", "out.fax"});
        cases.push_back(c);
    }
    return cases;
}

// ---------------------------------------------------------------- hand-made cases

const std::string esc = "\x1b";

std::string repeated(int count, const std::string& line)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += line;
    return s;
}

// Solid 8 x 8 (or other) cells for every printable character but the space.
Bytes block_font(int width = 8, int height = 8)
{
    return font_file({fixed_font(width, height, 32, 126, [](int c, int, int) { return c != ' '; })});
}

const Art shapes = {
    {'A', {"#......#", ".##..##.", "...##..."}},
    {'B', {"########", "#.#.#.#.", "........"}},
    {'C', {"..####..", ".#....#.", "#......#"}},
};

// The shapes, with an underline band from glyph row `band` on when `rows` is above 0.
Bytes shapes_font(int band = 0, int rows = 0)
{
    FontSpec spec = art_font(8, 3, ' ', 'C', shapes);
    spec.underline_row = static_cast<int8_t>(band - 2);
    spec.underline_rows = static_cast<int8_t>(rows);
    return font_file({spec});
}

// Widths 3, 0, 5, 1 and 9 for 'i' to 'm', with an underline band on the last row when
// `underline`; 'j' is the zero-width glyph.
Bytes proportional_fonts(bool underline)
{
    FontSpec spec = proportional_font(3, 'i', 'm',
                                      {{'i', {"#..", "#..", "#.."}},
                                       {'j', {"", "", ""}},
                                       {'k', {"#..#.", "#.#..", "##..."}},
                                       {'l', {"#", ".", "#"}},
                                       {'m', {"#########", "#...#...#", "#...#..##"}}});
    if (underline) {
        spec.underline_row = 0;
        spec.underline_rows = 1;
    }
    return font_file({spec});
}

// A font of `resolution` whose glyph row r is a bar of r + 1 pixels.
Bytes row_fonts(int height, char resolution)
{
    return font_file({row_font(height, resolution)});
}

// Three fonts of 8 x 8 for 'A'..'Z', each with a look of its own.
Bytes three_fonts()
{
    std::vector<FontSpec> fonts;
    for (int id = 0; id < 3; ++id)
        fonts.push_back(fixed_font(8, 8, 'A', 'Z', [id](int c, int x, int y) { return x == id % 8 || y == (c - 'A' + id) % 8; }));
    return font_file(fonts);
}

// A font whose glyphs need 38 bytes more than the glyph memory holds, after a small one.
Bytes too_large_fonts()
{
    return font_file({fixed_font(8, 8, 'A', 'Z', [](int, int x, int) { return x == 4; }),
                      fixed_font(8, 97, 1, 254, [](int, int x, int y) { return x == y % 8; })});
}

Bytes pattern_image(int width, int height)
{
    return pcx_file(make_picture(width, height, [width](int x, int y) { return (x * 3 + y * 5) % 7 < 2 || x == width - 1; }));
}

Bytes with_data(Bytes header, const Bytes& data)
{
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

// Every byte from `first` to `last` but those that end or break a line, in lines of 32.
std::string character_lines(int first, int last)
{
    std::string s;
    int in_line = 0;
    for (int c = first; c <= last; ++c) {
        if (c == '\n' || c == '\r' || c == '\f' || c == 0x1A || c == 0x1B || c == 0) continue;
        s += static_cast<char>(c);
        if (++in_line == 32) {
            s += '\n';
            in_line = 0;
        }
    }
    return s + "\n";
}

std::vector<Case> hand_made_cases()
{
    const Bytes a_txt = text("Dear reader,\nthe quick brown fox jumps over the lazy dog.\n");
    const Bytes logo = pattern_image(37, 11);
    const Bytes grey = with_data(pcx_header(15, 1, 16, 8), Bytes(32, 0x00));
    std::string eleven_overlays;
    for (int i = 0; i < 11; ++i) eleven_overlays += ".OVERLAY:0,img.pcx\n";
    Files deep_chain;
    for (int i = 0; i < 70; ++i) deep_chain.emplace_back("t" + std::to_string(i) + ".txt", text(".INCLUDE:0,t" + std::to_string(i + 1) + ".txt\n"));
    deep_chain.emplace_back("t70.txt", text("X\n"));
    const std::string zero_width = esc + "Uj\n" + esc + "Uijk" + esc + "u\n" + "i" + esc + "Ujj" + esc + "uj\n";

    std::vector<Case> cases = {
        // The command line.
        {.name = "usage/no-arguments"},
        {.name = "usage/one-name", .files = {{"a.txt", a_txt}}, .args = {"a.txt"}},
        {.name = "usage/switches-and-one-name", .files = {{"a.txt", a_txt}}, .args = {"/Q", "/SP", "a.txt"}},
        {.name = "usage/help", .files = {{"a.txt", a_txt}}, .args = {"--help"}},
        {.name = "usage/version", .files = {{"a.txt", a_txt}}, .args = {"--version"}},
        {.name = "switches/unknown", .files = {{"a.txt", a_txt}}, .args = {"/XYZ", "a.txt", "out.fax"}},
        {.name = "switches/mr-is-not-a-switch", .files = {{"a.txt", a_txt}}, .args = {"/MR", "a.txt", "out.fax"}},
        {.name = "switches/after-the-names", .files = {{"a.txt", a_txt}}, .args = {"a.txt", "out.fax", "/SP", "/HR", "/2D"}},
        {.name = "switches/first-error-wins", .args = {"missing.txt", "/F1", "out.fax"}},
        {.name = "switches/number-without-digits", .files = {{"a.txt", a_txt}}, .args = {"/PL:abc", "/LM:x", "a.txt", "out.fax"}},
        {.name = "switches/absolute-path-without-double-dash", .files = {{"a.txt", a_txt}}, .args = {"<tmp>/a.txt", "a.txt", "out.fax"}},
        {.name = "switches/double-dash", .files = {{"a.txt", a_txt}}, .args = {"--", "<tmp>/a.txt", "<tmp>/out.fax"}},
        {.name = "switches/double-dash-quiet", .files = {{"a.txt", a_txt}}, .args = {"/Q", "--", "<tmp>/a.txt", "<tmp>/out.fax"}},

        // Inputs.
        {.name = "inputs/missing", .args = {"missing.txt", "out.fax"}},
        {.name = "inputs/missing-between-two", .files = {{"a.txt", a_txt}}, .args = {"a.txt", "missing.txt", "a.txt", "out.fax"}},
        {.name = "inputs/several",
         .files = {{"a.txt", a_txt}, {"b.txt", text("")}, {"logo.pcx", logo}, {"c.txt", text("last page\n")}},
         .args = {"a.txt", "b.txt", "logo.pcx", "c.txt", "out.fax"}},
        {.name = "inputs/several-fine-mr",
         .files = {{"a.txt", a_txt}, {"logo.pcx", logo}},
         .args = {"/HR", "/2D", "a.txt", "logo.pcx", "a.txt", "out.fax"}},
        {.name = "inputs/empty-file", .files = {{"empty.txt", text("")}}, .args = {"empty.txt", "out.fax"}},
        {.name = "inputs/text-beginning-with-line-feed", .files = {{"note.txt", text("\nDear Sir,\n")}}, .args = {"note.txt", "out.fax"}},
        {.name = "inputs/crlf-and-ctrl-z", .files = {{"a.txt", text(std::string(253, 'X') + "\r\nX\r\n\x1a" + "after\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "inputs/nul-ends-a-line", .files = {{"a.txt", text(std::string("XX\0XXXX\nX\n", 10))}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "inputs/directory", .files = {{"folder/", {}}, {"a.txt", a_txt}}, .args = {"folder", "a.txt", "out.fax"}},

        // Stop on error.
        {.name = "sec/missing-input", .files = {{"a.txt", a_txt}}, .args = {"/SEC", "a.txt", "missing.txt", "out.fax"}},
        {.name = "sec/before-the-fax-file", .files = {{"a.txt", a_txt}, {"out.fax", text("keep me")}}, .args = {"/SEC", "/BOGUS", "a.txt", "out.fax"}},
        {.name = "sec/existing-fax-file", .files = {{"a.txt", a_txt}, {"old.fax", text("previous fax")}}, .args = {"a.txt", "missing.txt", "old.fax", "/SEC"}, .fax = "old.fax"},
        {.name = "sec/long-line", .files = {{"a.txt", text(std::string(250, 'X') + "\nnext\n")}, {"b.txt", a_txt}}, .args = {"/SEC", "a.txt", "b.txt", "out.fax"}},
        {.name = "sec/dot-command", .files = {{"a.txt", text("X\n.sec\n.bogus\nX\n")}}, .args = {"a.txt", "out.fax"}},
        {.name = "sec/in-the-configuration", .files = {{"telk.cnf", text("sec\nbogus\n")}, {"a.txt", a_txt}}, .args = {"a.txt", "out.fax"}},
        {.name = "sec/configuration-before-the-usage", .files = {{"telk.cnf", text("sec\nbogus\n")}}, .args = {"only.txt"}},
        {.name = "sec/font-missing", .files = {{"a.txt", a_txt}}, .args = {"/SEC", "/F1", "a.txt", "out.fax"}},
        {.name = "sec/image-refused", .files = {{"a.txt", a_txt}, {"grey.pcx", grey}}, .args = {"/SEC", "a.txt", "grey.pcx", "a.txt", "out.fax"}},
        {.name = "sec/fax-file-through-a-link",
         .files = {{"a.txt", a_txt}, {"target.fax", text("x")}},
         .args = {"/SEC", "a.txt", "missing.txt", "link.fax"},
         .fax = "link.fax",
         .links = {{"link.fax", "target.fax"}}},
        {.name = "sec/earlier-fax-file", .files = {{"a.txt", a_txt}, {"old.fax", text(std::string("ZyXEL") + '\0' + "previous fax")}}, .args = {"a.txt", "missing.txt", "old.fax", "/SEC"}, .fax = "old.fax"},
        {.name = "sec/earlier-fax-file-through-a-link",
         .files = {{"a.txt", a_txt}, {"target.fax", text(std::string("ZyXEL") + '\0' + "x")}},
         .args = {"/SEC", "a.txt", "missing.txt", "link.fax"},
         .fax = "link.fax",
         .links = {{"link.fax", "target.fax"}}},

        // Text.
        {.name = "text/form-feeds", .files = {{"a.txt", text("a\n\f\nb\nab\fcd\nx\na\f\nb\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/form-feed-then-text", .files = {{"a.txt", text("Chapter 1\n\fChapter 2\nbody\n\f\f\n\f \t\nend\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "text/form-feed-at-the-end", .files = {{"a.txt", text("a\n\f")}, {"b.txt", text("b\n")}}, .args = {"/SP", "a.txt", "b.txt", "out.fax"}},
        {.name = "text/tabs", .files = {{"a.txt", text("\tX\n1234567\tX\na\tb\nab\t\tc\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/tabs-built-in-font", .files = {{"a.txt", text("\tX\n1234567\tX\na\tb\nab\t\tc\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "text/line-of-250", .files = {{"a.txt", text(std::string(250, 'X') + "\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/line-of-300", .files = {{"a.txt", text(std::string(300, 'X') + "\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/line-of-253-tabs", .files = {{"a.txt", text(std::string(253, '\t') + "X\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "text/lines-of-100-and-101-wide-characters",
         .files = {{"a.txt", text(std::string(100, 'X') + "\n" + std::string(101, 'X') + "\n")}, {"f.fnt", block_font(16, 16)}},
         .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/long-line-with-margin-and-scale",
         .files = {{"a.txt", text(std::string(93, 'X') + "\n.lm:0\n.sx:2\n" + std::string(51, 'X') + "\n.sx:-2\n.lm:-3\n" + std::string(101, 'X') + "\n")},
                   {"f.fnt", block_font(16, 16)}},
         .args = {"/SP", "/LM:8", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/progress", .files = {{"a.txt", text(repeated(25, "x\n") + ".sp\n\f\n" + repeated(10, "y\n"))}}, .args = {"a.txt", "out.fax"}},
        {.name = "text/full-pages", .files = {{"a.txt", text(repeated(68, " \n"))}}, .args = {"a.txt", "a.txt", "out.fax"}},
        {.name = "text/full-pages-fine", .files = {{"a.txt", text(repeated(69, " \n"))}}, .args = {"/HR", "/PL:66", "a.txt", "out.fax"}},
        {.name = "text/every-character", .files = {{"a.txt", text(character_lines(1, 255))}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "text/every-character-fine-mr", .files = {{"a.txt", text(character_lines(1, 255))}}, .args = {"/SP", "/HR", "/2D", "a.txt", "out.fax"}},
        {.name = "text/dot-commands", .files = {{"a.txt", text("X\n.sc:2\nX\n.hr\n.2d\n.sc:1\n.xyz\n.q\n.lm:3\nX\n.nc\n.sp\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "text/dot-line-beginning-with-f", .files = {{"a.txt", text(".fine weather\nX\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "text/no-dot-commands", .files = {{"a.txt", text(".INCLUDE:0,logo.pcx\n.sc:3\nX\n")}, {"logo.pcx", logo}}, .args = {"/SP", "/NC", "a.txt", "out.fax"}},

        // Fonts.
        {.name = "fonts/underline", .files = {{"a.txt", text("A" + esc + "UB" + esc + "uC\nA" + esc + "UB\nC\nB" + esc + "uA\n")}, {"f.fnt", shapes_font(2, 1)}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/underline-scaled", .files = {{"a.txt", text(esc + "UA\n")}, {"f.fnt", shapes_font(2, 1)}}, .args = {"/SP", "/SY:2", "/SX:3", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/underline-without-a-band", .files = {{"a.txt", text("A" + esc + "UB" + esc + "uC\n")}, {"f.fnt", shapes_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/underline-built-in", .files = {{"a.txt", text(esc + "Uunder" + esc + "u plain " + esc + "Uagain\nand on\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "fonts/proportional", .files = {{"a.txt", text("mikjlm\ni m~i\n")}, {"f.fnt", proportional_fonts(false)}}, .args = {"/SP", "/LM:1", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/proportional-underlined", .files = {{"a.txt", text(esc + "Umikjlm" + esc + "u\n")}, {"f.fnt", proportional_fonts(true)}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/zero-width-glyph-on-an-underline-row", .files = {{"a.txt", text(zero_width)}, {"f.fnt", proportional_fonts(true)}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/zero-width-glyph-on-an-underline-row-scaled", .files = {{"a.txt", text(zero_width)}, {"f.fnt", proportional_fonts(true)}}, .args = {"/SP", "/SX:3", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/zero-width-glyph-on-an-underline-row-over-an-image",
         .files = {{"a.txt", text(".OVERLAY:0,img.pcx\n" + zero_width)}, {"img.pcx", pattern_image(200, 40)}, {"f.fnt", proportional_fonts(true)}},
         .args = {"/SP", "/HR", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/h-resolution-normal", .files = {{"a.txt", text("A\nAA\n.sy:2\nA\n.sy:3\nA\n")}, {"f.fnt", row_fonts(6, 'H')}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/h-resolution-normal-odd-height", .files = {{"a.txt", text("A\nAA\n")}, {"f.fnt", row_fonts(5, 'H')}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/h-resolution-fine", .files = {{"a.txt", text("A\nAA\n.sy:2\nA\n")}, {"f.fnt", row_fonts(6, 'H')}}, .args = {"/SP", "/HR", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/h-resolution-over-an-image",
         .files = {{"a.txt", text(".OVERLAY:0,img.pcx\nA\n.sy:3\nA\n")}, {"img.pcx", pattern_image(120, 60)}, {"f.fnt", row_fonts(6, 'H')}},
         .args = {"/SP", "/LM:2", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/l-resolution-fine", .files = {{"a.txt", text("A\n.sy:2\nA\n")}, {"f.fnt", row_fonts(3, 'L')}}, .args = {"/SP", "/HR", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/choose-by-switch", .files = {{"a.txt", text("ABC\n.f0\nABC\n.fn:1,TELK.FNT\nABC\n")}, {"TELK.FNT", three_fonts()}}, .args = {"/SP", "/F2", "a.txt", "out.fax"}},
        {.name = "fonts/number-not-in-the-file", .files = {{"a.txt", text("ABC\n")}, {"TELK.FNT", three_fonts()}}, .args = {"/F1", "/F5", "/F5", "a.txt", "out.fax"}},
        {.name = "fonts/negative-number", .files = {{"a.txt", text("ABC\n")}, {"TELK.FNT", three_fonts()}}, .args = {"/F2", "/F-1", "a.txt", "out.fax"}},
        {.name = "fonts/not-a-font-file", .files = {{"a.txt", text("ABC\n")}, {"TELK.FNT", three_fonts()}}, .args = {"/F2", "/FN:0,a.txt", "a.txt", "out.fax"}},
        {.name = "fonts/missing-font-file", .files = {{"a.txt", text("ABC\n")}}, .args = {"/FN:0,none.fnt", "a.txt", "out.fax"}},
        {.name = "fonts/font-file-name-alone", .files = {{"a.txt", text("ABC\n")}, {"other.fnt", three_fonts()}}, .args = {"/FN:other.fnt", "/F1", "a.txt", "out.fax"}},
        {.name = "fonts/too-large", .files = {{"a.txt", text("ABC\n")}, {"TELK.FNT", too_large_fonts()}}, .args = {"a.txt", "out.fax", "/F0", "/F1"}},
        {.name = "fonts/in-the-pelda-directory",
         .files = {{"a.txt", text("ABC\n.f0\nABC\n")}, {"fonts/telk.fnt", three_fonts()}},
         .args = {"/F1", "a.txt", "out.fax"},
         .env = {{"PELDA", "<tmp>/fonts"}}},
        {.name = "fonts/pelda-with-backslashes",
         .files = {{"a.txt", text("ABC\n")}, {"pelda/sub/TELK.FNT", three_fonts()}},
         .args = {"/FN:1,TELK.FNT", "a.txt", "out.fax"},
         .env = {{"PELDA", "pelda\\sub"}}},
        {.name = "fonts/pelda-empty", .files = {{"a.txt", text("ABC\n")}, {"telk.fnt", three_fonts()}}, .args = {"/F1", "a.txt", "out.fax"}, .env = {{"PELDA", ""}}},
        {.name = "fonts/pelda-without-the-font", .files = {{"a.txt", text("ABC\n")}}, .args = {"/F1", "a.txt", "out.fax"}, .env = {{"PELDA", "c:\\pelda"}}},

        // Settings.
        {.name = "settings/scale-both-then-x", .files = {{"a.txt", text("ABC\n")}, {"f.fnt", block_font()}}, .args = {"/FN:0,f.fnt", "/SP", "/SC:2", "/SX:3", "a.txt", "out.fax"}},
        {.name = "settings/scale-x-then-both", .files = {{"a.txt", text("ABC\n")}, {"f.fnt", block_font()}}, .args = {"/FN:0,f.fnt", "/SP", "/SX:3", "/SC:2", "a.txt", "out.fax"}},
        {.name = "settings/scale-y", .files = {{"a.txt", text("ABC\n")}}, .args = {"/SP", "/SY:3", "a.txt", "out.fax"}},
        {.name = "settings/left-margins", .files = {{"a.txt", text("X\n.lm:4\nX\n.lm:99\nXX\n.lm:-3\nX\n")}, {"f.fnt", block_font()}}, .args = {"/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "settings/page-length-in-lines", .files = {{"a.txt", text(repeated(30, "line\n"))}}, .args = {"/PL:10", "a.txt", "out.fax"}},
        {.name = "settings/page-length-in-inches", .files = {{"a.txt", text("")}}, .args = {"/SP", "/PI:3", "a.txt", "out.fax"}},
        {.name = "settings/page-length-last-wins", .files = {{"a.txt", text("")}}, .args = {"/PI:3", "/PL:2", "a.txt", "out.fax"}},
        {.name = "settings/short-page-after-length", .files = {{"a.txt", text("")}}, .args = {"/PL:60", "/SP", "a.txt", "out.fax"}},
        {.name = "settings/page-length-fine", .files = {{"a.txt", text("")}}, .args = {"/PL:60", "/HR", "a.txt", "out.fax"}},
        {.name = "settings/page-length-zero", .files = {{"a.txt", text("one\ntwo\n")}}, .args = {"/PL:0", "a.txt", "out.fax"}},
        {.name = "settings/configuration", .files = {{"a.txt", text("ABC\n")}, {"telk.cnf", text("sp\nlm:2\nfn:0,f.fnt\nsc:2\n")}, {"f.fnt", block_font()}}, .args = {"a.txt", "out.fax"}},
        {.name = "settings/configuration-then-command-line", .files = {{"a.txt", text("ABC\n")}, {"telk.cnf", text("hr\nsx:3\n")}}, .args = {"/SP", "/SX:1", "a.txt", "out.fax"}},
        {.name = "settings/configuration-written-on-dos", .files = {{"a.txt", text("ABC\n")}, {"TELK.CNF", text("# settings\r\nSP\r\n/lm:1\r\n\r\npl:60\x1aignored\r\n")}}, .args = {"a.txt", "out.fax"}},
        {.name = "settings/configuration-in-pelda",
         .files = {{"a.txt", text("ABC\n")}, {"cfg/telk.cnf", text("hr\nsp\nq\n")}},
         .args = {"a.txt", "out.fax"},
         .env = {{"PELDA", "<tmp>/cfg"}}},
        {.name = "settings/configuration-here-before-pelda",
         .files = {{"a.txt", text("ABC\n")}, {"telk.cnf", text("sp\n")}, {"cfg/telk.cnf", text("hr\n")}},
         .args = {"a.txt", "out.fax"},
         .env = {{"PELDA", "<tmp>/cfg"}}},

        // Images, overlays and includes.
        {.name = "images/input", .files = {{"logo.pcx", logo}}, .args = {"logo.pcx", "out.fax"}},
        {.name = "images/input-fine-quiet", .files = {{"logo.pcx", logo}}, .args = {"/HR", "/Q", "logo.pcx", "out.fax"}},
        {.name = "images/wider-than-1664", .files = {{"wide.pcx", pattern_image(1700, 9)}}, .args = {"/SP", "/HR", "wide.pcx", "wide.pcx", "out.fax"}},
        {.name = "images/wider-than-1664-included", .files = {{"a.txt", text("X\n.INCLUDE:3,wide.pcx\nX\n")}, {"wide.pcx", pattern_image(1700, 9)}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "images/full-width", .files = {{"wide.pcx", pattern_image(1728, 5)}}, .args = {"/SP", "wide.pcx", "out.fax"}},
        {.name = "images/too-wide", .files = {{"wide.pcx", with_data(pcx_header(1728, 0, 218), Bytes{0xC0})}}, .args = {"/SP", "wide.pcx", "out.fax"}},
        {.name = "images/refused",
         .files = {{"grey.pcx", grey},
                   {"colour.pcx", with_data(pcx_header(15, 1, 2, 1, 4), Bytes(16, 0x00))},
                   {"zero.pcx", with_data(pcx_header(15, 1, 0), {0x00, 0x00})},
                   {"neg.pcx", with_data(pcx_header(15, 1, 0xFFF0), {0x00})},
                   {"other.pcx", with_data(pcx_header(15, 1, 2, 1, 1, 11), {0x00})},
                   {"good.pcx", logo}},
         .args = {"/SP", "grey.pcx", "colour.pcx", "zero.pcx", "neg.pcx", "other.pcx", "good.pcx", "out.fax"}},
        {.name = "images/hand-coded-runs",
         .files = {{"h.pcx", with_data(pcx_header(15, 3, 2), {0xC3, 0x00, 0x3C, 0x3C, 0xC0, 0xC2, 0x11, 0xC1, 0xFE, 0xCC})}},
         .args = {"/SP", "/HR", "h.pcx", "h.pcx", "out.fax"}},
        {.name = "images/includes-placed",
         .files = {{"a.txt", text(".INCLUDE:0,logo.pcx\n.include:3,LOGO.PCX\n.INCLUDE:-2,logo.pcx\n.INCLUDE:99,small.pcx\n.INCLUDE:10,w1600.pcx\n.INCLUDE:10,w1520.pcx\n")},
                   {"logo.pcx", logo},
                   {"small.pcx", pattern_image(16, 5)},
                   {"w1600.pcx", pattern_image(1600, 6)},
                   {"w1520.pcx", pattern_image(1520, 4)}},
         .args = {"/HR", "/SP", "/LM:4", "a.txt", "out.fax"}},
        {.name = "images/include-without-a-comma", .files = {{"a.txt", text(".INCLUDE:logo.pcx\n")}, {"logo.pcx", logo}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "images/overlay-under-text",
         .files = {{"a.txt", text(".OVERLAY:0,form.pcx\n.lm:1\nX\nXX\n")}, {"form.pcx", pcx_file(make_picture(120, 40, [](int x, int) { return x == 100 || x == 0; }))}, {"f.fnt", block_font()}},
         .args = {"/HR", "/SP", "/FN:0,f.fnt", "a.txt", "out.fax"}},
        {.name = "images/overlay-over-pages",
         .files = {{"a.txt", text(".OVERLAY:3,tall.pcx\n" + repeated(150, "text over the image\n") + ".OVERLAY:20,logo.pcx\nend\n")},
                   {"tall.pcx", pattern_image(300, 3000)},
                   {"logo.pcx", logo}},
         .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "images/eleven-overlays", .files = {{"a.txt", text(eleven_overlays + "X\n")}, {"img.pcx", with_data(pcx_header(15, 1, 2), {0x00, 0x3C, 0x3C, 0x00})}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "images/overlay-of-a-text-file", .files = {{"a.txt", text(".OVERLAY:0,note.txt\nX\n")}, {"note.txt", text("hello\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "images/overlay-missing", .files = {{"a.txt", text(".OVERLAY:0,missing.pcx\nX\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "includes/text-file", .files = {{"a.txt", text("X\n.INCLUDE:0,more.txt\nX\n")}, {"more.txt", text("XX\n.INCLUDE:2,logo.pcx\n")}, {"logo.pcx", logo}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "includes/missing", .files = {{"a.txt", text("X\n.INCLUDE:0,none.txt\n.INCLUDE:0,none.pcx\nX\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "includes/loop", .files = {{"a.txt", text("X\n.INCLUDE:0,b.txt\nX\n")}, {"b.txt", text(".INCLUDE:0,A.TXT\nX\n.INCLUDE:0,\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "includes/deep-chain", .files = deep_chain, .args = {"/SP", "t0.txt", "out.fax"}},
        {.name = "includes/the-fax-file", .files = {{"a.txt", text(".INCLUDE:0,out.fax\n.OVERLAY:0,OUT.FAX\nX\n")}}, .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "includes/directory", .files = {{"a.txt", text("before\n.INCLUDE:0,folder\n.OVERLAY:0,folder\nafter\n")}, {"folder/", {}}}, .args = {"/SP", "a.txt", "out.fax"}},

        // Names.
        {.name = "names/fax-named-like-an-input", .files = {{"letter.txt", a_txt}}, .args = {"letter.txt", "letter.txt"}, .fax = "letter.txt"},
        {.name = "names/fax-named-like-an-input-in-other-case", .files = {{"letter.txt", a_txt}}, .args = {"LETTER.TXT", "letter.txt"}, .fax = "letter.txt"},
        {.name = "names/fax-named-like-an-input-through-dot", .files = {{"letter.txt", a_txt}}, .args = {"letter.txt", "./letter.txt"}, .fax = "letter.txt"},
        {.name = "names/fax-in-a-missing-directory", .files = {{"a.txt", a_txt}}, .args = {"a.txt", "no/such/dir/out.fax"}, .fax = "no/such/dir/out.fax"},
        {.name = "names/fax-is-a-directory", .files = {{"a.txt", a_txt}, {"folder/", {}}}, .args = {"a.txt", "folder"}, .fax = "folder"},
        {.name = "names/fax-to-a-null-device", .files = {{"a.txt", a_txt}}, .args = {"a.txt", "null"}, .fax = "null", .devices = {"null"}},
        {.name = "names/fax-to-a-full-device", .files = {{"a.txt", a_txt}}, .args = {"a.txt", "full"}, .fax = "full", .devices = {"full"}},
        {.name = "names/existing-image-as-the-fax-file", .files = {{"a.txt", a_txt}, {"logo.pcx", logo}}, .args = {"a.txt", "logo.pcx"}, .fax = "logo.pcx"},
        {.name = "names/existing-text-as-the-fax-file", .files = {{"a.txt", a_txt}, {"notes.txt", text("my notes\n")}}, .args = {"/SP", "a.txt", "notes.txt"}, .fax = "notes.txt"},
        {.name = "names/existing-empty-file-as-the-fax-file", .files = {{"a.txt", a_txt}, {"empty.fax", text("")}}, .args = {"/SP", "a.txt", "empty.fax"}, .fax = "empty.fax"},
        {.name = "names/other-case-and-backslashes", .files = {{"Sub/Letter.txt", a_txt}}, .args = {"SUB\\LETTER.TXT", "out.fax"}},
        {.name = "names/backslashes-in-dot-commands",
         .files = {{"a.txt", text(".INCLUDE:2,sub\\logo.PCX\n.INCLUDE:0,SUB\\MORE.TXT\n.OVERLAY:0,sub\\LOGO.pcx\n.FN:0,FONTS\\F.FNT\nX\n")},
                   {"Sub/Logo.pcx", logo},
                   {"Sub/More.txt", text("more\n")},
                   {"fonts/f.fnt", block_font()}},
         .args = {"/SP", "a.txt", "out.fax"}},
        {.name = "names/from-a-subdirectory", .files = {{"a.txt", a_txt}, {"work/", {}}}, .args = {"..\\A.TXT", "../out.fax"}, .cwd = "work"},
        {.name = "names/long-names", .files = {{std::string(100, 'n') + ".txt", a_txt}}, .args = {std::string(100, 'n') + ".txt", std::string(90, 'o') + ".fax"}, .fax = std::string(90, 'o') + ".fax"},
    };
    return cases;
}

TEST(RecordedOutputs, Examples)
{
    check_group("examples", example_cases());
}

TEST(RecordedOutputs, TextCorpus)
{
    check_group("corpus-text", text_corpus_cases());
}

TEST(RecordedOutputs, PcxCorpus)
{
    check_group("corpus-pcx", pcx_corpus_cases());
}

TEST(RecordedOutputs, FontCorpus)
{
    check_group("corpus-font", font_corpus_cases());
}

TEST(RecordedOutputs, SwitchCorpus)
{
    check_group("corpus-switch", switch_corpus_cases());
}

TEST(RecordedOutputs, HandMade)
{
    check_group("hand-made", hand_made_cases());
}

}  // namespace
