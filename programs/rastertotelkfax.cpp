// rastertotelkfax: the CUPS filter of the telk2 fax printer. It reads the pages CUPS has
// rendered (CUPS raster, 8-bit grey) and writes one fax file of telk2's format to standard
// output, every page centred in the 1728 pixels of a fax line and made black and white by
// the same binariser as telk2's documents, so that printed text reads as well as a
// converted PDF.
//
//   rastertotelkfax job user title copies options [file]
//
// As every CUPS filter: the raster comes from `file` or standard input, messages go to
// standard error with the prefixes CUPS reads (ERROR:, INFO:, PAGE:), and the status is 0
// when the file is complete, 1 otherwise (then nothing reaches standard output).
//
// The fax file's header counts its pages, so it is written whole to a temporary file in
// $TMPDIR (which CUPS gives every filter) and copied to standard output when complete:
// standard output is a pipe that cupsd, as root, made, and the filter, running as lp,
// could not open again by name.

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "fax/fax_writer.h"
#include "fax/t4_coder.h"
#include "compose/image_slots.h"
#include "image/raster_image.h"

namespace {

// One page of CUPS raster as grey rows, white 255: a white-is-0 colour space (K) is
// turned over.
class CupsRows final : public telk::GreyRows {
public:
    CupsRows(cups_raster_t* raster, const cups_page_header2_t& header) : raster_(raster), bytes_(header.cupsBytesPerLine)
    {
        width = header.cupsWidth;
        height = header.cupsHeight;
        x_resolution = header.HWResolution[0];
        y_resolution = header.HWResolution[1];
        inverted_ = header.cupsColorSpace == CUPS_CSPACE_K;
        row_.resize(bytes_);
    }

    bool read_row(uint8_t* grey) override
    {
        if (cupsRasterReadPixels(raster_, row_.data(), bytes_) != bytes_) {
            failure = "the raster data ends inside page row " + std::to_string(rows_ + 1);
            return false;
        }
        ++rows_;
        for (uint32_t x = 0; x < width; ++x) grey[x] = inverted_ ? static_cast<uint8_t>(255 - row_[x]) : row_[x];
        return true;
    }

    // The rows the page has left, read and dropped, so that the next page's header follows.
    bool skip_rest()
    {
        for (; rows_ < height; ++rows_)
            if (cupsRasterReadPixels(raster_, row_.data(), bytes_) != bytes_) return false;
        return true;
    }

private:
    cups_raster_t* raster_;
    unsigned bytes_;
    bool inverted_ = false;
    uint32_t rows_ = 0;
    std::vector<uint8_t> row_;
};

bool grey_page(const cups_page_header2_t& header)
{
    const bool grey_space = header.cupsColorSpace == CUPS_CSPACE_W || header.cupsColorSpace == CUPS_CSPACE_SW ||
                            header.cupsColorSpace == CUPS_CSPACE_K;
    return grey_space && header.cupsBitsPerColor == 8 && header.cupsBitsPerPixel == 8 && header.cupsWidth > 0 &&
           header.cupsHeight > 0 && header.cupsBytesPerLine >= header.cupsWidth &&
           header.cupsWidth <= telk::raster_max_width && header.cupsHeight <= telk::raster_max_height;
}

// Copies the file at `descriptor` from its start to standard output; false on a failure.
bool copy_to_standard_output(int descriptor)
{
    if (lseek(descriptor, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(1, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Writes the fax file of the raster at `input` to `path` (a new temporary file).
int convert(int input, const std::string& path)
{
    cups_raster_t* raster = cupsRasterOpen(input, CUPS_RASTER_READ);
    if (raster == nullptr) {
        std::fprintf(stderr, "ERROR: The print data cannot be read as CUPS raster\n");
        return 1;
    }
    const std::unique_ptr<cups_raster_t, void (*)(cups_raster_t*)> closer(raster, cupsRasterClose);
    const telk::Files files;
    // The page total that the writer prints is for the log, not for the fax file.
    const telk::Console console(stderr, stderr, "rastertotelkfax");
    telk::FaxWriter fax(files, console);
    telk::T4Coder coder(fax);
    cups_page_header2_t header;
    long pages = 0;
    bool fine = true;
    try {
        while (cupsRasterReadHeader2(raster, &header)) {
            if (!grey_page(header)) {
                std::fprintf(stderr, "ERROR: Page %ld is not 8-bit grey (colour space %u, %u bits): the printer's PPD asks for 8-bit grey\n",
                             pages + 1, header.cupsColorSpace, header.cupsBitsPerPixel);
                if (fax.is_open()) fax.close_stopped_fax();
                return 1;
            }
            if (pages == 0) {
                // The file's resolution is the first page's: 98 lines per inch or fewer is normal.
                fine = header.HWResolution[1] > 150;
                fax.create_fax(path.c_str());
                fax.write_header(fine ? 1 : 0, 0);
            } else {
                coder.end_page(1, 0, 1);
            }
            ++pages;
            std::fprintf(stderr, "INFO: Page %ld\n", pages);
            auto rows = std::make_unique<CupsRows>(raster, header);
            CupsRows& cups_rows = *rows;
            telk::RasterImage image(std::move(rows), telk::page_placement(fine));
            telk::code_page_lines(image, coder);
            if (image.failed() || !cups_rows.skip_rest()) {
                std::fprintf(stderr, "ERROR: Page %ld: %s\n", pages,
                             image.rows().failure.empty() ? "the raster data ends early" : image.rows().failure.c_str());
                fax.close_stopped_fax();
                return 1;
            }
            std::fprintf(stderr, "PAGE: %ld 1\n", pages);
        }
        if (pages == 0) {
            std::fprintf(stderr, "ERROR: The print job has no pages\n");
            return 1;
        }
        coder.end_page(1, 0, 1);
        fax.close_fax();
    } catch (const telk::FaxFileFailed&) {
        fax.abandon();
        std::fprintf(stderr, "ERROR: The fax file could not be written to standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job user title copies options [file]\n", argc > 0 ? argv[0] : "rastertotelkfax");
        return 1;
    }
    int input = 0;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::fprintf(stderr, "ERROR: Cannot open %s: %s\n", argv[6], std::strerror(errno));
            return 1;
        }
    }
    // The temporary file, created here so that no other file is ever taken for it.
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/telkfax-XXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        std::fprintf(stderr, "ERROR: Cannot create a temporary file in %s: %s\n",
                     directory != nullptr ? directory : "/tmp", std::strerror(errno));
        if (argc == 7) close(input);
        return 1;
    }
    int status = convert(input, path);
    if (argc == 7) close(input);
    if (status == 0 && !copy_to_standard_output(descriptor)) {
        std::fprintf(stderr, "ERROR: The fax file could not be written to standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    close(descriptor);
    unlink(path.c_str());
    return status;
}
