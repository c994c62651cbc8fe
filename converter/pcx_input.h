#pragma once
// Two-colour PCX images: converted at once as an input (or ".INCLUDE:"), or held open
// under the text that follows (".OVERLAY:"), up to 10 at a time. Every scan line built
// from images starts white and takes the next line of each open image.

#include <cstdint>
#include <cstdio>

inline constexpr int scan_line_bytes = 216;   // 1728 pixels, most significant bit leftmost, 1 white
inline constexpr int pcx_slot_count = 10;
inline constexpr int pcx_header_size = 128;
inline constexpr int16_t pcx_placement_limit = 200;  // images are placed to end by byte 200

struct PcxSource {
    FILE* file;              // null marks a free slot
    int16_t offset;          // byte of scan_line that takes each line's first byte
    int16_t bytes_per_line;  // decoded bytes of one image line
    int16_t run_count;       // repeats left of a run that crossed the end of a line
    uint8_t run_byte;        // the data byte of that run
    int16_t width;           // image width in pixels
};

extern PcxSource pcx_sources[pcx_slot_count];
extern int16_t pcx_offset;      // where the next image opened is placed, in bytes
extern int16_t open_pcx_count;  // occupied slots
extern uint8_t scan_line[scan_line_bytes];

// Opens the image, checks its header and places it at pcx_offset (a negative one taken as
// 0, then moved left so that the image ends by byte 200; the moved value stays). Returns
// the slot number 1 to 10, or 0 after reporting why not (errors 1, 6 to 9).
int16_t open_pcx(const char* path);
// Decodes the source's next line (two in normal resolution, of which only the second is
// merged) and ANDs it into scan_line. Returns 0 when the file ended (the slot is freed).
int16_t read_pcx_line(PcxSource& source);
// Sets scan_line white, then merges the next line of every open image. Pixels 1664 on
// have no room in a coded line after its border and are left white.
void fill_scan_line();
// Opens the image and codes scan lines onto the current page until it ends.
void convert_pcx(const char* path);
