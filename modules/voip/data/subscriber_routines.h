#pragma once
// The VoIP operator's subscribers through their life cycle: the rows of a view mode and the
// steps on one subscriber or on a set of them, each set handed over as one bound array and
// written as one unit.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// The view modes by the number the combo holds.
enum TSubscriberMode {
    smAll = 1, smAbonents = 2, smToWarn = 3, smToDelete = 4, smQuarantine = 5, smDeleted = 6, smDebtors = 7,
    smNotActivated = 8, smLocked = 9
};

struct TSubscriberQuery
{
    QString Where; // empty: every row
    QVariantList Binds;
    bool ShowDeleted = false; // the rows of deleted clients are asked for (modes 5 and 6)
};

// The condition of a mode; mode 7 binds the date (today when invalid) and the limit switch.
TSubscriberQuery SubscriberQuery(int Mode, const QDate &OnDate, bool IgnoreLimit);

struct TSubscriberRow
{
    qint64 ClientId = 0, ContractId = 0, ServiceGroupId = 0, AccountId = 0;
    QString ClientName, ContractName, ServiceGroupName, Login, SipId, Balance; // the balance as exact text
    bool IsAbonent = false, IsActivated = false, WbdChk = false, HbdChk = false;
    qint64 PaymentSchemeId = 0;
    QDateTime LastActivityDt, LockedFromDt, WbdDt, HbdDt, DeleteDt;
};

class TSubscriberRoutines
{
public:
    static QList<TSubscriberRow> Rows(TbuDBConnection *DB, const TSubscriberQuery &Query);
    // "mark_wbd", "unmark_wbd", "mark_hbd" or "unmark_hbd".
    static void Mark(TbuDBConnection *DB, const QList<qint64> &ClientIds, const QString &Action);
    static void Warn(TbuDBConnection *DB, const QList<qint64> &ClientIds);
    static void NotifyAndDelete(TbuDBConnection *DB, const QList<qint64> &ClientIds);
    static void Activate(TbuDBConnection *DB, qint64 ClientId);
};

// Whether a row qualifies for a marking action.
bool QualifiesForMark(const TSubscriberRow &Row, const QString &Action);
