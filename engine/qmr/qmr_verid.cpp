// Version line of the text-delta engine library.
#include "vexa/qmr.h"

namespace {
const char verid_format[] = "%-*s %s (%s)\n";
const int name_width = 33;
}

extern "C" {

void libzorvaqmr_print_verid(void)
{
    imsg_print(IMSG_OUTPUT, verid_format, -1, name_width, "libzorvaqmr", QMR_RELEASE_LABEL, QMR_BUILD_DATE);
}

int libzorvaqmr_sprintf_verid(char *buffer)
{
    return imsg_sprintf(buffer, verid_format, -1, name_width, "libzorvaqmr", QMR_RELEASE_LABEL, QMR_BUILD_DATE);
}
}
