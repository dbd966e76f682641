/* Windows backend of the codeset functions: conversion through the COM
 * code-page converter MLang and the locale probe through GetACP. Everything
 * platform-specific of the codeset functions is in this file. */
#include "ks_codeset_internal.h"

#include "ks/imsg.h"

#include <windows.h>
#include <mlang.h>
#include <objbase.h>

#include <climits>
#include <cstdlib>

// The handle owns one MultiLanguage object and up to two converters made from it. ks_codeset_exit
// releases them all and balances the CoInitialize done at initialisation.
struct _ks_codeset_language {
    IMultiLanguage2 *mlang;
    IMLangConvertCharset *euc_to_sjis; /* null when it could not be made */
    IMLangConvertCharset *sjis_to_euc;
};

namespace {

/* The runtime's import libraries leave this interface's identity out. */
const IID iid_multi_language2 = {0xdccfc164, 0x2b38, 0x11d2, {0xb7, 0xec, 0x00, 0xc0, 0x4f, 0x8f, 0x5d, 0x9a}};

struct CodePage {
    ks_codeset_t codeset;
    UINT code_page;
};

/* Code pages by codeset, up to the terminator. */
const CodePage jpn_code_pages[] = {
    {KS_CODESET_ASCII, 20127},     {KS_CODESET_EUCJP, 51932}, {KS_CODESET_SJIS, 932},
    {KS_CODESET_ISO2022JP, 50220}, {KS_CODESET_UNKNOWN, 0},
};

enum {
    MSG_COINITIALIZE = 2,
    MSG_CREATE_INSTANCE = 3,
    MSG_CREATE_CONVERTER = 4,
    MSG_S_FALSE = 5,
    MSG_E_FAIL = 6,
    MSG_CONVERSION = 7
};

// The scan ends at the entry with code page 0, so a codeset absent from the table yields 0.
UINT code_page(ks_codeset_t codeset)
{
    for (const CodePage *e = jpn_code_pages; e->code_page != 0; ++e)
        if (e->codeset == codeset)
            return e->code_page;
    return 0;
}

// Traces are printed only when tracing is on, the same gate as every other trace.
void trace(const char *text)
{
    if (vexa_codeset::tracing())
        imsg_print(IMSG_TRACE, text, -1);
}

// The texts take the result as "%08LX", a long long on this runtime too.
unsigned long long result_word(HRESULT hr) { return static_cast<unsigned long>(hr); }

// A failure here returns null instead of failing initialisation. Conversions in that direction
// then answer KS_CODESET_FAILED.
IMLangConvertCharset *make_converter(IMultiLanguage2 *mlang, ks_codeset_t from, ks_codeset_t to)
{
    IMLangConvertCharset *converter = nullptr;
    HRESULT hr = mlang->CreateConvertCharset(code_page(from), code_page(to), 0, &converter);
    if (FAILED(hr)) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_CREATE_CONVERTER, static_cast<unsigned>(hr));
        return nullptr;
    }
    return converter;
}

} // namespace

extern "C" _ks_codeset_language_t *ks_codeset_init_language(void)
{
    // S_FALSE still counts as a successful call, so the CoUninitialize in ks_codeset_exit balances
    // it just as it balances S_OK.
    HRESULT hr = CoInitialize(nullptr);
    if (hr == S_FALSE) {
        trace("S_FALSE reported. The COM library is already initialized on this thread.");
    } else if (hr != S_OK) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_COINITIALIZE, result_word(hr));
        trace("CoInitialize() failed.  Unable to initialize COM library.\n");
        return nullptr;
    }
    IMultiLanguage2 *mlang = nullptr;
    hr = CoCreateInstance(CLSID_CMultiLanguage, nullptr,
                          CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, iid_multi_language2,
                          reinterpret_cast<void **>(&mlang));
    // After a successful CoInitialize, each failure path calls CoUninitialize once, keeping the
    // thread's count balanced.
    if (FAILED(hr) || mlang == nullptr) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_CREATE_INSTANCE);
        CoUninitialize();
        return nullptr;
    }
    auto *handle = static_cast<_ks_codeset_language_t *>(std::malloc(sizeof(_ks_codeset_language_t)));
    if (handle == nullptr) {
        mlang->Release();
        CoUninitialize();
        return nullptr;
    }
    handle->mlang = mlang;
    // Converter failures do not fail the call: the handle is returned even when both converters
    // are null.
    handle->euc_to_sjis = make_converter(mlang, KS_CODESET_EUCJP, KS_CODESET_SJIS);
    handle->sjis_to_euc = make_converter(mlang, KS_CODESET_SJIS, KS_CODESET_EUCJP);
    return handle;
}

