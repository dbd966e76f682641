/* Pieces shared by the detection and the platform backend. */
#ifndef VEXA_KS_CODESET_INTERNAL_H
#define VEXA_KS_CODESET_INTERNAL_H

#include "vexa/ks_codeset.h"

namespace vexa_codeset {

/* Every trace of the codeset functions is gated the same way. */
bool tracing();

/* The opening of ks_codeset_convert_encodings in every backend: sets
 * *converted_length to 0 and reports a null handle (message 0). True when
 * the handle, the direction (1 or 2) and the buffers allow a conversion;
 * otherwise the call answers KS_CODESET_FAILED. */
bool conversion_may_start(bool have_handle, ks_codeset_t from, const char *source, int source_length,
                          const char *destination, int destination_room, int *converted_length);

/* Indexes into _ks_codeset_jpn_codeset_msg_table. */
enum { MSG_INVALID_HANDLE = 0, MSG_NOT_SUPPORTED = 9, MSG_ALLOCATION_FAILED = 10 };

} // namespace vexa_codeset

#endif
