// Version line of the command-line program.
#include "vexa_diff_main.h"

#include "ks/imsg.h"
#include "vexa_kestrin_build_date.h"

#ifndef VEXA_RELEASE_LABEL
#error "VEXA_RELEASE_LABEL comes from the build"
#endif

namespace {
const char verid_format[] = "%-*s %s (%s)\n";
const int verid_name_width = 33;
const char verid_name[] = "vexa_kestrin";
} // namespace

extern "C" void vexa_kestrin_print_verid(void)
{
    imsg_print(IMSG_OUTPUT, verid_format, -1, verid_name_width, verid_name, VEXA_RELEASE_LABEL,
               VEXA_KESTRIN_BUILD_DATE);
}

extern "C" int vexa_kestrin_sprintf_verid(char *buffer)
{
    return imsg_sprintf(buffer, verid_format, -1, verid_name_width, verid_name, VEXA_RELEASE_LABEL,
                        VEXA_KESTRIN_BUILD_DATE);
}
