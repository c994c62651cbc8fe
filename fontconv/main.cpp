/*
 * Prints the banner first, then exits with whatever status convert_fonts returns.
 */
#include <cstdio>

#include "font_converter.h"

int main()
{
    std::printf("PDTELKFNT                      \t  PELDA.FNT to TELK.FNT converter\n\n");
    return convert_fonts();
}
