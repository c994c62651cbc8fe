/*
 * Writes one fax page as a 1-bit greyscale PNG, a row at a time. The constructor fixes the height
 * and writes the header, write_rows() turns scan lines into PNG rows, and close() ends the image
 * and commits the file. The scan lines handed over must add up to the number given at the start,
 * or an OutputError is thrown. A libpng error stores its message in the writer and jumps back to a
 * small wrapper, whose false result becomes an OutputError through fail().
 */
#include "view/png_page_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "fax/fax_reader.h"
#include "view/output_error.h"

namespace telk {

namespace {

// 204 pixels per inch across; 196 scan lines per inch down (98 shown twice).
constexpr png_uint_32 pixels_per_metre_x = 8031;
// 196 / 0.0254 = 7716.5 rows per metre, rounded to 7717.
constexpr png_uint_32 pixels_per_metre_y = 7717;

// Must not return to libpng; the message is stored before the jump so that fail() can add it to
// its text.
void on_error(png_structp png, png_const_charp message)
{
    static_cast<PngPageWriter*>(png_get_error_ptr(png))->set_message(message);
    std::longjmp(png_jmpbuf(png), 1);
}

// Given so that libpng does not print warnings to stderr, as it does by default.
void on_warning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump: each call is made from a function of its own
// that holds nothing needing destruction, and returns false when libpng gave up.
bool start_png(png_structp png, png_infop info, std::FILE* file, png_uint_32 height)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Lifts libpng's default limit of a million rows, which a long page can pass.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, fax_line_pixels, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, pixels_per_metre_x, pixels_per_metre_y, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    return true;
}

bool write_png_row(png_structp png, png_bytep row)
{
    // Set again in each wrapper, since a jump into a function that has already returned is
    // undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool finish_png(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

}  // namespace

namespace {

// The page's height in PNG rows, refused before any file is opened when a PNG cannot hold it.
std::uint32_t png_height(const std::string& path, std::uint32_t scan_lines, bool double_rows)
{
    // Doubled in 64 bits: 0x80000000 scan lines would wrap to 0 in 32.
    const std::uint64_t height = static_cast<std::uint64_t>(scan_lines) * (double_rows ? 2 : 1);
    if (height == 0 || height > 0x7FFFFFFF)
        throw OutputError(path + ": a page of " + std::to_string(scan_lines) + " scan lines does not fit in a PNG image");
    return static_cast<std::uint32_t>(height);
}

}  // namespace

PngPageWriter::PngPageWriter(const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t scan_lines,
                             bool double_rows, UnfinishedFiles* unfinished)
    : lines_(scan_lines),
      double_rows_(double_rows),
      height_(png_height(path, scan_lines, double_rows)),
      file_(path, input, OutputFile::Access::sequential, unfinished),
      row_(fax_row_bytes)
{
    try {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        png_ = png;
        info_ = info;
        if (info == nullptr) fail("libpng cannot start");
        if (!start_png(png, info, file_.stream(), height_)) fail("cannot be written");
    } catch (...) {
        // The destructor does not run when the constructor throws.
        release();
        throw;
    }
}

PngPageWriter::~PngPageWriter()
{
    release();
}

void PngPageWriter::release()
{
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // Cleared so that the destructor's call after close() does nothing.
    png_ = nullptr;
    info_ = nullptr;
}

void PngPageWriter::fail(const char* what)
{
    std::string text = file_.path() + ": " + what;
    if (!message_.empty()) text += ": " + message_;
    else if (errno != 0) text += std::string(": ") + std::strerror(errno);
    throw OutputError(text);
}

void PngPageWriter::write_rows(const std::uint8_t* rows, std::uint32_t count)
{
    // written_ never passes lines_, so the subtraction cannot wrap: with 90 of 100 written, a
    // count of 11 is refused.
    if (count > lines_ - written_) throw OutputError(file_.path() + ": the fax file changed while it was read");
    png_structp png = static_cast<png_structp>(png_);
    for (std::uint32_t y = 0; y < count; ++y) {
        // PNG greyscale: 0 is black.
        const std::uint8_t* row = rows + static_cast<std::size_t>(y) * fax_row_bytes;
        for (int i = 0; i < fax_row_bytes; ++i) row_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~row[i]);
        for (int copy = double_rows_ ? 2 : 1; copy > 0; --copy)
            if (!write_png_row(png, row_.data())) fail("cannot be written");
    }
    // Counts scan lines, not PNG rows, so doubled rows count once.
    written_ += count;
}

void PngPageWriter::close()
{
    if (written_ != lines_) throw OutputError(file_.path() + ": the fax file changed while it was read");
    if (!finish_png(static_cast<png_structp>(png_), static_cast<png_infop>(info_))) fail("cannot be written");
    release();
    // Reached only when the count matched and libpng wrote the image's end.
    file_.commit();
}

}  // namespace telk
