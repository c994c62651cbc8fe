#pragma once
// What the fuzz targets share: a scratch directory for the files one run reads and the
// fax file it writes, a fax file begun and finished as the driver does it, and the
// checks made after every run.
//
// The converter ends the process on purpose in two places: raise_error under
// stop-on-error, and a fax file that cannot be written. A run here must always return,
// so stop-on-error is never switched on (every "sec" of an input is broken before the
// converter sees it, see disarm_stop_on_error) and the fax file goes to the scratch
// directory, where it can always be written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fax_check.h"

// Sets up the scratch directory (in /dev/shm when there is one) and sends the
// converter's messages to /dev/null, unless TELK_FUZZ_VERBOSE is set. Once per process.
void harness_init();

// Path of `name` in the scratch directory.
std::string scratch_path(const char* name);
// Removes every file of the scratch directory, so that no run sees another's files.
void clear_scratch();
// Writes a file of the scratch directory.
void write_scratch(const char* name, const uint8_t* data, std::size_t size);
void write_scratch(const char* name, const std::string& bytes);
// Makes the scratch directory the current one, so that relative names in documents
// resolve there; leave_scratch goes back.
void enter_scratch();
void leave_scratch();

// Breaks every "sec" (any case) in `bytes`, so that no switch, configuration line or dot
// command made of them can switch stop-on-error on: the "c" becomes "#".
void disarm_stop_on_error(std::string& bytes);

// Resets the converter (reset_converter) and clears the scratch directory.
void start_run();
// Creates the fax file out.fax in the scratch directory and writes its header, as the
// driver does after reading the settings.
void start_fax();
// Finishes the run as the driver does: codes the rest of every image still open,
// ends the last page and closes the fax file. Then checks the file (see fax_check.h),
// the image slots and that stop-on-error stayed off; aborts when anything is broken.
// Returns what the file holds (with every line's pixels when `keep_rows` is set).
FaxLayout finish_fax(bool keep_rows = false);
// Aborts unless open_pcx_count equals the number of occupied image slots.
void check_slots();
// Aborts unless first_error is 0 or one of `allowed` (a zero-terminated list).
void check_first_error(const int16_t* allowed);

// A small valid font file of two fonts (a fixed 8 x 8 'L' font for 32..126 and a
// proportional 'H' font with an underline for 0..255), for targets that need one.
std::string sample_font_file();
// A small valid two-colour PCX image (40 x 30 pixels, diagonal stripes).
std::string sample_pcx_file();
