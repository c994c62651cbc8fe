#include "run/run_parts.h"

namespace telk {

RunParts::RunParts(const RunContext& context, InputConverter& inputs)
    : settings(default_settings(context.variant)),
      fax(context.files, context.console),
      coder(fax),
      switches(settings, font, context),
      images(settings, coder, fax, context),
      rasteriser(settings, font, coder, fax, images),
      text(TextInputParts{settings, switches, font, coder, fax, images, rasteriser, inputs, input_name}, context)
{
    set_builtin_font(font, context.variant);
}

}  // namespace telk
