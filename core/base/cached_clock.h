#pragma once
// A cached local clock: code that asks for the current date and time very often (cell
// conversions, loops over many rows) reads the system clock at most once per 200 ms.
// Any thread may call these; one mutex serialises the refresh.

#include <QDateTime>

#include <cstdint>
#include <functional>

// True when the cached value was returned without reading the clock; Now receives it.
bool GetCachedLocalTime(QDateTime &Now);
// The date part (midnight) of the cached local time.
QDateTime CachedDate();
// Date and time, to the millisecond, of the cached local time.
QDateTime CachedNow();

// The 32-bit millisecond tick and the clock the cache reads; a test plugs in its own (empty
// functions restore the system's). The cache is forgotten.
void SetCachedClockSources(std::function<quint32()> Tick, std::function<QDateTime()> Clock);
