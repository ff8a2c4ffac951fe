#pragma once
// The session's logs: the debug levels it was started with, the SQL log and the error log (both
// go to the debug window), and the hints of the container database's SQL checks, collected for
// the hints file that the developers read.

#include <QString>
#include <QStringList>

class TBrovixConnectionPrivate;

class TSessionLog
{
public:
    explicit TSessionLog(TBrovixConnectionPrivate &D) : d(D) {}

    bool IsSQLLogEnabled() const;
    void SQLLog(const QString &Msg);
    void ErrorLog(const QString &Msg);
    // Logged and kept, sorted and without duplicates, for the hints file.
    void CollectIgnoredHint(const QString &AHint);
    // Adds the hints not yet in the hints file to it; a failure only loses them.
    void WriteHints();

    qint32 FDebug = 0;
    qint32 FSQLLog = 0;
    qint32 FLogHints = 0;
    QStringList FSQLCheckIgnoredHints; // sorted, without duplicates

private:
    TBrovixConnectionPrivate &d;
};
