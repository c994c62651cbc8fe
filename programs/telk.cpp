// telk: the converter as its 16-bit DOS build behaved, for output that matches it.

#include "converter_main.h"

int main(int argc, char** argv)
{
    return converter_main(telk::Variant::dos, "telk", argc, argv);
}
