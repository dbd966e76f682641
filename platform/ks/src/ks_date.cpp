// Date formatting.
#include "ks/date.h"

#include <cstdio>
#include <ctime>

// Local time as "16-Dec-26.12:29:21". Month names are English whatever the
// locale, so that the text stays one token of a fixed shape.
extern "C" const char *date_fmt_token_short_date_time(time_t t)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static char text[64];
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        text[0] = '\0';
        return text;
    }
    snprintf(text, sizeof text, "%02d-%s-%02d.%02d:%02d:%02d", local.tm_mday, months[local.tm_mon], local.tm_year % 100,
             local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
