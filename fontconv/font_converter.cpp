/*
 * Yields a constant 0, which main passes on as the exit status.
 */
#include "font_converter.h"

int convert_fonts()
{
    return 0;
}
