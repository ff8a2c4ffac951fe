#pragma once
// The ledger routines of the balance accounts as the screens call them: every amount travels as
// decimal text and every value as a bind, and each call is a piece of work of its own, committed
// by the caller's connection when it succeeds (the server checks the caller's right).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;
class TbuDataContainer;

class TAccountLedger
{
public:
    TAccountLedger() = delete;

    struct TStartBalance
    {
        QString Amount; // decimal text, "0" without a start balance
        QDate Date;     // invalid when none or when it lies before every operation
    };
    struct TPeriodBalance
    {
        QString Start, Payments, Charges, End;
    };

    static TStartBalance StartBalance(TbuDBConnection *ADB, qint64 AAccountId);
    // Sets (replaces) the start balance; an invalid date puts it before every operation.
    static void SetStartBalance(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDate &ADate);
    // A manual charge (negative) or top-up (positive); the server rounds it to the currency.
    static void SetCharge(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDateTime &ADate,
                          const QString &ARemark);
    // Joins the first account into the second and deletes the first.
    static void Join(TbuDBConnection *ADB, qint64 AFromAccountId, qint64 AToAccountId);
    // Moves operations (with the rest of their payment documents); the number of rows moved.
    static int MoveOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds, qint64 AToAccountId);
    static int DeleteOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds);
    // Deletes operations of the service journal, all or none, and commits; the number deleted.
    static int DeleteServiceOperations(TbuDBConnection *ADB, const QList<qint64> &ASoperIds);
    static TPeriodBalance PeriodBalance(TbuDBConnection *ADB, qint64 AAccountId, const QDateTime &AFrom,
                                        const QDateTime &ATo);
    // Works the queued recalculation of periodic charges and commits it (rolls it back when it
    // fails); the last event id before the run, so that the events it wrote can be read after it.
    static qint64 RunPeriodicRecalc(TbuDBConnection *ADB);
    // The events this login wrote after the mark, in order.
    struct TEvent
    {
        qint64 Id = 0;
        QString Level, Code, Description;
    };
    static QList<TEvent> EventsAfter(TbuDBConnection *ADB, qint64 AMark);
    // The protocol page of the events: consecutive events of one kind form a group, the groups
    // alternate their background, and a level's image stands where the level changes.
    static QString EventsPage(const QList<TEvent> &AEvents);
    // Whether the account has operations; with APaidOrBilled only those bound to a payment or a bill.
    static bool HasOperations(TbuDBConnection *ADB, qint64 AAccountId, bool APaidOrBilled);

    // The services of the account's client and whether the account pays for each.
    struct TServiceLink
    {
        qint64 ServiceId = 0;
        QString Name;
        bool Linked = false;
        int Priority = 0; // the account's place among the service's payers; 0 when not linked
    };
    static QList<TServiceLink> ClientServices(TbuDBConnection *ADB, qint64 AAccountId);
    // Makes the account pay for exactly these services; new links come last among the payers.
    static void LinkServices(TbuDBConnection *ADB, qint64 AAccountId, const QList<qint64> &AServiceIds);

    // Switches the period columns of an accounts container on and binds the period [AFrom, ATo)
    // (null ends are open); with AOn false the columns stay out of the select.
    static void ApplyBalancePeriod(TbuDataContainer *AAccounts, bool AOn, const QDateTime &AFrom, const QDateTime &ATo);
    // The condition of a journal container on the operations of the accounts within [AFrom, ATo)
    // (null ends are open), its values bound in the container.
    // What the ids of a journal condition are: accounts, services, or accounts whose services
    // are listed.
    // (jiBillsWithParents: the bills and, through their references, every bill they refer to.)
    enum TJournalIds { jiAccounts, jiServices, jiServicesOfAccounts, jiBills, jiBillsWithParents, jiBillEntries };
    static QString JournalCondition(TbuDataContainer *AJournal, const QList<qint64> &AAccountIds, const QDateTime &AFrom,
                                    const QDateTime &ATo, TJournalIds AIds = jiAccounts);
    // The end of a reporting period that ends on ALastDay: the next day's midnight (null: open).
    static QDateTime PeriodEnd(const QDate &ALastDay);

    // Promised payments of an account; states and paid sums are the server's.
    struct TPromise
    {
        qint64 Id = 0;
        QDateTime Date;
        QString Sum, Paid; // decimal text
        QString State;     // '0' new, '1' paid, '2' overdue, '3' partly paid
        QString Info;
    };
    struct TPromisePayment
    {
        qint64 PaymentDocId = 0;
        QString Name, Sum;
        QDateTime Date;
    };
    static QList<TPromise> Promises(TbuDBConnection *ADB, qint64 AAccountId);
    static QList<TPromisePayment> PromisePayments(TbuDBConnection *ADB, qint64 APromiseId);
    // Adds (AId 0) or changes a promise; its id.
    static qint64 SavePromise(TbuDBConnection *ADB, qint64 AId, qint64 AAccountId, const QDateTime &ADate,
                              const QString &ASum, const QString &AInfo);
    // Deletes all of them or none.
    static void DeletePromises(TbuDBConnection *ADB, const QList<qint64> &AIds);

    // Credit limits by date; AAccountId 0 stands for the default rows.
    struct TCreditLimit
    {
        qint64 Id = 0;
        qint64 SchemeId = 0;
        QString SchemeName;
        QDate OnDate;
        QString Limit; // decimal text, empty: the default applies
    };
    static QList<TCreditLimit> CreditLimits(TbuDBConnection *ADB, qint64 AAccountId);
    static QList<QPair<qint64, QString>> PaymentSchemes(TbuDBConnection *ADB);
    // The scheme a new row of the account proposes.
    static qint64 CreditLimitScheme(TbuDBConnection *ADB, qint64 AAccountId);
    static qint64 SaveCreditLimit(TbuDBConnection *ADB, qint64 AId, qint64 ASchemeId, qint64 AAccountId,
                                  const QDate &AOnDate, const QString &ALimit);
    static void DeleteCreditLimit(TbuDBConnection *ADB, qint64 AId);
    // System alarms of one object: the condition on the object, the class (empty: any) and the
    // creation time within [AFrom, ATo) (null ends are open), its values bound in the container.
    static QString AlarmsCondition(TbuDataContainer *AAlarms, qint64 AObjectId, const QString &AClass,
                                   const QDateTime &AFrom, const QDateTime &ATo);
    // Deletes the processed ones among the alarms (ordinary ones only unless AAnyMode) and
    // commits; the number deleted.
    static int DeleteProcessedAlarms(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AAnyMode);
    // Processes one alarm now and commits; the outcome (or the error) is recorded on the alarm.
    static void ProcessAlarm(TbuDBConnection *ADB, qint64 AAlarmId);
    // The objects the account pays for, by its category: service groups ('D'), services with the
    // account's priority among their payers ('S'), resources ('W'); nothing for other categories.
    struct TLinkedObject
    {
        qint64 Id = 0;
        QString Name, Detail; // the group's class, the service's group, the resource's type
        int Priority = 0;     // services only
    };
    static QList<TLinkedObject> LinkedObjects(TbuDBConnection *ADB, qint64 AAccountId, const QString &ACategory);
    // The client's contracts for the card's combo: id and number, by number.
    static QList<QPair<qint64, QString>> ClientContracts(TbuDBConnection *ADB, qint64 AClientId);
    // The client's first contract no account names yet ("get_free_contract_for_client"); 0 when
    // there is none or the database has no such function.
    static qint64 FreeContract(TbuDBConnection *ADB, qint64 AClientId);
    // Drops every service link of the account in the caller's transaction (no commit), through
    // the linking routine, so that the services' payer order closes its gaps and the drops are
    // logged.
    static void DropServiceLinks(TbuDBConnection *ADB, qint64 AAccountId);
};
