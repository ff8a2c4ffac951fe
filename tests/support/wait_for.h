#pragma once
// Polls a condition while the event loop runs, for tests of asynchronous work.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace bvxtest {

inline bool WaitFor(const std::function<bool()> &done, int msecs = 10000)
{
    QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace bvxtest
