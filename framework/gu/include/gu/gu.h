// Help root of the program's help pages.
#ifndef GU_GU_H
#define GU_GU_H

extern "C" {
// Sets the directory under which help pages are looked up (a copy is kept;
// null clears it).
void gu_set_help_root(const char *path);
// The help root; "" when unset.
const char *gu_get_help_root(void);
}

#endif
