/* Strict UTF-8, decoded where whole texts go through and a call of the
 * library's conversion per character would cost many times more. */
#ifndef KS_UTF8_H
#define KS_UTF8_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

namespace ks {

// One character of strict UTF-8 (no overlong form, no surrogate, nothing
// above U+10FFFF) whose first byte is not ASCII, of the `left` bytes at p:
// its length, with its code in *cp, or 0 when the bytes are none.
// Inlined: it runs for every such character of a text.
[[gnu::always_inline]] inline int utf8_decode(const unsigned char *p, size_t left, uint32_t *cp)
{
    const uint32_t c = p[0];
    auto cont = [](uint32_t b) { return (b & 0xC0) == 0x80; };
    if (c < 0xC2)
        return 0;
    if (c < 0xE0) {
        if (left < 2 || !cont(p[1]))
            return 0;
        *cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (left < 3)
        return 0;
    // The second byte's range leaves out the overlong forms (after E0 and
    // F0), the surrogates (after ED) and what lies above U+10FFFF (F4).
    const uint32_t b1 = p[1];
    const uint32_t lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const uint32_t hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || !cont(p[2]))
        return 0;
    if (c < 0xF0) {
        *cp = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (c > 0xF4 || left < 4 || !cont(p[3]))
        return 0;
    *cp = ((c & 0x07) << 18) | ((b1 & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
}

} // namespace ks
#endif
#endif
