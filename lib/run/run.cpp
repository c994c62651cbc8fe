#include "run/run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/run_context.h"
#include "run/run_parts.h"

#ifndef TELK_VERSION
#define TELK_VERSION "(unknown version)"
#endif

namespace telk {

namespace {

// Thrown after the usage text: the run ends with status 1.
struct UsageShown {};

class Run final : public ErrorSink {
public:
    Run(const RunConfig& config, std::span<const std::string> args)
        : config_(config),
          args_(args),
          files_(config.directory),
          console_(config.messages, config.diagnostics, config.program),
          context_{config.variant, files_, console_, *this},
          parts_(context_)
    {
        parts_.fax.set_unfinished_files(config.unfinished_files);
    }

    int run();

    void raise_error(int16_t code) override;

private:
    void print_banner() const;
    void print_usage_text() const;
    [[noreturn]] void print_usage() const;
    void print_help() const;
    void describe_usage(int16_t names, const char* name) const;
    bool is_name(std::size_t k) const;
    void find_switches_end();
    void keep_messages_out_of_the_fax();
    int16_t scan_command_line();
    std::size_t pick_input_name(int16_t i, char* destination) const;
    void refuse_output_among_inputs(int16_t names);
    int16_t status_after_fax_failure() const { return first_error_ != 0 ? first_error_ : int16_t{ERR_FAX_FILE}; }

