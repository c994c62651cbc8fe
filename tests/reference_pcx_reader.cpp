/*
 * Decodes run-length coded PCX lines and ANDs them into a scan line in which a 0 bit is black, so
 * ink already there stays. The constructor skips the 128-byte header. After that the lines come
 * strictly in file order, because a run may cross a line end and its rest waits in run_count_ and
 * run_byte_ for the next read_line. The caller has to check is_open before it reads.
 */
#include "reference_pcx_reader.h"

using namespace telk;

ReferencePcxReader::ReferencePcxReader(const std::string& path, int16_t offset, int16_t bytes_per_line,
                                       int16_t width, bool high_resolution, Variant variant)
    : file_(std::fopen(path.c_str(), "rb")),
      offset_(offset),
      bytes_per_line_(bytes_per_line),
      width_(width),
      high_resolution_(high_resolution),
      variant_(variant)
{
    uint8_t header[128];
    if (file_ != nullptr) (void)std::fread(header, 1, sizeof header, file_);
}

ReferencePcxReader::~ReferencePcxReader()
{
    if (file_ != nullptr) std::fclose(file_);
}

bool ReferencePcxReader::read_line(ScanLine& line)
{
    int destination = offset_;
    int16_t bytes_left = bytes_per_line_;
    int16_t run = run_count_;
    uint8_t data = run_byte_;
    int pixels_left = variant_ == Variant::dos ? 8 * bytes_per_line_ : width_;
    bool merging = high_resolution_;

    auto merge = [&](int times) {
        for (; times > 0 && merging && pixels_left > 0; --times) {
            uint8_t byte = data;
            // Bits past the last pixel turn white: with 4 pixels left, 0xFF >> 4 sets the low 4
            // bits.
            if (pixels_left < 8) byte |= static_cast<uint8_t>(0xFF >> pixels_left);
            if (destination < scan_line_bytes) line[destination] &= byte;
            ++destination;
            pixels_left -= 8;
        }
    };

    while (bytes_left != 0) {
        if (run == 0) {
            int c = std::fgetc(file_);
            if (c != EOF && (c & 0xC0) == 0xC0) {
                run = static_cast<int16_t>(c & 0x3F);
                c = std::fgetc(file_);
            } else {
                run = 1;
            }
            // This also catches a count whose data byte is missing. Clearing file_ keeps the
            // destructor from closing the file again.
            if (c == EOF) {
                std::fclose(file_);
                file_ = nullptr;
                return false;
            }
            data = static_cast<uint8_t>(c);
        }
        if (run == 1) {
            --bytes_left;
            run = 0;
            merge(1);
        } else {
            const int16_t n = run < bytes_left ? run : bytes_left;
            bytes_left = static_cast<int16_t>(bytes_left - n);
            run = static_cast<int16_t>(run - n);
            run_byte_ = data;
            merge(n);
        }
        // In normal resolution the first line was decoded without merging; the loop now runs again
        // for the line that counts.
        if (bytes_left == 0 && !merging) {
            bytes_left = bytes_per_line_;
            merging = true;
        }
    }
    run_count_ = run;
    return true;
}
