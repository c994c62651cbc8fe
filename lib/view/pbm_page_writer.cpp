/*
 * Writes a page as a raw PBM image through an OutputFile: the constructor sends the header,
 * write_rows() appends, and close() commits once the promised rows have come.
 */
#include "view/pbm_page_writer.h"

#include <cerrno>

#include "fax/fax_reader.h"
#include "view/output_error.h"

namespace telk {

PbmPageWriter::PbmPageWriter(const std::string& path, const std::optional<FileIdentity>& input, std::uint32_t height,
                             UnfinishedFiles* unfinished)
    : file_(path, input, OutputFile::Access::sequential, unfinished), height_(height)
{
    if (std::fprintf(file_.stream(), "P4\n%d %u\n", fax_line_pixels, height) < 0) file_.fail("cannot be written", errno);
}

void PbmPageWriter::write_rows(const std::uint8_t* rows, std::uint32_t count)
{
    // written_ never passes height_, so the subtraction cannot wrap: with height 100 and 90
    // written, 10 more rows pass and 11 throw.
    if (count > height_ - written_) throw OutputError(file_.path() + ": the fax file changed while it was read");
    if (std::fwrite(rows, fax_row_bytes, count, file_.stream()) != count) file_.fail("cannot be written", errno);
    written_ += count;
}

void PbmPageWriter::close()
{
    if (written_ != height_) throw OutputError(file_.path() + ": the fax file changed while it was read");
    file_.commit();
}

}  // namespace telk
