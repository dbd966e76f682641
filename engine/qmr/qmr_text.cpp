// Line texts by absolute line number, and their codeset conversion.
#include <cstring>

#include "qmr_internal.h"

namespace {

// When the session still reads its text as ASCII, the codeset is detected from this line and
// stored in the session, so every later line converts from it. A line whose codeset cannot be
// detected is warned about and returned as it is. Converted text lives in the session's one
// buffer, so it is overwritten by the next conversion.
const char *convert_line(qmr_session_t *s, const char *text)
{
    int length = static_cast<int>(strlen(text));
    if (s->text_codeset == KS_CODESET_ASCII) {
        ks_codeset_t found = ks_codeset_detect_codeset(text, length);
        if (found == KS_CODESET_UNKNOWN) {
            imsg_print(IMSG_WARNING, &text_file_delta_mgrs, QMR_MSG_UNKNOWN_CODESET, text);
            return text;
        }
        s->text_codeset = found;
    }
    int out_length = 0;
    const char *converted = qmr_convert_codeset(s->codeset, s->text_codeset, s->locale_codeset, text, length,
                                                &s->conv_buf, &s->conv_size, &out_length);
    // Null means no conversion took place (same codeset, or a failure), so the caller gets the
    // original line.
    return converted ? converted : text;
}

} // namespace

extern "C" {

const char *qmr_get_line_text(qmr_session_t *session, int file, int line)
{
    if (!session || file < 0 || file >= session->count)
        return nullptr;
    if (line <= 0 || static_cast<uint32_t>(line) <= session->prefix_lines)
        return nullptr;
    const qmr_file_t *f = &session->files[file];
    // Widened to long long so that the unsigned prefix count cannot wrap the subtraction.
    long long middle = static_cast<long long>(line) - session->prefix_lines - 1;
    if (middle > f->last_middle)
        return nullptr;
    int j = static_cast<int>(middle);
    // The exact texts are read only when blanks are ignored and the file has them.
    const char *text = session->ignore_blanks && f->exact ? f->exact[j] : f->lines[j]->text;
    if (session->convert && session->codeset)
        return convert_line(session, text);
    return text;
}

// The caller's buffer is reused and grown with stg_realloc. The first pass asks for 2 *
// source_length + 1 bytes and grows the buffer to 64 more than that: for 10 source bytes, 21 are
// needed and 85 allocated. Too small a result doubles the amount asked for and tries again.
char *qmr_convert_codeset(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t to, const char *source,
                          int source_length, char **buffer, int *buffer_size, int *output_length)
{
    if (output_length)
        *output_length = 0;
    // Null here means nothing needed converting, which callers treat as "keep the source".
    if (from == 0 || to == 0 || from == to)
        return nullptr;
    if (!source || source_length < 0 || !buffer || !buffer_size)
        return nullptr;
    // A null buffer counts as empty whatever *buffer_size says.
    int size = *buffer ? *buffer_size : 0;
    long long needed = 2LL * source_length + 1;
    for (;;) {
        if (size < needed) {
            if (needed + 64 > INT32_MAX) {
                qmr_no_memory();
                return nullptr;
            }
            int grown_size = static_cast<int>(needed + 64);
            char *grown = static_cast<char *>(stg_realloc(*buffer, static_cast<size_t>(grown_size)));
            if (!grown) {
                qmr_no_memory();
                return nullptr;
            }
            *buffer = grown;
            *buffer_size = size = grown_size;
        }
        (*buffer)[0] = '\0';
        int converted = 0;
        // One byte is held back so the terminator at `converted` always fits.
        int rc = ks_codeset_convert_encodings(handle, from, to, source, source_length, *buffer, size - 1, &converted);
        if (rc == KS_CODESET_CONVERTED && converted >= 0 && converted < size) {
            (*buffer)[converted] = '\0';
            if (output_length)
                *output_length = converted;
            return *buffer;
        }
        if (rc == KS_CODESET_TOO_SMALL) {
            needed *= 2;
            continue;
        }
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_CONVERT_FAILED, source);
        return nullptr;
    }
}

// Returns the session's convert flag and fills only the pointers given. A null session returns 0
// and leaves both outputs untouched.
int qmr_get_codeset_info(qmr_session_t *session, ks_codeset_t *text_codeset, ks_codeset_t *locale_codeset)
{
    if (!session)
        return 0;
    if (text_codeset)
        *text_codeset = session->text_codeset;
    if (locale_codeset)
        *locale_codeset = session->locale_codeset;
    return session->convert;
}

} // extern "C"
