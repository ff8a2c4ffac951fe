#pragma once
// What the accounts' screens do by the routines of modules above them: the recalculation of
// periodic charges and the delete of service journal operations (the billing), an account's
// balances of a period, its system alarms and the bills a bill refers to (the bills), and a
// payment onto a resource's account (the payments). Those modules fill the hooks in when the
// program starts (RegisterBillingCardHooks); in a program without them a call raises and the
// bills' walk finds the listed bills alone.

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

struct TAccountHooks
{
    // Runs the queued recalculation of periodic charges in the caller's transaction.
    std::function<void(TbuDBConnection *ADB)> RunPeriodicRecalc;
    // Deletes the service journal's operations (AIds an array literal); how many went.
    std::function<int(TbuDBConnection *ADB, const QString &AIds)> DeleteServiceOperations;
    // The balances of an account over [AFrom, ATo) (null: open) as "start|payments|charges|end".
    std::function<QString(TbuDBConnection *ADB, qint64 AAccountId, const QVariant &AFrom, const QVariant &ATo)>
        PeriodBalance;
    // Processes one system alarm in the caller's transaction.
    std::function<void(TbuDBConnection *ADB, qint64 AAlarmId)> ProcessAlarm;
    // Posts a payment onto an account and commits it alone (the amount as exact text).
    std::function<void(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDateTime &AOperDt,
                       const QString &ABasis)>
        PostPayment;
    // The query of the bills of :account_ids with those they refer to, to any depth.
    QString BillsWithRefs;
};

TAccountHooks &AccountHooks();

[[noreturn]] void RaiseNoAccountHook(const char *AWhat);

// The hook, or raises that this program does not have what AWhat names.
template <typename F> const F &AccountHook(const F &AHook, const char *AWhat)
{
    if (!AHook)
        RaiseNoAccountHook(AWhat);
    return AHook;
}
