// The service card's routines (see the header).
#include "contracts/data/service_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Runs the service card's small queries, each on its own and with no state beyond the connection.
// The list readers copy the rows into plain structures, with null dates turned into 0 by ReadDate,
// so the caller needs no open record set. The single-value methods turn a missing row into false
// or an empty string. SetEndDate is the one write, and it leaves the commit to whoever owns the
// transaction.
TDateTime ReadDate(TbuDBRecords *R, int Col)
{
    return R->IsNull(Col) ? 0 : R->GetAsDateTime(Col);
}

} // namespace

// A contract without an ident appears as "#" and its id, for example "#1205". The order is that of
// the displayed text, not of the number, so "#10" comes before "#9".
QList<std::pair<qint64, QString>> TServiceCardRoutines::AuxContracts(qint64 AParContractId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("par_contract_id"), btIn)->SetAsVariant(AParContractId);
    auto rows = FDB->Select(QStringLiteral("select contract_id, coalesce(ident, '#' || contract_id) from client_contracts "
                                           "where par_contract_id = :par_contract_id order by 2"),
                            {}, &b);
    QList<std::pair<qint64, QString>> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// The inner join leaves out a group's row whose package is not in tariff_packages. Of two rows
// with the same begin, the one with the higher service_group_package_id comes first, which keeps
// the order stable between calls.
QList<TServiceCardRoutines::TGroupPackage> TServiceCardRoutines::GroupPackages(qint64 AServiceGroupId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("service_group_id"), btIn)->SetAsVariant(AServiceGroupId);
    auto rows = FDB->Select(QStringLiteral("select sgp.tariff_package_id, tp.name, sgp.begin_dt, sgp.end_dt "
                                           "from service_group_packages sgp "
                                           "join tariff_packages tp on tp.tariff_package_id = sgp.tariff_package_id "
                                           "where sgp.service_group_id = :service_group_id "
                                           "order by sgp.begin_dt desc, sgp.service_group_package_id desc"),
                            {}, &b);
    QList<TGroupPackage> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), ReadDate(rows.get(), 2), ReadDate(rows.get(), 3)});
    return out;
}

// Null ids arrive as 0, so a caller can't tell a null service type from a stored 0. "nulls last"
// matters because a descending sort may otherwise put the lines with an open begin at the top,
// ahead of the latest dated one.
QList<TServiceCardRoutines::TPackageDetail> TServiceCardRoutines::PackageDetails(qint64 ATariffPackageId,
                                                                         QChar AAccountingType) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("tariff_package_id"), btIn)->SetAsVariant(ATariffPackageId);
    b.Add(ftuWideString, QStringLiteral("accounting_type"), btIn)->SetAsVariant(QString(AAccountingType));
    auto rows = FDB->Select(QStringLiteral("select coalesce(service_type_id, 0), coalesce(table_id, 0), "
                                           "coalesce(subtable_id, 0), begin_dt, end_dt, _currency "
                                           "from tariff_package_details where tariff_package_id = :tariff_package_id "
                                           "and accounting_type = :accounting_type "
                                           "order by begin_dt desc nulls last, tariff_package_detail_id desc"),
                            {}, &b);
    QList<TPackageDetail> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsInteger(2), ReadDate(rows.get(), 3),
                    ReadDate(rows.get(), 4), rows->GetAsString(5)});
    return out;
}

// The decision is made by the database function check_service_package; this method binds the
// period, group and type and reads its number. The dates are passed as variants so that a caller
// can hand over null for an open bound.
bool TServiceCardRoutines::PackageHasPlan(const QVariant &ABeginDt, const QVariant &AEndDt, qint64 AServiceGroupId,
                                      QChar AAccountingType, qint64 AServiceTypeId) const
{
    TbuBindVariables b;
    b.Add(ftuDateTime, QStringLiteral("begin_dt"), btIn)->SetAsVariant(ABeginDt);
    b.Add(ftuDateTime, QStringLiteral("end_dt"), btIn)->SetAsVariant(AEndDt);
    b.Add(ftuInt64, QStringLiteral("service_group_id"), btIn)->SetAsVariant(AServiceGroupId);
    b.Add(ftuWideString, QStringLiteral("accounting_type"), btIn)->SetAsVariant(QString(AAccountingType));
    b.Add(ftuInt64, QStringLiteral("service_type_id"), btIn)->SetAsVariant(AServiceTypeId);
    auto rows = FDB->Select(QStringLiteral("select check_service_package(:begin_dt, :end_dt, :service_group_id, "
                                           ":accounting_type, :service_type_id) from dual"),
                            {}, &b);
    // No row, a null, 0 and a negative number all mean no plan; a result of 1 or more means there
    // is one.
    return !(rows->Eof() || rows->IsNull(0) || rows->GetAsInteger(0) <= 0);
}

// A null AEndDt clears the end date. An id that matches no service changes nothing and isn't
// reported to the caller.
void TServiceCardRoutines::SetEndDate(qint64 AServiceId, const QVariant &AEndDt) const
{
    TbuBindVariables b;
    b.Add(ftuDateTime, QStringLiteral("end_dt"), btIn)->SetAsVariant(AEndDt);
    b.Add(ftuInt64, QStringLiteral("service_id"), btIn)->SetAsVariant(AServiceId);
    FDB->Execute(QStringLiteral("update services set end_dt = :end_dt where service_id = :service_id"), {}, &b);
}

// Both joined rows must exist: a group whose contract_id is null or matches no contract gives
// false as well.
bool TServiceCardRoutines::GroupContract(qint64 AServiceGroupId, qint64 &AClientId, qint64 &AContractId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("g"), btIn)->SetAsVariant(AServiceGroupId);
    auto rows = FDB->Select(
        QStringLiteral("select cc.client_id, cc.contract_id from service_groups sg "
                       "join client_contracts cc on cc.contract_id = sg.contract_id where sg.service_group_id = :g"),
        {}, &b);
    // The output arguments are left untouched here, so the caller must look at the result before
    // using them.
    if (rows->Eof())
        return false;
    AClientId = rows->GetAsInteger(0);
    AContractId = rows->GetAsInteger(1);
    return true;
}

// The chain runs from the service to its type and on to the accounting type. The max() makes the
// query return one row even when a join finds nothing, so an unknown service gives an empty name
// and not an empty result set.
QString TServiceCardRoutines::PlanTable(qint64 AServiceId) const
{
    return FDB->Select(QStringLiteral("select coalesce(max(upper(a.table_name)), '') from services s "
                                      "join service_types st on st.service_type_id = s.service_type_id "
                                      "join accounting_types a on a.accounting_type = st.accounting_type "
                                      "where s.service_id = :1"),
                       QVariantList{AServiceId})
        .toString();
}
