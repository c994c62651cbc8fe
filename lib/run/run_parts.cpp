#include "run/run_parts.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "common/rereadable_stream.h"
#include "image/document_pages.h"
#include "image/input_kind.h"
#include "image/raster_image.h"

namespace telk {

RunParts::RunParts(const RunContext& context)
    : settings(default_settings(context.variant)),
      fax(context.files, context.console),
      coder(fax),
      switches(settings, font, context),
      images(settings, coder, fax, context),
      rasteriser(settings, font, coder, images),
      text(TextInputParts{settings, switches, font, coder, fax, images, rasteriser, *this, input_name}, context),
      context_(context)
{
    set_builtin_font(font, context.variant);
}

int16_t RunParts::convert_file(const char* name, bool command_line)
{
    // The file is opened once: what its first bytes say it is, it is read as, from the
    // same stream. Opening a pipe or a FIFO again would find its first bytes gone, or
    // wait for a writer that never comes.
    FileHandle file(name[0] != '\0' ? context_.files.open_for_reading(name, "rb") : nullptr);
    const char* why = nullptr;
    uint8_t head[input_kind_bytes];
    std::size_t head_size = 0;
    struct stat identity {};
    if (file == nullptr) {
        why = std::strerror(name[0] == '\0' ? ENOENT : errno);
    } else if (fax.is_fax_file(file.get())) {
        // Reading the fax file being written would take in half-written output.
        why = "is the fax file being written; not read";
    } else if (fstat(fileno(file.get()), &identity) != 0) {
        why = std::strerror(errno);
    } else {
        file.reset(rereadable_stream(file.release(), input_kind_bytes));
        if (file == nullptr) {
            why = std::strerror(errno);
        } else {
            // A file that fails at its first bytes cannot be converted either.
            head_size = std::fread(head, 1, sizeof head, file.get());
            if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) why = std::strerror(errno);
        }
    }
    if (why != nullptr) {
        file.reset();
        context_.console.print("File %s not found !\n", name);
        // A name such as "--verbose" is most likely meant as an option.
        const char* hint = std::strncmp(name, "--", 2) == 0 && name[2] != '\0'
                               ? "; options other than --help and --version are switches beginning with /"
                               : "";
        context_.raise_error(ERR_INPUT_NOT_FOUND, "%s: %s%s", name[0] != '\0' ? name : "\"\"", why, hint);
        return 0;
    }
    // Every image goes through the image slots, which tell PCX, PNG, TIFF and JPEG apart
    // by the same bytes; a document's pages are pages of the fax.
    const InputKind kind = input_kind(head, head_size);
    switch (kind) {
    case InputKind::pcx:
    case InputKind::png:
    case InputKind::tiff:
    case InputKind::jpeg: images.convert_pcx(name, file.release()); break;
    case InputKind::pdf:
    case InputKind::postscript:
        if (!command_line) {
            images.convert_pcx(name, file.release());
        } else if (S_ISREG(identity.st_mode) || S_ISBLK(identity.st_mode)) {
            file.reset();
            images.convert_document(name, kind, is_eps(head, head_size));
        } else {
            // Ghostscript reads a document from a descriptor it can seek in.
            file.reset();
            context_.raise_error(ERR_NOT_PCX, "%s: a %s document read through a pipe cannot be rendered; "
                                 "give it as a file; document left out", name, raster_format_name(kind));
        }
        break;
    case InputKind::unreadable: {
        const UnreadableFormat& format = *unreadable_format(head, head_size);
        context_.raise_error(ERR_NOT_PCX, "%s: %s, which cannot be converted%s%s; left out", name, format.what,
                             format.advice[0] != '\0' ? "; " : "", format.advice);
        break;
    }
    case InputKind::text: text.convert_text(name, FileHandle(file.release()), identity); break;
    }
    return 1;
}

}  // namespace telk
