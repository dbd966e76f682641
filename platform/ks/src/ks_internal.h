// Helpers shared by the kernel-services sources; not part of the interface.
#ifndef KS_INTERNAL_H
#define KS_INTERNAL_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "ks/stg.h"

namespace ks_internal {

// printf-style formatting into a string of any length.
std::string vformat(const char *format, va_list args);
std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Bold markup made terminal bold (to_terminal) or removed.
std::string render_bold(const char *text, bool to_terminal);
// The same into `out`, which holds at least strlen(text) + 1 bytes (the
// rendering is never longer); answers the length.
size_t render_bold_into(const char *text, bool to_terminal, char *out);

// Whether `stream` is a terminal, asked once per stream and descriptor.
bool is_terminal(FILE *stream);
// Ask again from now on (streams were reopened or duplicated).
void forget_terminals();

// Writes an already formatted message with the severity's prefix and stream.
// `fallback_app` names the application when none was set.
void emit(int severity, const char *fallback_app, const std::string &text);

// Allocation from a pool (not STG_HEAP) aligned to `align`, a power of two
// of at most alignof(std::max_align_t); null on failure.
void *pool_alloc(stg_area_t *pool, size_t size, size_t align);

// Error message from the kernel services themselves.
void error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Equality of two byte ranges ignoring white space (strutl_is_white).
bool equal_ignoring_white(const char *a, size_t a_length, const char *b, size_t b_length);

// Columns on screen: wide characters by the locale, control characters
// none, bytes that do not decode one column each.
// Width of the character starting at `text` (with `length` bytes left);
// sets `bytes` to its length in bytes. Tabs are the caller's business.
int char_width(const char *text, size_t length, int &bytes);

} // namespace ks_internal

#endif
