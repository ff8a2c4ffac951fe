#pragma once
// What the cards do to a client's objects by the rules of modules above them: deleting and
// copying contracts, service groups and services (the billing keeps their history and usage),
// numbering a contract and trying its marks again (the bills' numerators), the plan a service is
// charged by (the month's charges) and the bills the client search finds. Those modules fill the
// hooks in when the program starts (RegisterBillingCardHooks, RegisterBillsCardHooks);
// in a program without them a write raises and a read leaves that part out.

#include "clientcard/data/contract_data.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

struct TClientObjectHooks
{
    // In the caller's transaction: a contract with its sub-contracts, groups and services, and
    // the listed groups or services; refused by the server when they have history.
    std::function<void(TbuDBConnection *AConnection, qint64 AContractId)> DeleteContract;
    std::function<void(TbuDBConnection *AConnection, const QList<qint64> &AIds)> DeleteServiceGroups, DeleteServices;
    // The copies of the copy dialog, in the caller's transaction.
    std::function<void(TbuDBConnection *AConnection, const TData &AData)> CopyServiceGroup, CopyClientContract;
    // Gives a contract its number from its numerator.
    std::function<void(TbuDBConnection *AConnection, qint64 AContractId)> NumerateContract;
    // Tries a mark of a contract again (ACause 0: every mark); true when none is left wrong.
    std::function<bool(TbuDBConnection *AConnection, qint64 AContractId, qint64 ACause)> ProcessContractMark;
    // A relation over the service s, joined lateral, with the plan it is charged by at the work
    // date: plan_name, plan_group_id, unit_price.
    QString ServicePlan;
    // The search by a payment document: the relations (b the document, dt its type, bcc its
    // contract, c the client) and their join condition.
    QString BillRelations, BillJoin;
};

TClientObjectHooks &ClientObjectHooks();

[[noreturn]] void RaiseNoClientObjectHook(const char *AWhat);

// The hook, or raises that this program does not have what AWhat names.
template <typename F> const F &ClientObjectHook(const F &AHook, const char *AWhat)
{
    if (!AHook)
        RaiseNoClientObjectHook(AWhat);
    return AHook;
}
