#include "base/cached_clock.h"

#include <QElapsedTimer>

#include <mutex>

namespace {

std::mutex g_lock;
quint32 g_tick = 0; // 0: never read
QDateTime g_time;
std::function<quint32()> g_tickSource;
std::function<QDateTime()> g_clockSource;

quint32 SystemTick()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which marks "never read"; wraps like the system's 32-bit counter.
    return quint32(started.elapsed()) + 1u;
}

} // namespace

bool GetCachedLocalTime(QDateTime &Now)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const quint32 now = g_tickSource ? g_tickSource() : SystemTick();
    bool cached = true;
    // Unsigned: a counter that wrapped is below the stored tick and forces a read too.
    if (g_tick == 0 || now > g_tick + 200u || now < g_tick) {
        g_time = g_clockSource ? g_clockSource() : QDateTime::currentDateTime();
        g_tick = now == 0 ? 1 : now;
        cached = false;
    }
    Now = g_time;
    return cached;
}

QDateTime CachedNow()
{
    QDateTime now;
    GetCachedLocalTime(now);
    return now;
}

QDateTime CachedDate()
{
    return QDateTime(CachedNow().date(), QTime(0, 0));
}

void SetCachedClockSources(std::function<quint32()> Tick, std::function<QDateTime()> Clock)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_tickSource = std::move(Tick);
    g_clockSource = std::move(Clock);
    g_tick = 0;
}