extern "C" void ks_codeset_exit(_ks_codeset_language_t *handle)
{
    if (handle == nullptr)
        return;
    if (handle->euc_to_sjis)
        handle->euc_to_sjis->Release();
    if (handle->sjis_to_euc)
        handle->sjis_to_euc->Release();
    if (handle->mlang)
        handle->mlang->Release();
    // Converters and the MultiLanguage object are released before COM is uninitialised.
    CoUninitialize();
    std::free(handle);
}

extern "C" int ks_codeset_convert_encodings(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t,
                                            const char *source, int source_length, char *destination,
                                            int destination_room, int *converted_length)
{
    int unused_length;
    if (converted_length == nullptr)
        converted_length = &unused_length;
    if (!vexa_codeset::conversion_may_start(handle != nullptr, from, source, source_length, destination,
                                            destination_room, converted_length))
        return KS_CODESET_FAILED;
    // As in the iconv backend, an EUC-JP source selects euc_to_sjis, and any other accepted source
    // selects sjis_to_euc.
    IMLangConvertCharset *converter = from == KS_CODESET_EUCJP ? handle->euc_to_sjis : handle->sjis_to_euc;
    if (converter == nullptr)
        return KS_CODESET_FAILED;

    // Both counts are in-out: DoConversion reads them as sizes and writes back the bytes consumed
    // and produced.
    UINT in = static_cast<UINT>(source_length);
    UINT out = static_cast<UINT>(destination_room);
    HRESULT hr = converter->DoConversion(reinterpret_cast<BYTE *>(const_cast<char *>(source)), &in,
                                         reinterpret_cast<BYTE *>(destination), &out);
    if (vexa_codeset::tracing())
        imsg_print(IMSG_TRACE, "converted bytes = %d\n\n", -1, static_cast<int>(out));
    *converted_length = out > static_cast<UINT>(INT_MAX) ? INT_MAX : static_cast<int>(out);
    if (hr == S_OK)
        return KS_CODESET_CONVERTED;
    // A produced count above the given room is reported as too small before S_FALSE or E_FAIL is
    // examined.
    if (out > static_cast<UINT>(destination_room))
        return KS_CODESET_TOO_SMALL;
    if (hr == S_FALSE) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_S_FALSE);
        return KS_CODESET_INVALID_INPUT;
    }
    if (hr == E_FAIL) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_E_FAIL);
        return KS_CODESET_FAILED;
    }
    imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_CONVERSION, result_word(hr));
    return KS_CODESET_FAILED;
}

extern "C" ks_codeset_t ks_codeset_get_locale_codeset(void)
{
    // The system's ANSI code page decides the codeset: 932 gives Shift JIS, 1252 gives ASCII, and
    // any other page gives unknown.
    switch (GetACP()) {
    case 932: return KS_CODESET_SJIS;
    case 1252: return KS_CODESET_ASCII;
    default: return KS_CODESET_UNKNOWN;
    }
}

extern "C" const _imsg_message_table_t *_ks_codeset_jpn_codeset_msg_table_adr(void)
{
    return &_ks_codeset_jpn_codeset_msg_table;
}
