// Version line of the command-line program.
#include "vexa_diff_main.h"

#include "ks/imsg_verid.h"
#include "vexa_kestrin_build_date.h"

#ifndef VEXA_RELEASE_LABEL
#error "VEXA_RELEASE_LABEL comes from the build"
#endif

// Prints the version line from the program name, the build's release label and its build date.
extern "C" void vexa_kestrin_print_verid(void)
{
    imsg_print_verid("vexa_kestrin", VEXA_RELEASE_LABEL, VEXA_KESTRIN_BUILD_DATE);
}

// Writes that same line into buffer, answering imsg_sprintf_verid's result.
extern "C" int vexa_kestrin_sprintf_verid(char *buffer)
{
    return imsg_sprintf_verid(buffer, "vexa_kestrin", VEXA_RELEASE_LABEL, VEXA_KESTRIN_BUILD_DATE);
}
