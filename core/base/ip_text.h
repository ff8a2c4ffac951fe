#pragma once
// IPv4 addresses as dotted texts.

#include <QByteArray>
#include <QString>

#include <cstdint>

QString IPToStr(uint32_t address);
bool TryStrToIP(const QByteArray &s, uint32_t &address);
