// Version line of the text-delta engine library.
#include "vexa/qmr.h"

#include "ks/imsg_verid.h"

extern "C" {

void libzorvaqmr_print_verid(void) { imsg_print_verid("libzorvaqmr", QMR_RELEASE_LABEL, QMR_BUILD_DATE); }

int libzorvaqmr_sprintf_verid(char *buffer)
{
    return imsg_sprintf_verid(buffer, "libzorvaqmr", QMR_RELEASE_LABEL, QMR_BUILD_DATE);
}
}