    const RunConfig& config_;
    std::span<const std::string> args_;
    Files files_;
    Console console_;
    RunContext context_;
    RunParts parts_;
    int16_t first_error_ = 0;
    char output_name_[name_capacity]{};  // the fax file
    std::size_t switches_end_ = 0;       // index of the "--" that ends the switches, or the count
};

void Run::raise_error(int16_t code)
{
    if (first_error_ == 0) first_error_ = code;
    if (parts_.settings.stop_on_error) throw RunStopped{};
}

void Run::print_banner() const
{
    console_.print("TELK %-4s                           PELDA PCX/ASCII to FAX converter utility.\n", "1.63");
    console_.print("Linux edition: ZyXEL fax files from text and PCX, made to be scripted.\n\n");
}

void Run::print_usage() const
{
    print_usage_text();
    throw UsageShown{};
}

// The usage text with a word on what the program is for, the two options and where to
// read more, for --help.
void Run::print_help() const
{
    const char* program = config_.program.c_str();
    if (config_.variant == Variant::dos)
        console_.print("%s: the converter as its 16-bit DOS build behaved, for fax files that match\n"
                       "what that build made.\n\n",
                       program);
    else
        console_.print("%s: text files, images (PCX, PNG, TIFF, JPEG) and documents (PDF,\n"
                       "PostScript, through Ghostscript) into one ZyXEL fax file.\n\n",
                       program);
    print_usage_text();
    console_.print("\nMore switches: /2D = MR coding (the /MR above is not a switch)\n"
                   "               /NC = no dot commands: lines beginning with \".\" are text\n"
                   "               /UTF8 = text files are UTF-8 (/CP437: code page 437 bytes)\n");
    console_.print("\nOptions, each only as the one argument: --help (this text), --version.\n"
                   "An argument \"--\" ends the switches, so that absolute paths can be given:\n"
                   "  %s a.txt -- /tmp/a.fax\n"
                   "Every error is also described on standard error; the exit status is the first.\n"
                   "More in README.md and in the manual pages telk2(1), telk(1), pdtelkfnt(1),\n"
                   "telkfont(1) and telkview(1).\n",
                   program);
}

void Run::print_usage_text() const
{
    console_.print("Syntax   : TELK <infile1> ... <infilen> <outfile> [<switches> ....]\n");
    console_.print("Switches : /SP   = shortpage         /PL:66 = nolines on a page\n");
    console_.print("           /LM:8 = leftmargin        /PI:11 = pagelength in inches\n");
    console_.print("           /HR   = highresolution    /MR    = mrcoding\n");
    console_.print("           /Q    = quiet mode        /SEC   = stop on error\n");
    console_.print("           /SX:2 = scalex factor     /SY:2  = scaley factor\n");
    console_.print("           /SC:2 = scale factor      /F1    = fontno\n");
    console_.print("           /FN:0,courier.fnt  = fontnr & font filename\n");
    console_.print("\nDefault switches can be set in the file TELK.CNF\n");
}

// True when argument k is a name rather than a switch or the "--" itself.
bool Run::is_name(std::size_t k) const
{
    if (k < switches_end_) return args_[k][0] != '/';
    return k > switches_end_;
}

// Says on the diagnostic stream why the usage text follows.
void Run::describe_usage(int16_t names, const char* name) const
{
    if (names == 0)
        console_.describe_error(1, "no names given, an input file and the fax file are needed; usage shown");
    else
        console_.describe_error(1, "only one name given, %s; an input file and the fax file are needed; usage shown",
                                quoted(name).c_str());
}

void Run::find_switches_end()
{
    switches_end_ = args_.size();
    for (std::size_t k = 0; k < args_.size(); ++k) {
        if (args_[k] == "--") {
            switches_end_ = k;
            break;
        }
    }
}

// When the fax file is the message stream itself (a.txt -- /dev/stdout, standard output
// a pipe or a file), the messages go to the diagnostic stream from the banner on, so that
// the stream holds the fax and nothing else. A terminal or /dev/null is left as it is.
void Run::keep_messages_out_of_the_fax()
{
    for (std::size_t k = args_.size(); k-- > 0;) {
        if (!is_name(k)) continue;
        if (names_stream(files_.path_of(args_[k].c_str()), config_.messages)) console_.divert_messages();
        return;
    }
}

int16_t Run::scan_command_line()
{
    if (args_.size() < 2) {
        const bool name = args_.size() == 1 && args_[0][0] != '/' && args_[0] != "--";
        describe_usage(name ? 1 : 0, name ? args_[0].c_str() : "");
        print_usage();
    }
    int16_t names = 0;
    std::size_t last_name = 0;
    for (std::size_t k = 0; k < args_.size(); ++k) {
        if (is_name(k)) {
            ++names;
            last_name = k;
        } else if (k != switches_end_) {
            // Whatever the switch gets wrong is put down to the argument as written.
            const Console::Place place(console_, Console::Place::argument, args_[k].c_str());
            parts_.switches.parse_switch(args_[k].c_str() + 1, 1);
        }
    }
    if (names < 2) {
        describe_usage(names, args_[last_name].c_str());
        print_usage();
    }
    if (!copy_name(output_name_, args_[last_name].c_str())) {
        console_.print("File name too long: %s\n", args_[last_name].c_str());
        console_.describe_error(ERR_FAX_FILE, "fax file name of %zu characters: %s", args_[last_name].size(),
                                std::strerror(ENAMETOOLONG));
        throw FaxFileFailed{};
    }
    return names;
}

// Copies the i-th name (counting from 1, switches skipped) into `destination`. Returns 0,
// or the name's length when it is too long for any path: it is reported and `destination`
// left empty.
std::size_t Run::pick_input_name(int16_t i, char* destination) const
{
    int16_t seen = 0;
    for (std::size_t k = 0; k < args_.size(); ++k) {
        if (!is_name(k) || ++seen != i) continue;
        if (copy_name(destination, args_[k].c_str())) return 0;
        console_.print("File name too long: %s\n", args_[k].c_str());
        destination[0] = '\0';
        return args_[k].size();
    }
    return 0;
}

// A name is refused before anything is written when the fax file would overwrite one of
// the inputs: "wb" would empty it before it is read.
void Run::refuse_output_among_inputs(int16_t names)
{
    struct stat output;
    if (stat(files_.path_of(output_name_).c_str(), &output) != 0) return;
    for (int16_t i = 1; i < names; ++i) {
        pick_input_name(i, parts_.input_name);
        struct stat input;
        if (files_.stat_file(parts_.input_name, input) && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
            console_.print("Fax file %s is also an input file !\n", output_name_);
            console_.describe_error(ERR_FAX_FILE, "%s: the fax file is also the input file %s; nothing written",
                                    output_name_, parts_.input_name);
            throw FaxFileFailed{};
        }
    }
}

int Run::run()
{
    // The two options stand alone; anything else is the converter's own command line.
    if (args_.size() == 1 && args_[0] == "--help") {
        print_help();
        return 0;
    }
    if (args_.size() == 1 && args_[0] == "--version") {
        console_.print("%s %s\n", config_.program.c_str(), TELK_VERSION);
        return 0;
    }
    try {
        try {
            find_switches_end();
            keep_messages_out_of_the_fax();
            print_banner();
            init_font_tables(parts_.font);
            parts_.switches.init_companion_dir(config_.pelda ? config_.pelda->c_str() : nullptr);
            parts_.switches.set_data_dir(config_.data_dir);
            parts_.switches.read_configuration();
            const int16_t names = scan_command_line();
            refuse_output_among_inputs(names);

            parts_.fax.create_fax(output_name_);
            parts_.fax.write_header(parts_.settings.high_resolution, parts_.settings.mr_coding);
            for (int16_t i = 1; i < names; ++i) {
                if (i > 1) parts_.end_page();
                parts_.coder.blank_lines(8);
                if (const std::size_t too_long = pick_input_name(i, parts_.input_name)) {
                    console_.print("File %s not found !\n", parts_.input_name);
                    context_.raise_error(ERR_INPUT_NOT_FOUND, "name of %zu characters: %s", too_long,
                                         std::strerror(ENAMETOOLONG));
                } else {
                    parts_.convert_command_line_input(parts_.input_name);
                }
            }
            while (parts_.images.open_pcx_count > 0) {
                parts_.images.fill_scan_line();
                parts_.coder.encode_scan_line(parts_.images.scan_line);
            }
            parts_.end_page();
            parts_.fax.close_fax();
            return first_error_;
        } catch (const RunStopped&) {
            // The first error under stop-on-error: the file is finished as it stands (the
            // current page is not ended) and then deleted, so that none is left behind; a
            // pipe or a device gets nothing. Before the fax file exists there is nothing to
            // finish and nothing may be touched.
            if (parts_.fax.is_open()) {
                parts_.fax.close_stopped_fax();
                parts_.fax.remove_fax_file();
            }
            return first_error_;
        }
    } catch (const FaxFileFailed&) {
        parts_.fax.abandon();
        parts_.fax.remove_fax_file();
        return status_after_fax_failure();
    } catch (const UsageShown&) {
        return 1;
    }
}

}  // namespace

int run_converter(const RunConfig& config, std::span<const std::string> args)
{
    const auto run = std::make_unique<Run>(config, args);
    const int status = run->run();
    std::fflush(config.messages);
    return status;
}

}  // namespace telk
