// telk2: text and two-colour PCX images into one ZyXEL fax file.

#include "converter_main.h"

int main(int argc, char** argv)
{
    return converter_main(telk::Variant::telk2, "telk2", argc, argv);
}
