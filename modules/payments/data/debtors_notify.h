#pragma once
// The dialling job of the debtor notifications over a spool folder that stands in for the
// telephony server: call files are written into <spool root>/<files_path>, and the server moves
// each file it has dialled into the folder "done" below it, with its "Status:" (Completed,
// Expired, Failed) and "Duration:" lines added. Every option that goes into a call file is
// checked against its kind first, and the folder never leaves the spool root.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>

class TbuDBConnection;

class TDebtorNotifyJob
{
public:
    TDebtorNotifyJob() = delete;

    struct TResult
    {
        int Placed = 0;      // call files written
        int Refused = 0;     // debtors without a valid number
        int Deferred = 0;    // left for a later run (spool full)
        bool OutsideHours = false;
    };

    // The options as the job uses them (stored value or default), checked; raises on a value
    // that does not fit its kind.
    static QVariantMap CallOptions(TbuDBConnection *ADB);
    // The folder of call files below ASpoolRoot; raises when the options lead outside it.
    static QString CallFolder(const QString &ASpoolRoot, const QVariantMap &AOptions);
    // Whether ATime falls within a call limit "HH:MM-HH:MM" (24:00 ends the day).
    static bool WithinLimit(const QString &ALimit, const QTime &ATime);
    // A phone number fit for dialling (digits, an optional leading "+"), or empty.
    static QString DialNumber(const QString &APhone);
    // The text of one call file.
    static QString CallFileText(const QVariantMap &AOptions, const QString &ANumber, qint64 ADebtsId,
                                const QString &ADebt);

    // Writes call files for the debtors marked for dialling, as far as the call limit and the
    // number of spooled files allow; each call is recorded in the history before its file appears.
    static TResult PlaceCalls(TbuDBConnection *ADB, const QString &ASpoolRoot);
    // Reads the server's answers into the history and removes the answered files; their count.
    static int ReadAnswers(TbuDBConnection *ADB, const QString &ASpoolRoot);
};
