// The billing's routines behind the cards' hooks (see the header).
#include "billing/data/billing_card_hooks.h"

#include "accounts/data/account_hooks.h"
#include "bills/data/bills_card_hooks.h"
#include "clientcard/data/client_object_hooks.h"
#include "payments/data/payments_card_hooks.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <QStringList>

namespace {

// Runs a statement whose binds are matched by name, so the positional list stays empty. The binds
// are passed by address and remain the caller's; here they are locals that outlive the call.
void ExecBound(TbuDBConnection *C, const QString &Sql, TbuBindVariables &Binds)
{
    C->Execute(Sql, {}, &Binds);
}

// A list of ids as an array literal for one bind.
QString IdArrayText(const QList<qint64> &Ids)
{
    QStringList t;
    for (qint64 id : Ids)
        t << QString::number(id);
    // Ids 3 and 8 give "{3,8}"; no ids give "{}", which the bigint[] casts below accept as an
    // empty array.
    return u'{' + t.join(u',') + u'}';
}

// The six options that both copies share. The names given here must match the placeholders in the
// statements of CopyGroup and CopyContract, so renaming one means changing both statements.
void BindCopyOptions(TbuBindVariables &b, const TData &D)
{
    b.Add(ftuBoolean, u"close_old"_qs, btIn)->SetAsBool(D.FCloseOld);
    b.Add(ftuBoolean, u"move_wires"_qs, btIn)->SetAsBool(D.FMoveResources);
    TbuBindVariable *dt = b.Add(ftuDateTime, u"close_dt"_qs, btIn);
    // Zero stands for "no closing date" and is sent as null. Other values count days with the time
    // as a fraction, and the cast to an integer drops it: 45000.75 is sent as 45000.
    if (D.FCloseDate == 0)
        dt->SetNull();
    else
        dt->SetAsDatetime(double(qint64(D.FCloseDate))); // the day, without the time
    b.Add(ftuBoolean, u"move_cdrs"_qs, btIn)->SetAsBool(D.FMoveCDRS);
    b.Add(ftuBoolean, u"only_active"_qs, btIn)->SetAsBool(D.FOnlyActiveSrv);
    b.Add(ftuWideString, u"name_suffix"_qs, btIn)->SetAsVariant(D.FSrvGroupSuf);
}

void DeleteContract(TbuDBConnection *AConnection, qint64 AContractId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"contract_id"_qs, btIn)->SetAsVariant(AContractId);
    ExecBound(AConnection, u"begin delete_client_contract(:contract_id); end;"_qs, b);
}

// All the groups go in a single call with one array bind, so the database gets the whole set at
// once and not one group at a time. DeleteServices does the same.
void DeleteServiceGroups(TbuDBConnection *AConnection, const QList<qint64> &AIds)
{
    TbuBindVariables b;
    b.Add(ftuString, u"ids"_qs, btIn)->SetAsString(IdArrayText(AIds));
    ExecBound(AConnection, u"call delete_service_groups(cast(:ids as bigint[]))"_qs, b);
}

void DeleteServices(TbuDBConnection *AConnection, const QList<qint64> &AIds)
{
    TbuBindVariables b;
    b.Add(ftuString, u"ids"_qs, btIn)->SetAsString(IdArrayText(AIds));
    ExecBound(AConnection, u"call delete_services(cast(:ids as bigint[]))"_qs, b);
}

// The selected contract is the target here, whereas CopyContract binds the same field as the
// contract to be copied for the selected client. The arguments are positional in the call although
// the binds are named, so their order in the text matters; the literal null between check_exists
// and options holds the place of an argument that is not set here.
void CopyGroup(TbuDBConnection *AConnection, const TData &AData)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"source_group"_qs, btIn)->SetAsVariant(AData.FSourceGroupID);
    b.Add(ftuInt64, u"target_contract"_qs, btIn)->SetAsVariant(AData.FSelectedContractID);
    BindCopyOptions(b, AData);
    b.Add(ftuBoolean, u"check_exists"_qs, btIn)->SetAsBool(AData.FCheckExists);
    b.Add(ftuInt64, u"options"_qs, btIn)->SetAsVariant(AData.FOptions);
    b.Add(ftuWideString, u"login_suffix"_qs, btIn)->SetAsVariant(AData.FloginSuffix);
    b.Add(ftuWideString, u"login_suffix_w"_qs, btIn)->SetAsVariant(AData.FloginSuffixW);
    ExecBound(AConnection,
              u"BEGIN cpy_service_groups(:source_group, :target_contract, :close_old, :move_wires, :close_dt, "
              ":move_cdrs, :only_active, :name_suffix, :check_exists, null, :options, :login_suffix, "
              ":login_suffix_w); END;"_qs,
              b);
}

// Takes the same shared options as CopyGroup, but has no check_exists and no null placeholder in
// its argument list, so the two statements cannot be swapped or merged as they stand.
void CopyContract(TbuDBConnection *AConnection, const TData &AData)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"contract"_qs, btIn)->SetAsVariant(AData.FSelectedContractID);
    b.Add(ftuInt64, u"client"_qs, btIn)->SetAsVariant(AData.FSelectedClientId);
    BindCopyOptions(b, AData);
    b.Add(ftuInt64, u"options"_qs, btIn)->SetAsVariant(AData.FOptions);
    b.Add(ftuWideString, u"login_suffix"_qs, btIn)->SetAsVariant(AData.FloginSuffix);
    b.Add(ftuWideString, u"login_suffix_w"_qs, btIn)->SetAsVariant(AData.FloginSuffixW);
    ExecBound(AConnection,
              u"BEGIN cpy_client_contract(:contract, :client, :close_old, :move_wires, :close_dt, :move_cdrs, "
              ":only_active, :name_suffix, :options, :login_suffix, :login_suffix_w); END;"_qs,
              b);
}

void RunPeriodicRecalc(TbuDBConnection *ADB)
{
    ADB->Execute(QStringLiteral("call j_process_rperiodic_services()"), QVariantList{}, TbuDBQueryOptions());
}

// Unlike the deletes above, this one gets its ids already written as array text, such as "{5,7}",
// and binds it unchanged; a plain "5,7" would fail the cast. The count is whatever number the
// routine returns, 0 for null.
int DeleteServiceOperations(TbuDBConnection *ADB, const QString &AIds)
{
    return ADB->Select(QStringLiteral("select bvx_soper.delete_ops(cast(:1 as bigint[]))"), QVariantList{AIds}).toInt();
}

} // namespace

// Besides its own hooks it runs the registrations of the bills and the payments, so one call
// covers all of them.
void RegisterBillingCardHooks()
{
    RegisterBillsCardHooks();
    RegisterPaymentsCardHooks();
    TClientObjectHooks &c = ClientObjectHooks();
    c.DeleteContract = &DeleteContract;
    c.DeleteServiceGroups = &DeleteServiceGroups;
    c.DeleteServices = &DeleteServices;
    c.CopyServiceGroup = &CopyGroup;
    c.CopyClientContract = &CopyContract;
    // This hook is SQL text, not a function pointer. It refers to s.service_id, so a query that
    // includes it must have the services under the alias s.
    c.ServicePlan = u"bvx_periodic.card_plan(s.service_id, bvx_session.work_date())"_qs;
    TAccountHooks &a = AccountHooks();
    a.RunPeriodicRecalc = &RunPeriodicRecalc;
    a.DeleteServiceOperations = &DeleteServiceOperations;
}
