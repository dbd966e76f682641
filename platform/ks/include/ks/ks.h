/* Kernel services: one instance of their state per process. */
#ifndef KS_KS_H
#define KS_KS_H

#include "ks/imsg.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "ks/hash.h"
#include "ks/strutl.h"
#include "ks/thr.h"
#include "ks/fileutl.h"
#include "ks/clp.h"
#include "ks/date.h"

#ifdef __cplusplus
extern "C" {
#endif

/* First call of every program. */
void ks_system_init(void);

#ifdef __cplusplus
}
#endif
#endif
