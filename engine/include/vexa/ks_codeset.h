/* Japanese codeset detection and conversion of line texts.
 * Each program carries these functions and exports them; the engine
 * libraries resolve them from the program that loads them. */
#ifndef VEXA_KS_CODESET_H
#define VEXA_KS_CODESET_H

#include "ks/imsg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int ks_codeset_t;
enum {
    KS_CODESET_ASCII = 0,
    KS_CODESET_EUCJP = 1,
    KS_CODESET_SJIS = 2,
    KS_CODESET_ISO2022JP = 3,
    KS_CODESET_UNKNOWN = 4
};

/* Conversion handle; its fields belong to the platform backend. */
typedef struct _ks_codeset_language _ks_codeset_language_t;

_ks_codeset_language_t *ks_codeset_init_language(void);
void ks_codeset_exit(_ks_codeset_language_t *handle);

/* Answers of ks_codeset_convert_encodings. */
enum {
    KS_CODESET_CONVERTED = 0,
    KS_CODESET_FAILED = 1,
    KS_CODESET_INVALID_INPUT = 2,
    KS_CODESET_TOO_SMALL = 3,
    KS_CODESET_BAD_CONVERTER = 5
};
/* The direction follows from `from` alone (1: EUC-JP to Shift_JIS, 2:
 * Shift_JIS to EUC-JP); any other `from` (ISO-2022-JP included) and a null
 * handle answer KS_CODESET_FAILED, so that the caller keeps its text. The
 * destination is not terminated; *converted_length is the bytes written,
 * also on failure (3: what fitted before the room ran out). */
int ks_codeset_convert_encodings(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t to, const char *source,
                                 int source_length, char *destination, int destination_room, int *converted_length);
/* Codeset of the current locale, from its codeset name: eucJP, ujis or EUC-JP
 * give 1; SJIS, Shift_JIS or CP932 give 2; C, POSIX or ANSI_X3.4-1968 give 0;
 * any other gives 4. The environment variable KS_CODESET_LOCALE, when set
 * and not empty, is taken in place of the locale: a locale name such as
 * "ja_JP.eucJP" or a bare codeset name such as "SJIS" (Japanese locales are
 * not generated on every machine). */
ks_codeset_t ks_codeset_get_locale_codeset(void);
/* `text` must be followed by at least one readable byte. */
ks_codeset_t ks_codeset_detect_codeset(const char *text, int length);

extern const _imsg_message_table_t _ks_codeset_jpn_codeset_msg_table;

#ifdef __cplusplus
}
#endif
#endif
