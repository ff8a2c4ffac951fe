#pragma once
// The database side of the pop-up reminders of notes.

#include <QString>
#include <QtGlobal>

#include <optional>

class TbuDBConnection;

class TNoteRoutines
{
public:
    TNoteRoutines() = delete;

    // Days from the database's now to the earliest pending reminder of the user due within
    // AIntervalDays (a day count as the statement's text, built by the caller from its own
    // timer, e.g. "0.0035"); none when no reminder is due. Zero or less: due already.
    static std::optional<double> DaysToNextAlert(TbuDBConnection *AConnection, qint64 AUserId,
                                                 const QString &AIntervalDays);
    // The condition on the notes whose reminders are due for the user and not marked yet.
    static QString DueAlertsCondition(qint64 AUserId);
    // Marks the reminder as shown in a transaction of its own beside whatever the connection
    // holds open.
    static void MarkShown(TbuDBConnection *AConnection, qint64 ANoteId);
};
