#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fax_writer.h"
#include "font.h"
#include "pcx_input.h"
#include "settings.h"
#include "t4_coder.h"
#include "text_input.h"

int16_t first_error = 0;
char input_name[name_capacity];
char output_name[name_capacity];

namespace {

// Index of the "--" that ends the switches, or the argument count when there is none.
int switches_end = 0;

// True when argument k is a name rather than a switch or the "--" itself.
bool is_name(int k, char** argv)
{
    if (k < switches_end) return argv[k][0] != '/';
    return k > switches_end;
}

void find_switches_end(int argc, char** argv)
{
    switches_end = argc;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--") == 0) {
            switches_end = k;
            return;
        }
    }
}

void print_banner()
{
    std::printf("TELK %-4s                           PELDA PCX/ASCII to FAX converter utility.\n", "1.63");
    std::printf("Linux edition: ZyXEL fax files from text and PCX, made to be scripted.\n\n");
}

// A name is refused before anything is written when the fax file would overwrite one of
// the inputs: "wb" would empty it before it is read.
void refuse_output_among_inputs(int16_t names, int argc, char** argv)
{
    struct stat output;
    if (stat(output_name, &output) != 0) return;
    for (int16_t i = 1; i < names; ++i) {
        pick_input_name(i, argc, argv, input_name);
        struct stat input;
        if (stat_file(input_name, input) && input.st_dev == output.st_dev && input.st_ino == output.st_ino)
            fail_fax_file("Fax file %s is also an input file !\n");
    }
}

}  // namespace

void raise_error(int16_t code)
{
    if (first_error == 0) first_error = code;
    if (!settings.stop_on_error) return;
    // Before the fax file exists there is nothing to finish and nothing may be touched.
    if (fax.file != nullptr) {
        close_fax();
        remove_fax_file();
    }
    std::exit(first_error);
}

void print_usage()
{
    std::printf("Syntax   : TELK <infile1> ... <infilen> <outfile> [<switches> ....]\n");
    std::printf("Switches : /SP   = shortpage         /PL:66 = nolines on a page\n");
    std::printf("           /LM:8 = leftmargin        /PI:11 = pagelength in inches\n");
    std::printf("           /HR   = highresolution    /MR    = mrcoding\n");
    std::printf("           /Q    = quiet mode        /SEC   = stop on error\n");
    std::printf("           /SX:2 = scalex factor     /SY:2  = scaley factor\n");
    std::printf("           /SC:2 = scale factor      /F1    = fontno\n");
    std::printf("           /FN:0,courier.fnt  = fontnr & font filename\n");
    std::printf("\nDefault switches can be set in the file TELK.CNF\n");
    std::exit(1);
}

int16_t scan_command_line(int argc, char** argv)
{
    if (argc < 3) print_usage();
    find_switches_end(argc, argv);
    int16_t names = 0;
    int last_name = 0;
    for (int k = 1; k < argc; ++k) {
        if (is_name(k, argv)) {
            ++names;
            last_name = k;
        } else if (k != switches_end) {
            parse_switch(argv[k] + 1, 1);
        }
    }
    if (names < 2) print_usage();
    if (!copy_name(output_name, argv[last_name])) {
        std::printf("File name too long: %s\n", argv[last_name]);
        end_run_fatally();
    }
    return names;
}

void pick_input_name(int16_t i, int argc, char** argv, char* destination)
{
    int16_t seen = 0;
    for (int k = 1; k < argc; ++k) {
        if (!is_name(k, argv) || ++seen != i) continue;
        if (copy_name(destination, argv[k])) return;
        std::printf("File name too long: %s\n", argv[k]);
        destination[0] = '\0';
        return;
    }
}

InputKind probe_input(const char* name)
{
    FILE* file = name[0] != '\0' ? open_for_reading(name, "rb") : nullptr;
    int first = EOF;
    bool readable = file != nullptr;
    if (readable) {
        // Reading the fax file being written would take in half-written output, and a file
        // that fails at its first byte cannot be converted either.
        first = is_fax_file(file) ? EOF : std::fgetc(file);
        readable = !is_fax_file(file) && !std::ferror(file);
        std::fclose(file);
    }
    if (!readable) {
        std::printf("File %s not found !\n", name);
        raise_error(ERR_INPUT_NOT_FOUND);
        return INPUT_MISSING;
    }
    return first == 10 ? INPUT_PCX : INPUT_TEXT;
}

int16_t convert_input(const char* name)
{
    switch (probe_input(name)) {
    case INPUT_PCX: convert_pcx(name); return 1;
    case INPUT_TEXT: convert_text(name); return 1;
    case INPUT_MISSING: break;
    }
    return 0;
}

int telk_main(int argc, char** argv)
{
    print_banner();
    init_font_tables();
    init_companion_dir();
    read_configuration();
    int16_t names = scan_command_line(argc, argv);
    refuse_output_among_inputs(names, argc, argv);

    create_fax();
    write_header();
    for (int16_t i = 1; i < names; ++i) {
        if (i > 1) end_page(1);
        blank_lines(8);
        pick_input_name(i, argc, argv, input_name);
        convert_input(input_name);
    }
    while (open_pcx_count > 0) {
        fill_scan_line();
        encode_scan_line();
    }
    end_page(1);
    close_fax();
    return first_error;
}
