// The bills' routines behind the cards' hooks (see the header).
#include "bills/data/bills_card_hooks.h"

#include "accounts/data/account_hooks.h"
#include "clientcard/data/client_object_hooks.h"

#include "base/db_connection.h"

namespace {

void NumerateContract(TbuDBConnection *AConnection, qint64 AContractId)
{
    AConnection->Execute(QStringLiteral("call bvx_numerate.numerate_obj(:1, 1, 0)"), QVariantList{AContractId}, {});
}

// A cause of 0 stands for no cause and picks the form of process that has no cause argument, so no
// null or 0 is sent in its place. A null result reads as false.
bool ProcessContractMark(TbuDBConnection *AConnection, qint64 AContractId, qint64 ACause)
{
    if (ACause == 0)
        return AConnection
            ->Select(u"select bvx_contract_marks.process(cast(:1 as bigint), false, true)"_qs,
                     QVariantList{QVariant(AContractId)})
            .toBool();
    return AConnection
        ->Select(u"select bvx_contract_marks.process(cast(:1 as bigint), cast(:2 as bigint), false, true)"_qs,
                 QVariantList{QVariant(AContractId), QVariant(ACause)})
        .toBool();
}

// The four figures come back as one string joined by '|' in the order of the select list, and code
// that splits it relies on that order. The casts give both bounds a type even when the variants
// are null.
QString PeriodBalance(TbuDBConnection *ADB, qint64 AAccountId, const QVariant &AFrom, const QVariant &ATo)
{
    return ADB
        ->Select(QStringLiteral("select concat_ws('|', acc_balance, acc_payment, acc_charge, acc_balance_end) from "
                                "bvx_balances.period_balance(:1, cast(:2 as timestamp), cast(:3 as timestamp))"),
                 QVariantList{AAccountId, AFrom, ATo})
        .toString();
}

void ProcessAlarm(TbuDBConnection *ADB, qint64 AAlarmId)
{
    ADB->Execute(QStringLiteral("call process_system_alarms(:1)"), QVariantList{AAlarmId}, TbuDBQueryOptions());
}

} // namespace

// The hook objects are taken by reference, since filling a copy would leave the cards without
// these routines. It has to run before a card uses the hooks; running it again sets the same
// values.
void RegisterBillsCardHooks()
{
    TClientObjectHooks &c = ClientObjectHooks();
    c.NumerateContract = &NumerateContract;
    c.ProcessContractMark = &ProcessContractMark;
    // A document belongs to its client through its contract.
    c.BillRelations = u"doc_types dt, bills b, client_contracts bcc, clients c"_qs;
    // The aliases dt, b, bcc and c are the ones BillRelations declares, so the two texts have to
    // change together.
    c.BillJoin = u"b.doc_type_id = dt.doc_type_id and bcc.contract_id = b.contract_id and c.client_id = bcc.client_id"_qs;
    TAccountHooks &a = AccountHooks();
    a.PeriodBalance = &PeriodBalance;
    a.ProcessAlarm = &ProcessAlarm;
    // union, not union all: references that run in a circle end the walk.
    a.BillsWithRefs = u"with recursive r(id) as (select unnest(cast(:account_ids as bigint[])) "
                      "union select br.ref_bill_id from bill_refs br join r on br.bill_id = r.id) select id from r"_qs;
}
