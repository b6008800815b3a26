#pragma once
// Whether bytes from outside (a server's body, a child process's standard
// error) are well-formed UTF-8 before they are shown or logged as text. Plain
// C++, header-only, so any module reads through it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velkor::foundation {

// Well-formed UTF-8 as Unicode defines it: no overlong form, no surrogate
// (U+D800 to U+DFFF), nothing past U+10FFFF, no sequence cut short. The same
// verdict as Qt's UTF-8 decoder's error flag. Empty text is well-formed.
inline bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace velkor::foundation
