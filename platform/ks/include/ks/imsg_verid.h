/* The version line of each program and library: its name left-aligned in
 * 33 columns, the release label and the build date, printed as plain
 * output. */
#ifndef KS_IMSG_VERID_H
#define KS_IMSG_VERID_H

#include "ks/imsg.h"

#define IMSG_VERID_FORMAT "%-*s %s (%s)\n"
#define IMSG_VERID_NAME_WIDTH 33

static inline int imsg_print_verid(const char *name, const char *label, const char *date)
{
    return imsg_print(IMSG_OUTPUT, IMSG_VERID_FORMAT, -1, IMSG_VERID_NAME_WIDTH, name, label, date);
}

/* The buffer holds the whole line; the length written. */
static inline int imsg_sprintf_verid(char *buffer, const char *name, const char *label, const char *date)
{
    return imsg_sprintf(buffer, IMSG_VERID_FORMAT, -1, IMSG_VERID_NAME_WIDTH, name, label, date);
}

#endif
