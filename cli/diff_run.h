/* The engine phase shared by text and directory runs: session, comparison,
 * identical inputs, the list of inputs, the record loop through the merge
 * and the report, and the clean-up. Each engine supplies its calls. */
#ifndef VEXA_CLI_DIFF_RUN_H
#define VEXA_CLI_DIFF_RUN_H

#include "vexa_diff_main.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct diff_engine diff_engine_t;

struct diff_engine {
    /* What differs in the messages: "identical" text and list lines. */
    int identical_message;
    int first_input_message;
    int other_input_message;
    /* The engine's state, set by its own calls. */
    void *session;
    void *merge;
    const char *const *input_names; /* set by create: names in the list */

    /* 0 on success; the session is kept in `session` even on failure. */
    int (*create)(diff_engine_t *e, diff_settings_t *s);
    /* Everything up to and including the comparison; 0 on success. */
    int (*compare)(diff_engine_t *e, diff_settings_t *s, int *identical);
    int (*init_stream)(diff_engine_t *e);
    /* Sets `merge`; 0, or 1 when it could not be made. */
    int (*init_merge)(diff_engine_t *e, diff_settings_t *s);
    /* The next record into the engine's own record; 0 on success. */
    int (*next)(diff_engine_t *e, int *done);
    int (*queue)(diff_engine_t *e);
    int (*report)(diff_engine_t *e, diff_settings_t *s);
    /* Ends the merge with the run's result; 0 on success. */
    int (*term)(diff_engine_t *e, int result);
    void (*destroy)(diff_engine_t *e);
};

/* Runs `e` over the inputs of `s` and leaves the outcome in s->result
 * (0 identical or merge done, 1 differences or failure), which it also
 * answers. Every failure has printed its message. */
int diff_run_engine(diff_engine_t *e, diff_settings_t *s);

#ifdef __cplusplus
}
#endif
#endif
