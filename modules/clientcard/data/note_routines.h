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
    // The condition on the notes of an object: "ALL" none, "CLIENTS" the client's own with those of
    // its contact persons and contracts, "CONTACT_PERSONS" or "CLIENT_CONTRACTS" the object's own;
    // any other kind selects nothing. The kind is upper-cased.
    static QString ObjectCondition(const QString &AType, qint64 AId);
    // The same for the notes window of an object, which writes the client's condition with more
    // parentheses.
    static QString LinkCondition(const QString &ALinkName, qint64 AId);
    // Marks the reminder as shown in a transaction of its own beside whatever the connection
    // holds open.
    static void MarkShown(TbuDBConnection *AConnection, qint64 ANoteId);
};
