#include "view/pbm_page_writer.h"

#include <cerrno>
#include <cstring>

#include "fax/fax_reader.h"
#include "view/output_error.h"

namespace telk {

namespace {

[[noreturn]] void fail(const std::string& path, const char* what)
{
    throw OutputError(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

PbmPageWriter::PbmPageWriter(const std::string& path, std::uint32_t height) : path_(path), height_(height)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) fail(path_, "cannot be created");
    if (std::fprintf(file_, "P4\n%d %u\n", fax_line_pixels, height) < 0) {
        const int saved = errno;
        std::fclose(file_);
        std::remove(path_.c_str());
        errno = saved;
        fail(path_, "cannot be written");
    }
}

PbmPageWriter::~PbmPageWriter()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

void PbmPageWriter::write_rows(const std::uint8_t* rows, std::uint32_t count)
{
    if (count > height_ - written_) throw OutputError(path_ + ": the fax file changed while it was read");
    if (std::fwrite(rows, fax_row_bytes, count, file_) != count) fail(path_, "cannot be written");
    written_ += count;
}

void PbmPageWriter::close()
{
    if (written_ != height_) throw OutputError(path_ + ": the fax file changed while it was read");
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        const int saved = errno;
        std::remove(path_.c_str());
        errno = saved;
        fail(path_, "cannot be written");
    }
}

}  // namespace telk
