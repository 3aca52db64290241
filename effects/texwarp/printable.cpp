// printable(): a single pass over the bytes, taking each valid UTF-8
// sequence whole and escaping everything else that a terminal would act on.

#include "effects/texwarp/printable.h"

#include <cstdio>

// Length of the valid UTF-8 sequence (2..4 bytes) at s[i], or 0.
static size_t utf8_sequence(const std::string& s, size_t i)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned int code;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no valid UTF-8.
    const unsigned int least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    if (code >= 0x80 && code <= 0x9F)  // C1 controls (CSI is U+009B)
        return 0;
    return n;
}

std::string printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\\') {
            out += "\\\\";
            i++;
        } else if (b >= 0x20 && b < 0x7F) {
            out += char(b);
            i++;
        } else if (size_t n = b >= 0x80 ? utf8_sequence(text, i) : 0) {
            out.append(text, i, n);
            i += n;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            i++;
        }
    }
    return out;
}
