#include "win/locked_file.h"

#include <QFile>
#include <QLockFile>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

namespace bvxwin {

bool UpdateFileLocked(const QString &path, const std::function<bool(QByteArray &, bool)> &change, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));

    QLockFile lock(path + QStringLiteral(".lock"));
    // QLockFile's own wait doubles its sleep on every miss, so a writer behind two busy ones can
    // sleep past its whole time-out; short, jittered retries keep it in the queue.
    QDeadlineTimer deadline(kFileLockTimeoutMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return fail(QStringLiteral("cannot lock %1 (error %2)").arg(path).arg(int(lock.error())));
        QThread::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    }

    QByteArray content;
    QFile current(path);
    const bool exists = current.exists();
    if (exists) {
        if (!current.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(path, current.errorString()));
        content = current.readAll();
        current.close();
    }
    if (!change(content, exists))
        return true;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
    if (out.write(content) != content.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
    return true;
}

} // namespace bvxwin
