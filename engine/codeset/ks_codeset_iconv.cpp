/* Linux backend of the codeset functions: conversion through the system
 * library's iconv and the locale probe. Everything platform-specific of the
 * codeset functions is in this file. */
#include "ks_codeset_internal.h"

#include "ks/imsg.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>

// Holds the two iconv descriptors opened by ks_codeset_init_language, one for each direction.
// ks_codeset_convert_encodings picks one of them by the source codeset, and ks_codeset_exit closes
// whichever is open.
struct _ks_codeset_language {
    iconv_t euc_to_sjis;
    iconv_t sjis_to_euc;
};

namespace {

// This is the value iconv_open returns on failure, (iconv_t)-1. Each converter field is compared
// against it before it is used or closed.
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

struct CodesetName {
    ks_codeset_t codeset;
    const char *name;
};

/* iconv names by codeset, scanned in order up to the terminator. */
const CodesetName jpn_code_sets[] = {
    {KS_CODESET_ASCII, "ACP"},     {KS_CODESET_EUCJP, "eucJP"},           {KS_CODESET_SJIS, "SJIS"},
    {KS_CODESET_ISO2022JP, "jis"}, {KS_CODESET_ISO2022JP, "ISO-2022-JP"}, {KS_CODESET_UNKNOWN, nullptr},
};

const char *codeset_name(ks_codeset_t codeset)
{
    const char *found = nullptr; // the last entry of a codeset wins
    // The scan stops at the entry with a null name, so KS_CODESET_UNKNOWN never matches.
    // KS_CODESET_ISO2022JP yields "ISO-2022-JP", and a codeset absent from the table yields null.
    for (const CodesetName *e = jpn_code_sets; e->name != nullptr; ++e)
        if (e->codeset == codeset)
            found = e->name;
    return found;
}

/* Lower case, without '-' and '_', so that "EUC-JP", "eucJP" and "euc_jp"
 * compare equal. */
std::string fold(const std::string &name)
{
    std::string out;
    for (char ch : name) {
        if (ch == '-' || ch == '_')
            continue;
        // Only ASCII capitals are lowered; every other byte, non-ASCII ones included, is kept as
        // it is.
        out += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    }
    return out;
}

/* A locale name ("ja_JP.eucJP@mod", "C") or a bare codeset name ("SJIS"). */
ks_codeset_t classify_codeset(const std::string &name)
{
    // All comparisons below are on the folded name, so "ANSI_X3.4-1968" arrives as "ansix3.41968"
    // and "US-ASCII" as "usascii".
    const std::string f = fold(name);
    if (f == "eucjp" || f == "ujis")
        return KS_CODESET_EUCJP;
    if (f == "sjis" || f == "shiftjis" || f == "cp932")
        return KS_CODESET_SJIS;
    if (f == "c" || f == "posix" || f == "ansix3.41968" || f == "ascii" || f == "usascii")
        return KS_CODESET_ASCII;
    return KS_CODESET_UNKNOWN;
}

// For example, "ja_JP.eucJP@mod" loses "@mod", and the whole "jajp.eucjp" matches nothing. The
// part after the first dot, "eucJP", is then classified, giving KS_CODESET_EUCJP.
ks_codeset_t classify(const std::string &locale_or_codeset)
{
    std::string name = locale_or_codeset;
    const std::string::size_type at = name.find('@');
    if (at != std::string::npos)
        name.erase(at);
    // "ANSI_X3.4-1968" has a dot of its own: try the whole name first.
    const ks_codeset_t whole = classify_codeset(name);
    const std::string::size_type dot = name.find('.');
    if (whole != KS_CODESET_UNKNOWN || dot == std::string::npos)
        return whole;
    return classify_codeset(name.substr(dot + 1));
}

} // namespace

extern "C" iconv_t ks_codeset_get_converter(ks_codeset_t from, ks_codeset_t to, _ks_codeset_language_t *handle);

// The handle is ignored, and iconv_open takes the target name first. A codeset without a name sets
// errno to EINVAL, so callers read errno the same way as for a pair iconv_open rejects.
extern "C" iconv_t ks_codeset_get_converter(ks_codeset_t from, ks_codeset_t to, _ks_codeset_language_t *)
{
    const char *from_name = codeset_name(from);
    const char *to_name = codeset_name(to);
    if (from_name == nullptr || to_name == nullptr) {
        errno = EINVAL;
        return NO_CONVERTER;
    }
    return iconv_open(to_name, from_name);
}

