// Version line of the graphical program. Exported with the program's
// symbols.
#pragma once

extern "C" {
void vexa_xkestrin_print_verid(void);
// The buffer holds the whole line; the length written.
int vexa_xkestrin_sprintf_verid(char *buffer);
}
