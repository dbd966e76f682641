#ifndef KS_DATE_H
#define KS_DATE_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Short local date and time of `t`; the text stays valid until the next call. */
const char *date_fmt_token_short_date_time(time_t t);

#ifdef __cplusplus
}
#endif
#endif