extern "C" _ks_codeset_language_t *ks_codeset_init_language(void)
{
    auto *handle = static_cast<_ks_codeset_language_t *>(std::malloc(sizeof(_ks_codeset_language_t)));
    if (handle == nullptr)
        return nullptr;
    handle->euc_to_sjis = ks_codeset_get_converter(KS_CODESET_EUCJP, KS_CODESET_SJIS, handle);
    // errno is saved after each open because only the message choice reads it later. EINVAL
    // selects the not-supported text, and any other value selects the allocation text.
    int err = errno;
    // malloc leaves the field uninitialised, so it is set before the second open. The check below
    // then stays meaningful when the first open fails.
    handle->sjis_to_euc = NO_CONVERTER;
    if (handle->euc_to_sjis != NO_CONVERTER) {
        handle->sjis_to_euc = ks_codeset_get_converter(KS_CODESET_SJIS, KS_CODESET_EUCJP, handle);
        err = errno;
    }
    // Both directions are required. When either fails, only the first descriptor can be open, so
    // only it is closed before the handle is freed.
    if (handle->euc_to_sjis == NO_CONVERTER || handle->sjis_to_euc == NO_CONVERTER) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table,
                   err == EINVAL ? vexa_codeset::MSG_NOT_SUPPORTED : vexa_codeset::MSG_ALLOCATION_FAILED);
        if (handle->euc_to_sjis != NO_CONVERTER)
            iconv_close(handle->euc_to_sjis);
        std::free(handle);
        return nullptr;
    }
    return handle;
}

extern "C" void ks_codeset_exit(_ks_codeset_language_t *handle)
{
    if (handle == nullptr)
        return;
    if (handle->euc_to_sjis != NO_CONVERTER)
        iconv_close(handle->euc_to_sjis);
    if (handle->sjis_to_euc != NO_CONVERTER)
        iconv_close(handle->sjis_to_euc);
    std::free(handle);
}

// The target codeset is unnamed because the direction follows from alone. An EUC-JP source uses
// euc_to_sjis, and any other source accepted by conversion_may_start uses sjis_to_euc.
extern "C" int ks_codeset_convert_encodings(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t,
                                            const char *source, int source_length, char *destination,
                                            int destination_room, int *converted_length)
{
    // This lets callers pass null, while conversion_may_start and the code below still write
    // through the pointer.
    int unused_length;
    if (converted_length == nullptr)
        converted_length = &unused_length;
    if (!vexa_codeset::conversion_may_start(handle != nullptr, from, source, source_length, destination,
                                            destination_room, converted_length))
        return KS_CODESET_FAILED;
    iconv_t cd = from == KS_CODESET_EUCJP ? handle->euc_to_sjis : handle->sjis_to_euc;

    // A failed call may leave the converter mid-sequence; start clean.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const input pointer but only reads through it. It advances both pointers
    // and lowers both counts as it converts.
    char *in = const_cast<char *>(source);
    size_t in_left = static_cast<size_t>(source_length);
    char *out = destination;
    size_t out_left = static_cast<size_t>(destination_room);
    const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
    const int err = errno;

    // For example, room 100 with 60 left over gives 40 written. The count is reported even when
    // the call stops part way.
    const int written = destination_room - static_cast<int>(out_left);
    *converted_length = written > 0 ? written : 0;
    // inDataSize is the number of input bytes left unconverted.
    if (vexa_codeset::tracing()) {
        imsg_print(IMSG_TRACE, "inDataSize = %d\n", -1, static_cast<int>(in_left));
        imsg_print(IMSG_TRACE, "converted bytes = %d\n\n", -1, *converted_length);
    }
    // errno matters only on a (size_t)-1 result. EILSEQ means a bad input sequence, E2BIG means
    // the output ran out, and EBADF means a bad descriptor. Others, such as EINVAL for input
    // ending mid-sequence, give KS_CODESET_FAILED.
    if (rc == static_cast<size_t>(-1)) {
        switch (err) {
        case EILSEQ: return KS_CODESET_INVALID_INPUT;
        case E2BIG: return KS_CODESET_TOO_SMALL;
        case EBADF: return KS_CODESET_BAD_CONVERTER;
        default: return KS_CODESET_FAILED;
        }
    }
    return KS_CODESET_CONVERTED;
}

extern "C" ks_codeset_t ks_codeset_get_locale_codeset(void)
{
    // A non-empty KS_CODESET_LOCALE replaces the probe and is classified like a locale name.
    const char *forced = std::getenv("KS_CODESET_LOCALE");
    if (forced != nullptr && *forced != '\0')
        return classify(forced);
    // A null argument queries the current locale without changing it.
    const char *locale = std::setlocale(LC_ALL, nullptr);
    if (locale == nullptr)
        return KS_CODESET_UNKNOWN;
    if (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return KS_CODESET_ASCII;
    // The codeset of LC_CTYPE also covers a locale name that lists categories.
    const char *codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && *codeset != '\0')
        return classify(codeset);
    // When nl_langinfo gives nothing, the locale name itself is classified.
    return classify(locale);
}
