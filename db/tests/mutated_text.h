#pragma once
// What the tests that feed the server's readers mutated texts share.

#include <string>

namespace bvxtest {

// The text with the bytes a cut left of a character taken out: the server reads UTF-8 text.
inline std::string validUtf8(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (ok)
            out.append(s, i, n);
        i += ok ? n : 1;
    }
    return out;
}

} // namespace bvxtest
