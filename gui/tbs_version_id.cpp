// Version line of the graphical program.
#include "tbs_version_id.h"

#include "ks/imsg_verid.h"
#include "vexa_xkestrin_build_date.h"

#ifndef VEXA_RELEASE_LABEL
#error "VEXA_RELEASE_LABEL comes from the build"
#endif

// Prints the program's version line with the release label and build date fixed at build time.
extern "C" void vexa_xkestrin_print_verid(void)
{
    imsg_print_verid("vexa_xkestrin", VEXA_RELEASE_LABEL, VEXA_XKESTRIN_BUILD_DATE);
}

extern "C" int vexa_xkestrin_sprintf_verid(char *buffer)
{
    // Returns the helper's result, which is the length written.
    return imsg_sprintf_verid(buffer, "vexa_xkestrin", VEXA_RELEASE_LABEL, VEXA_XKESTRIN_BUILD_DATE);
}
