#pragma once
// The VoIP operator's subscribers through their life cycle: the rows of a view mode and the
// steps on one subscriber or on a set of them, each set handed over as one bound array and
// written as one unit.

#include <QDate>
#include <QDateTime>
#include <QHash>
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
    qint64 PaymentSchemeId = 0, NextPaymentSchemeId = 0;
    QDateTime NextPaymentSchemeDt;
    QDateTime LastActivityDt, LockedFromDt, WbdDt, HbdDt, DeleteDt;
    // Every shown column by its field name, as the database gives it (numbers as exact text, dates
    // "yyyy-MM-dd HH:mm:ss", flags "0"/"1"); empty for null.
    QHash<QString, QString> Values;
};

// A shown column of the subscriber list; Kind: 's' text, 'y' flag shown as ",Да", 'a' flag shown as
// "Нет,Да", 'm' money "#0.00", 't' date and time, 'd' date. Off: shown only when the user adds it.
struct TSubscriberColumn
{
    QString Field, Caption;
    char Kind = 's';
    bool Off = false;
};
const QList<TSubscriberColumn> &SubscriberColumns();
// Exact decimal text with MinDecimals to MaxDecimals digits after the point ("#0.00" is 2, 2;
// "0.00##" is 2, 4); empty for empty.
QString FormatDecimal(const QString &Exact, int MinDecimals, int MaxDecimals);
// The cell text of a column's value.
QString SubscriberCellText(const TSubscriberColumn &Column, const QString &Value);

// A city or 8800 number free to be given to a subscriber.
struct TAvailWire
{
    qint64 WireId = 0;
    QString WireName, WireTypeName, WireSubtypeCode, WireSubtypeName;
    QDateTime BeginDt, EndDt; // EndDt invalid: open
};

// A service of a subscriber's service group.
struct TClientService
{
    qint64 ClientId = 0, ContractId = 0, ServiceGroupId = 0, ServiceId = 0, ServiceTypeId = 0;
    QString ClientName, ContractName, ServiceGroupName, ServiceTypeName, Remark, Balance, Currency, Qty, PriceCft,
        TariffPlanName;
    // The monthly price of the service and that price times the group's resources, exact; empty
    // when the service has no price.
    QString SCost, WCost;
    QDateTime BeginDt, EndDt, LockedFromDt; // EndDt invalid: open
    qint64 WiresCount = 0;
    bool IsActive = false;
};

class TSubscriberRoutines
{
public:
    static QList<TSubscriberRow> Rows(TbuDBConnection *DB, const TSubscriberQuery &Query);
    // "mark_wbd", "unmark_wbd", "mark_hbd" or "unmark_hbd".
    static void Mark(TbuDBConnection *DB, const QList<qint64> &ClientIds, const QString &Action);
    // The warning, and the deletion with its notice, each with the mailing of its notices in one unit.
    static void Warn(TbuDBConnection *DB, const QList<qint64> &ClientIds);
    static void NotifyAndDelete(TbuDBConnection *DB, const QList<qint64> &ClientIds);
    static void Activate(TbuDBConnection *DB, qint64 ClientId);
    static void SwitchPaymentScheme(TbuDBConnection *DB, qint64 ClientId, qint64 SchemeId, const QDate &Date);
    static void CancelSwitchPaymentScheme(TbuDBConnection *DB, qint64 ClientId);
    static QList<TAvailWire> AvailWires(TbuDBConnection *DB);
    // The number goes to the group from now on; without SkipCharge the connection charge is taken.
    static void AddClientWire(TbuDBConnection *DB, qint64 ServiceGroupId, qint64 WireId, bool SkipCharge);
    // A deleted client for good: its logins freed, no restoring any more.
    static void DeleteClient(TbuDBConnection *DB, qint64 ClientId, bool Force);
    // The services in force now of the groups (all groups when Filter is false; none for an empty list).
    static QList<TClientService> Services(TbuDBConnection *DB, bool Filter, const QList<qint64> &ServiceGroupIds);
};

// "Предоплата" for 1, "Постоплата" for 2, empty for any other.
QString PaymentSchemeName(qint64 SchemeId);
// The scheme a switch goes to: 1 from 2, 2 from any other.
qint64 SwitchTarget(qint64 SchemeId);
// The date a switch proposes: the first of next month for an activated subscriber, else today.
QDate ProposedSwitchDate(bool IsActivated, const QDate &Today);

// Whether a row qualifies for a marking action.
bool QualifiesForMark(const TSubscriberRow &Row, const QString &Action);
