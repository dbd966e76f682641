// Helpers shared by the kernel-services sources; not part of the interface.
#ifndef KS_INTERNAL_H
#define KS_INTERNAL_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace ks_internal {

// printf-style formatting into a string of any length.
std::string vformat(const char *format, va_list args);
std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Bold markup made terminal bold (to_terminal) or removed.
std::string render_bold(const char *text, bool to_terminal);

// Writes an already formatted message with the severity's prefix and stream.
// `fallback_app` names the application when none was set.
void emit(int severity, const char *fallback_app, const std::string &text);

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
