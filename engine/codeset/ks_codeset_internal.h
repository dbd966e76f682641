/* Pieces shared by the detection and the platform backend. */
#ifndef VEXA_KS_CODESET_INTERNAL_H
#define VEXA_KS_CODESET_INTERNAL_H

#include "vexa/ks_codeset.h"

namespace vexa_codeset {

/* Every trace of the codeset functions is gated the same way. */
bool tracing();

/* Indexes into _ks_codeset_jpn_codeset_msg_table. */
enum {
    MSG_INVALID_HANDLE = 0,
    MSG_NOT_SUPPORTED = 9,
    MSG_ALLOCATION_FAILED = 10
};

}  // namespace vexa_codeset

#endif
