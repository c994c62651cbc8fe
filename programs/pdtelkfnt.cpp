// pdtelkfnt: the companion product's "pelda.fnt" into the converter's "telk.fnt".

#include <cstdio>

#include "common/console.h"
#include "fontconv/font_converter.h"

int main()
{
    const telk::Console console(stdout, stderr);
    console.print("PDTELKFNT                      \t  PELDA.FNT to TELK.FNT converter\n\n");
    telk::FontConverter converter(console);
    return converter.convert_fonts();
}
