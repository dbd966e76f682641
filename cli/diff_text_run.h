/* The engine phase of a text-file run: session, comparison, file list,
 * report loop, merge and their clean-up. */
#ifndef VEXA_CLI_DIFF_TEXT_RUN_H
#define VEXA_CLI_DIFF_TEXT_RUN_H

#include "vexa_diff_main.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the engine over the text files of `s` and leaves the outcome in
 * s->result (0 identical or merge done, 1 differences or failure), which
 * it also answers. Every failure has printed its message. */
int diff_run_text(diff_settings_t *s);

/* The merge result of identical inputs: a copy of `source` that takes the
 * name `output` once it is whole, never over an existing file. 0, or -1
 * after message 41, nothing left behind. */
int copy_to_output(const char *source, const char *output);

#ifdef __cplusplus
}
#endif
#endif
