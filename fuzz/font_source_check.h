#pragma once
// The checks of the font tool's fuzz targets: a font that a reader took is consistent,
// and the record built from it (with the default options and with a narrow range) keeps
// the rules of our font file.

#include "fontconv/source_font.h"

namespace fuzz {

[[noreturn]] void source_check_failed(const char* what);
void check_source_font(const telk::SourceFont& font);

}  // namespace fuzz
