// The reports' look-ups of clients and companies (see the header).
#include "clientcard/data/report_lookups.h"

#include "reports/data/report_client_lookups.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// A group is found through its contract, so a client without contracts gives an empty list. The
// contracts are tested with "in" rather than joined, so each group comes once, and the order by id
// keeps the result the same from call to call.
QList<qint64> ServiceGroupsOfClient(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<qint64> out;
    auto r = ADB->Select(QStringLiteral("select service_group_id from service_groups where contract_id in "
                                        "(select contract_id from client_contracts where client_id = :1) "
                                        "order by service_group_id"),
                         TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out.append(r->GetAsInteger(0));
    return out;
}

// One query serves the whole list: the ids travel as the text of a PostgreSQL array in a single
// bind, so 5 and 7 become "{5,7}". An empty list becomes "{}", which matches no row and gives an
// empty hash. An id without a client is absent from the result, and a client without a code
// appears under its id as text.
QHash<qint64, QString> ClientCodes(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    QHash<qint64, QString> out;
    auto r = ADB->Select(QStringLiteral("select client_id, coalesce(code, client_id::text) from clients "
                                        "where client_id = any (cast(:1 as bigint[]))"),
                         TbuDBQueryOptions(), QVariantList{u'{' + ids.join(u',') + u'}'});
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

QList<TReportCompany> Companies(TbuDBConnection *ADB)
{
    QList<TReportCompany> list;
    auto r = ADB->Select(QStringLiteral("select company_id, name from companies order by name, company_id"),
                         TbuDBQueryOptions(), QVariantList{});
    // The row is the company itself, so its id fills both id values; CompanyInfos fills them from
    // two different columns.
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(0), r->GetAsString(1)});
    return list;
}

// Here the first value is the id of the company_info row and the second its company, 0 when the
// row has none. The id in the sort order settles equal codes.
QList<TReportCompany> CompanyInfos(TbuDBConnection *ADB)
{
    QList<TReportCompany> list;
    auto r = ADB->Select(QStringLiteral("select company_info_id, coalesce(company_id, 0), code from company_info "
                                        "order by code, company_info_id"),
                         TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2)});
    return list;
}

} // namespace

// The four functions have internal linkage, so the reports reach them only through the pointers
// set here. Calling it again sets the same pointers.
void InstallReportClientLookups()
{
    TReportClientLookups &l = ReportClientLookups();
    l.ServiceGroupsOfClient = &ServiceGroupsOfClient;
    l.ClientCodes = &ClientCodes;
    l.Companies = &Companies;
    l.CompanyInfos = &CompanyInfos;
}
