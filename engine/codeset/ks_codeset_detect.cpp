/* Codeset detection by counting byte patterns; the same on every platform. */
#include "ks_codeset_internal.h"

#include "ks/imsg.h"

namespace vexa_codeset {

// True only at verbosity 2 or more with tracing on for "ks_codeset" at level 2.
bool tracing() { return imsg_get_desired_verbosity() >= 2 && imsg_should_trace("ks_codeset", 2) != 0; }

bool conversion_may_start(bool have_handle, ks_codeset_t from, const char *source, int source_length,
                          const char *destination, int destination_room, int *converted_length)
{
    *converted_length = 0;
    // converted_length has already been zeroed, so every false return reports nothing converted.
    if (!have_handle) {
        imsg_print(IMSG_ERROR, &_ks_codeset_jpn_codeset_msg_table, MSG_INVALID_HANDLE);
        return false;
    }
    // Only EUC-JP and Shift_JIS have a converter; ISO-2022-JP and the rest
    // are failures, so that the caller keeps its text unconverted.
    if (from != KS_CODESET_EUCJP && from != KS_CODESET_SJIS)
        return false;
    // A null pointer is accepted only with a zero length, and negative lengths never: (nullptr, 0)
    // passes, (nullptr, 5) fails.
    return source_length >= 0 && destination_room >= 0 && (source != nullptr || source_length == 0) &&
        (destination != nullptr || destination_room == 0);
}

} // namespace vexa_codeset

namespace {

constexpr unsigned char ESC = 0x1B;

bool in(unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// Tallies of byte patterns; ascii is only traced and takes no part in the decision.
struct Counts {
    int ascii = 0;
    int sjis = 0;
    int half = 0;
    int euc = 0;
    int iso = 0;
    // A flag set to 1, never a count.
    int definite_euc = 0;
};

/* The caller guarantees one readable byte after the text, so the byte after
 * the last one (index `length`) may be looked at, never anything beyond. */
Counts count_patterns(const unsigned char *t, int length)
{
    Counts n;
    int i = 0;
    while (i < length) {
        const unsigned char c = t[i];
        // May read index `length`, which the guarantee above allows.
        const unsigned char d = t[i + 1];
        if (c == ESC) {
            // An ESC not followed by 0x24 is skipped as a single byte.
            if (d != 0x24) {
                i += 1;
                continue;
            }
            // iso counts only when the third byte lies inside the text and is one of these three
            // values.
            if (i + 2 < length) {
                const unsigned char e = t[i + 2];
                if (e == 0x40 || e == 0x42 || e == 0x4B)
                    n.iso++;
            }
            int j = i + 2;
            while (j < length && t[j] != ESC)
                j++;
            // With no further ESC, the rest of the text goes uncounted.
            if (j >= length)
                break;
            // Resumes four bytes past that ESC, so those bytes are never examined; i may pass
            // length, which ends the loop.
            i = j + 4;
            continue;
        }
        int step = 1; // 2 when d is consumed
        if (c <= 0x7E) {
            n.ascii++;
        } else if (c == 0x8E) {
            n.euc++;
            if (in(d, 0xA1, 0xDF)) {
                n.definite_euc = 1;
                step = 2;
            }
        } else if (in(c, 0x81, 0x9F) || in(c, 0xE0, 0xEF)) {
            if (in(d, 0x40, 0xFC)) {
                n.sjis++;
                step = 2;
            }
        } else if (in(c, 0xA1, 0xDF)) {
            if (in(d, 0xA1, 0xDF)) {
                n.half++;
                n.euc++;
                step = 2;
            } else if (d == 0x00 || d == 0x0D || d == 0x0A || d == 0x20) {
                n.half++;
                step = 2;
            } else if (in(d, 0xE0, 0xFE)) {
                n.euc++;
                step = 2;
            }
        } else if (in(c, 0xF0, 0xFD)) {
            if (in(d, 0xE0, 0xFD)) {
                n.euc++;
                n.definite_euc = 1;
                step = 2;
            } else if (in(d, 0xA1, 0xDF) || d == 0xFE) {
                n.euc++;
                step = 2;
            }
        } else if (c == 0xFE) {
            if (in(d, 0xA1, 0xFE)) {
                n.euc++;
                step = 2;
            }
        }
        // 0x7F, 0x80, 0xA0 and 0xFF count for nothing.
        i += step;
    }
    return n;
}

void trace(bool on, const char *text)
{
    if (on)
        imsg_print(IMSG_TRACE, text, -1);
}

} // namespace

extern "C" ks_codeset_t ks_codeset_detect_codeset(const char *text, int length)
{
    // A null text or a negative length is treated as empty, which gives ASCII through case 0.
    if (text == nullptr || length < 0)
        length = 0;
    const Counts n = length > 0 ? count_patterns(reinterpret_cast<const unsigned char *>(text), length) : Counts{};
    const bool on = vexa_codeset::tracing();
    if (on)
        imsg_print(IMSG_TRACE,
                   "Result: ASCII = %d, SJIS = %d, half_SJIS = %d, EUCJP = %d, EUCJP0212 = %d, "
                   "ISO2022JP = %d, definite_EUCJP = %d\n\n",
                   -1, n.ascii, n.sjis, n.half, n.euc, 0, n.iso, n.definite_euc);

    // The cases are tried in order and the first match wins.
    const int S = n.sjis, H = n.half, E = n.euc, I = n.iso, D = n.definite_euc;
    if (D == 0 && S == 0 && E == 0 && I == 0 && H == 0) {
        trace(on, "Detected ASCII, case 0\n\n");
        return KS_CODESET_ASCII;
    }
    // For example, S=3, E=0, I=0 gives SJIS whatever H is.
    if (S > 0 && E == 0 && I == 0) {
        trace(on, "Detected SJIS, case 1\n\n");
        return KS_CODESET_SJIS;
    }
    // D is set only by an 0x8E lead or an 0xF0–0xFD lead followed by a high byte.
    if (D == 1 && E > 0 && S <= E) {
        trace(on, "Detected EUCJP, case 2\n\n");
        return KS_CODESET_EUCJP;
    }
    if (S > 0 && H > 0) {
        trace(on, "Detected SJIS, case 3\n\n");
        return KS_CODESET_SJIS;
    }
    if (S == 0 && I == 0) {
        trace(on, "Detected Mixed, case 5\n\n");
        return H > E ? KS_CODESET_SJIS : KS_CODESET_EUCJP;
    }
    if (S == 0 && E == 0 && I > 0) {
        trace(on, "Detected ISO_2022_JP, case 6\n\n");
        return KS_CODESET_ISO2022JP;
    }
    if (E < S && I < S) {
        trace(on, "Detected SJIS, case 9\n\n");
        return KS_CODESET_SJIS;
    }
    if (E > S && I < E) {
        trace(on, "Detected EUCJP, case 10\n\n");
        return KS_CODESET_EUCJP;
    }
    if (I > E && I > S) {
        trace(on, "Detected ISO_2022_JP, case 11\n\n");
        return KS_CODESET_ISO2022JP;
    }
    // For example, S=2, E=2, I=0, H=0, D=0 fails every case above.
    trace(on, "Default NOCODEST, case 12\n\n");
    return KS_CODESET_UNKNOWN;
}
