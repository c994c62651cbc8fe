/*
 * Hands the command line unchanged to telk_main, whose result becomes the exit status.
 */
#include "driver.h"

int main(int argc, char** argv)
{
    return telk_main(argc, argv);
}
