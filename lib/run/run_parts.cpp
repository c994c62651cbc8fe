#include "run/run_parts.h"

#include <cerrno>
#include <cstring>

#include "image/document_pages.h"
#include "image/input_kind.h"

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
    FileHandle file(name[0] != '\0' ? context_.files.open_for_reading(name, "rb") : nullptr);
    const char* why = nullptr;
    uint8_t head[input_kind_bytes];
    std::size_t head_size = 0;
    if (file == nullptr) {
        why = std::strerror(name[0] == '\0' ? ENOENT : errno);
    } else if (fax.is_fax_file(file.get())) {
        // Reading the fax file being written would take in half-written output.
        why = "is the fax file being written; not read";
    } else {
        // A file that fails at its first bytes cannot be converted either.
        head_size = std::fread(head, 1, sizeof head, file.get());
        if (std::ferror(file.get())) why = std::strerror(errno);
    }
    file.reset();
    if (why != nullptr) {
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
    switch (input_kind(head, head_size)) {
    case InputKind::pcx:
    case InputKind::png:
    case InputKind::tiff:
    case InputKind::jpeg: images.convert_pcx(name); break;
    case InputKind::pdf:
    case InputKind::postscript:
        if (command_line) images.convert_document(name, input_kind(head, head_size), is_eps(head, head_size));
        else images.convert_pcx(name);
        break;
    case InputKind::unreadable: {
        const UnreadableFormat& format = *unreadable_format(head, head_size);
        context_.raise_error(ERR_NOT_PCX, "%s: %s, which cannot be converted%s%s; left out", name, format.what,
                             format.advice[0] != '\0' ? "; " : "", format.advice);
        break;
    }
    case InputKind::text: text.convert_text(name); break;
    }
    return 1;
}

}  // namespace telk
