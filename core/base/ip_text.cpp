#include "base/ip_text.h"

#include "base/str_utils.h"

QString IPToStr(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool TryStrToIP(const QByteArray &s, uint32_t &address)
{
    const qsizetype n = ZeroTerminatedLength(s);
    qsizetype p = 0;
    uint32_t result = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t v = 0;
        while (p < n && s.at(p) >= '0' && s.at(p) <= '9') {
            v = v * 10 + uint32_t(s.at(p) - '0');
            if (v > 255)
                return false;
            ++p;
        }
        result = (result << 8) | v;
        if (part < 3) {
            if (p >= n || s.at(p) != '.')
                return false;
            ++p;
        }
    }
    address = result;
    return true;
}
