/*
 * Packs fax data that is already coded into a TIFF through libtiff, storing the bytes raw instead
 * of encoding them. For each page the caller runs begin_page, append as often as needed, then
 * end_page, and after the last page close. Error text from libtiff gathers in one message string,
 * which fail puts into the OutputError it throws. The OutputFile is committed only at the end of
 * close, once libtiff has written everything without an error.
 */
#include "view/tiff_fax_writer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include "fax/fax_reader.h"
#include "view/output_error.h"

#ifndef TELKVIEW_VERSION
#define TELKVIEW_VERSION "?"
#endif

namespace telk {

namespace {

// Returning 1 tells libtiff the message is dealt with, so its global handler does not print it as
// well. Text beyond 511 characters is cut off.
int on_error(TIFF*, void* writer, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<TiffFaxWriter*>(writer)->add_message(std::string(module != nullptr ? module : "libtiff") + ": " + text);
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* handle(void* tiff)
{
    return static_cast<TIFF*>(tiff);
}

}  // namespace

TiffFaxWriter::TiffFaxWriter(const std::string& path, const std::optional<FileIdentity>& input,
                             UnfinishedFiles* unfinished)
    : file_(path, input, OutputFile::Access::seekable, unfinished)
{
    // libtiff closes the descriptor it is given; the OutputFile keeps its own.
    const int fd = fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) file_.fail("cannot be written", errno);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, this);
    tiff_ = TIFFFdOpenExt(fd, path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    // On failure libtiff has not taken over the duplicate descriptor, so it is closed here.
    if (tiff_ == nullptr) {
        ::close(fd);
        fail("cannot be created");
    }
}

// The handle is still set only when close() was not reached. Errors during TIFFClose can still
// call add_message, as the members outlive this body.
TiffFaxWriter::~TiffFaxWriter()
{
    if (tiff_ != nullptr) TIFFClose(handle(tiff_));
}

void TiffFaxWriter::add_message(const std::string& message)
{
    if (!messages_.empty()) messages_ += "; ";
    messages_ += message;
}

void TiffFaxWriter::fail(const char* what)
{
    throw OutputError(file_.path() + ": " + what + (messages_.empty() ? "" : ": " + messages_));
}

void TiffFaxWriter::begin_page(int page, int pages, std::uint32_t lines, bool fine)
{
    TIFF* tiff = handle(tiff_);
    // The chain stops at the first tag refused. ROWSPERSTRIP equal to the page length gives the
    // single strip that append relies on. PAGENUMBER counts from 0: page 1 of 3 is stored as 0 and
    // 3.
    const bool set = TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
                     TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(fax_line_pixels)) &&
                     TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, lines) &&
                     TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) &&
                     TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                     TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3) &&
                     TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, static_cast<std::uint32_t>(GROUP3OPT_FILLBITS)) &&
                     TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB) &&
                     TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
                     TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                     TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                     TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, lines) &&
                     TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f) &&
                     TIFFSetField(tiff, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f) &&
                     TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
                     TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page - 1),
                                  static_cast<std::uint16_t>(pages)) &&
                     TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN) &&
                     TIFFSetField(tiff, TIFFTAG_SOFTWARE, "telkview " TELKVIEW_VERSION);
    if (!set) fail("cannot be written");
}

void TiffFaxWriter::append(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    // Every call adds to strip 0 of the page, after what came before.
    if (TIFFWriteRawStrip(handle(tiff_), 0, const_cast<std::uint8_t*>(data), static_cast<tmsize_t>(size)) < 0)
        fail("cannot be written");
}

void TiffFaxWriter::end_page()
{
    // This also clears the current directory, so the next begin_page must set every tag again.
    if (!TIFFWriteDirectory(handle(tiff_))) fail("cannot be written");
}

void TiffFaxWriter::close()
{
    TIFF* tiff = handle(tiff_);
    // Cleared first, so that the destructor does not close the handle again when fail throws
    // below.
    tiff_ = nullptr;
    const bool flushed = TIFFFlush(tiff) != 0;
    TIFFClose(tiff);
    // TIFFClose returns nothing, so its errors show only in the messages; one left from any
    // earlier call also prevents the commit.
    if (!flushed || !messages_.empty()) fail("cannot be written");
    file_.commit();
}

}  // namespace telk
