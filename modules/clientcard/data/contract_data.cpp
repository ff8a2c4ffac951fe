// The database side of a client's contracts (see the header).
#include "clientcard/data/contract_data.h"

#include "clientcard/data/client_object_hooks.h"
#include "clientcard/data/one_transaction.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"

namespace {

// For statements with nothing to bind. The typed null states that the third argument is a pointer
// to bind variables and that there are none.
void Run(TbuDBConnection *C, const QString &Sql)
{
    C->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

} // namespace

// count(1) returns a row even for a contract without groups, so there is a number to compare, and
// an unknown contract id gives false.
bool TContractData::HasServiceGroups(TbuDBConnection *AConnection, qint64 AContractId)
{
    return AConnection->Select(u"select count(1) from service_groups where contract_id = :1"_qs, {QVariant(AContractId)})
               .toLongLong()
           > 0;
}

void TContractData::Delete(TbuDBConnection *AConnection, const QList<qint64> &AContractIds)
{
    // The hook is fetched before the transaction opens, so an error while fetching it leaves
    // nothing begun. The ids share one transaction: with ids 4, 5, 6 and a failure on 5, the
    // deletion of 4 is undone too and 6 is not reached.
    const auto &deleteContract = ClientObjectHook(ClientObjectHooks().DeleteContract, "удаление договора");
    InOneTransaction(AConnection, [&] {
        for (qint64 id : AContractIds)
            deleteContract(AConnection, id);
    });
}

bool TContractData::RenewalAvailable(TbuDBConnection *AConnection)
{
    // The order of the tests matters: a null connection, or one without metainfo, answers false
    // before the function lookup would use it.
    return AConnection && AConnection->DBMetainfo()
           && AConnection->DBMetainfo()->IsFunctionExists(u"ix31_renew_contracts"_qs);
}

void TContractData::ClearRenewParams(TbuDBConnection *AConnection)
{
    AConnection->Execute(u"delete from i031_renew_cntr_params"_qs, QVariantList{}, {});
}

QVariant TContractData::Ident(TbuDBConnection *AConnection, qint64 AContractId)
{
    return AConnection->Select(u"select ident from client_contracts where contract_id = :1"_qs,
                               QVariantList{QVariant(AContractId)});
}

void TContractData::RunRenewal(TbuDBConnection *AConnection)
{
    AConnection->Execute(u"call ix31_renew_contracts()"_qs, QVariantList{}, {});
}

// Reads what RunRenewal left in the old contract's parameter row, so its place is after that call
// and before the next ClearRenewParams, which deletes the row.
qint64 TContractData::RenewedContractId(TbuDBConnection *AConnection, qint64 AContractId)
{
    return AConnection
        ->Select(u"select new_contract_id from i031_renew_cntr_params where contract_id = :1"_qs,
                 QVariantList{QVariant(AContractId)})
        .toLongLong();
}

void TContractData::CopyServiceGroup(TbuDBConnection *AConnection, const TData &AData)
{
    const auto &copy = ClientObjectHook(ClientObjectHooks().CopyServiceGroup, "копирование группы услуг");
    InOneTransaction(AConnection, [&] { copy(AConnection, AData); });
}

void TContractData::CopyClientContract(TbuDBConnection *AConnection, const TData &AData)
{
    const auto &copy = ClientObjectHook(ClientObjectHooks().CopyClientContract, "копирование договора");
    InOneTransaction(AConnection, [&] { copy(AConnection, AData); });
}

void TContractData::Numerate(TbuDBConnection *AConnection, qint64 AContractId)
{
    // Unlike the copies and the deletion, this hook runs without InOneTransaction, so the number
    // stands or falls with the caller's transaction.
    ClientObjectHook(ClientObjectHooks().NumerateContract, "нумерация договора")(AConnection, AContractId);
}

void TContractData::ClearMarks(TbuDBConnection *AConnection)
{
    Run(AConnection, u"delete from client_contracts_temp"_qs);
}

void TContractData::SetNotRaiseErrorBeginDt(TbuDBConnection *AConnection, bool AOn)
{
    // The call sets the value and nothing here puts it back: a caller that turned the switch on
    // has to call again with false after its write.
    Run(AConnection, AOn ? u"BEGIN bvx_params.g_not_raise_error_begin_dt := true; END;"_qs
                         : u"BEGIN bvx_params.g_not_raise_error_begin_dt := false; END;"_qs);
}

void TContractData::SetNumerateContracts(TbuDBConnection *AConnection, bool AOn)
{
    Run(AConnection, AOn ? u"BEGIN bvx_params.g_numerate_contracts := true; END;"_qs
                         : u"BEGIN bvx_params.g_numerate_contracts := false; END;"_qs);
}

QList<TContractChoiceRow> TContractData::ContractsOf(TbuDBConnection *AConnection, qint64 AClientId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(AClientId);
    // A null end_dt makes the whole ' - ' || to_char(...) null, and coalesce turns that into an
    // empty text: a contract from 01.02.2024 without an end reads "01.02.2024". The columns are
    // read below by position, so the select list and the GetAs calls must change together.
    auto rows = AConnection->Select(u"select contract_id, ident, to_char(begin_dt, 'DD.MM.YYYY') || coalesce(' - ' || "
                                    "to_char(end_dt, 'DD.MM.YYYY'), '') from client_contracts where client_id = :client_id "
                                    "order by ident"_qs,
                                    {}, &b);
    QList<TContractChoiceRow> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

QList<TClientChoiceRow> TContractData::FindClients(TbuDBConnection *AConnection, const QString &APattern)
{
    TbuBindVariables b;
    b.Add(ftuWideString, u"search"_qs, btIn)->SetAsVariant(APattern);
    // The escape character is chr(1), so a percent sign meant literally must arrive as chr(1)
    // followed by the sign. Only the columns are upper-cased here: a pattern with small letters
    // finds nothing.
    auto rows = AConnection->Select(u"select client_id, code || ' - ' || name from clients c where "
                                    "upper(c.code) like :search escape chr(1) or upper(c.name) like :search escape chr(1) "
                                    "order by code limit 200"_qs,
                                    {}, &b);
    QList<TClientChoiceRow> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

bool TContractData::ClientOf(TbuDBConnection *AConnection, bool AIdIsClient, qint64 AId, TClientChoiceRow &AClient)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(AId);
    // Both statements name their parameter :id and return the same two columns, so one binding and
    // one read serve either case.
    auto rows = AConnection->Select(AIdIsClient ? u"select client_id, code || ' - ' || name from clients where client_id = :id"_qs
                                                : u"select c.client_id, c.code || ' - ' || c.name from clients c join "
                                                  "client_contracts cc on cc.client_id = c.client_id where cc.contract_id = :id"_qs,
                                    {}, &b);
    // Without a row AClient keeps what the caller had in it.
    if (rows->Eof())
        return false;
    AClient = {rows->GetAsInteger(0), rows->GetAsString(1)};
    return true;
}

void CopyServiceGroup(TbuDBConnection *Connection, const TData &Data)
{
    // The class name is needed: unqualified, the call would be this function calling itself.
    TContractData::CopyServiceGroup(Connection, Data);
}

void CopyClientContract(TbuDBConnection *Connection, const TData &Data)
{
    TContractData::CopyClientContract(Connection, Data);
}
