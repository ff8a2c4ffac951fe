// The service group routines (see the header).
#include "contracts/data/srv_group_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session_db_helpers.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Reads and writes contract, client and service group data through SQL on the connection given to
// the object, which holds no other state. The reads by id bind that id and report a missing row as
// false, 0 or an empty list, and ClassesOf serves both class lookups, which differ only in their
// query. The two writes call database procedures: PropagatePackages on the connection as it
// stands, ApplyAbonement inside InOwnUnitOfWork. Entities assembles its query from pieces, and the
// static functions at the end produce condition text that it accepts.
QHash<qint64, QChar> ClassesOf(TbuDBConnection *ADB, const QString &Sql)
{
    QHash<qint64, QChar> out;
    auto rows = ADB->Select(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next()) {
        const QString c = rows->GetAsString(1);
        // An empty class is stored as a null QChar, because at(0) must not be called on an empty
        // string. The id stays in the hash, and value() gives the same null QChar for an id that
        // is not there.
        out.insert(rows->GetAsInteger(0), c.isEmpty() ? QChar() : c.at(0));
    }
    return out;
}

} // namespace

bool TSrvGroupCardRoutines::ContractClient(qint64 AContractId, qint64 &AClientId, QString &AServiceClasses) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(AContractId);
    // The left join keeps a contract that has no activity type, so the client is still found and
    // the classes come back empty. An inner join would make such a contract look missing.
    auto rows = FDB->Select(u"select cc.client_id, cat.service_classes from client_contracts cc "
                            "left join contract_activity_types cat "
                            "on cat.contract_activity_type_id = cc.contract_activity_type_id "
                            "where cc.contract_id = :c"_qs,
                            {}, &b);
    // Both output arguments keep the caller's values when false is returned.
    if (rows->Eof())
        return false;
    AClientId = rows->GetAsInteger(0);
    AServiceClasses = rows->GetAsString(1).trimmed();
    return true;
}

QHash<qint64, QChar> TSrvGroupCardRoutines::TypeClasses() const
{
    return ClassesOf(FDB, u"select service_group_type_id, service_class from service_group_types"_qs);
}

QHash<qint64, QChar> TSrvGroupCardRoutines::ZoneClasses() const
{
    return ClassesOf(FDB, u"select zone_group_id, service_class from zone_groups"_qs);
}

bool TSrvGroupCardRoutines::HasServices(qint64 AServiceGroupId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"service_group_id"_qs, btIn)->SetAsVariant(AServiceGroupId);
    auto rows =
        FDB->Select(u"select count(1) cnt from services s where s.service_group_id = :service_group_id limit 1"_qs, {}, &b);
    // A count gives one row even for a group without services, so the answer depends on the number
    // and not on whether a row came back.
    return !rows->Eof() && rows->GetAsInteger(0) > 0;
}

bool TSrvGroupCardRoutines::ContractBegin(qint64 AContractId, TDateTime &ABegin) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(AContractId);
    auto rows = FDB->Select(u"select begin_dt from client_contracts where contract_id = :c"_qs, {}, &b);
    // A missing contract and a contract with a null begin give the same answer, and ABegin is then
    // left untouched.
    if (rows->Eof() || rows->IsNull(0))
        return false;
    ABegin = rows->GetAsDateTime(0);
    return true;
}

qint64 TSrvGroupCardRoutines::ClientPaymentScheme(qint64 AClientId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"cl"_qs, btIn)->SetAsVariant(AClientId);
    auto rows = FDB->Select(u"select coalesce(payment_scheme, 0) from clients where client_id = :cl"_qs, {}, &b);
    // 0 stands both for a client without a scheme, through the coalesce, and for a client that has
    // no row.
    return rows->Eof() ? 0 : rows->GetAsInteger(0);
}

QList<std::pair<qint64, QString>> TSrvGroupCardRoutines::DocumentAccounts(qint64 AClientId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"cl"_qs, btIn)->SetAsVariant(AClientId);
    // Joining text with null gives null in SQL, so the separator disappears together with a null
    // remark: name "A" with remark "b" reads "A;b", and with a null remark just "A". The account
    // id in the sort keeps accounts of equal name in a stable order.
    auto rows = FDB->Select(u"select account_id, coalesce(name, '') || coalesce(';' || remark, '') from accounts "
                            "where client_id = :cl and account_cat = 'D' order by name, account_id"_qs,
                            {}, &b);
    QList<std::pair<qint64, QString>> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

bool TSrvGroupCardRoutines::PackagesExist() const
{
    auto any = FDB->Select(u"select count(1) from tariff_packages"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
    return !any->Eof() && any->GetAsInteger(0) > 0;
}

bool TSrvGroupCardRoutines::GroupPath(qint64 AServiceGroupId, TGroupPath &APath) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
    auto rows = FDB->Select(u"select c.code, cc.ident, sg.name from service_groups sg "
                            "join client_contracts cc on cc.contract_id = sg.contract_id "
                            "join clients c on c.client_id = cc.client_id where sg.service_group_id = :sg"_qs,
                            {}, &b);
    if (rows->Eof())
        return false;
    // The braces fill TGroupPath by position, so the select list must keep the order of its
    // fields: client code, contract ident, group name.
    APath = {rows->GetAsString(0), rows->GetAsString(1), rows->GetAsString(2)};
    return true;
}

// Nothing is begun or committed here, so the effect belongs to whatever transaction the connection
// has open. The change type is fixed at 1 for both values of APropagate.
void TSrvGroupCardRoutines::PropagatePackages(qint64 AServiceGroupId, qint64 APropagate) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"service_group_id"_qs, btIn)->SetAsVariant(AServiceGroupId);
    b.Add(ftuInt64, u"change_services_wires"_qs, btIn)->SetAsVariant(APropagate);
    b.Add(ftuInt64, u"change_type"_qs, btIn)->SetAsVariant(qint64(1));
    FDB->Execute(u"begin update_sgroup(:service_group_id, :change_services_wires, :change_type); end;"_qs, {}, &b);
}

void TSrvGroupCardRoutines::ApplyAbonement(qint64 AAbonementTypeId, qint64 AServiceGroupId, TDateTime ADate) const
{
    TbuDBConnection *c = FDB;
    // The bind variables are created inside the lambda, so they belong to the one call they serve.
    InOwnUnitOfWork(c, [&] {
        TbuBindVariables b;
        b.Add(ftuInt64, u"p_abonement_type_id"_qs, btIn)->SetAsVariant(AAbonementTypeId);
        b.Add(ftuInt64, u"p_service_group_id"_qs, btIn)->SetAsVariant(AServiceGroupId);
        b.Add(ftuDateTime, u"p_date"_qs, btIn)->SetAsVariant(DateTimeToQDateTime(ADate));
        c->Execute(u"begin apply_abon_pkg(:p_abonement_type_id, :p_service_group_id, :p_date); end;"_qs, {}, &b);
    });
}

QList<TSrvGroupCardRoutines::TEntityRow> TSrvGroupCardRoutines::Entities(bool AGroups, QChar AServiceClass,
                                                                         const QString &AExtraCondition) const
{
    // The "where 1 = 1" lets each later condition be added with a plain "and", whether or not
    // another one came before it. Only the groups query has the alias sg, so a condition from
    // GroupsOfContract fits AGroups true alone, while those over cc fit both.
    QString sql = AGroups ? u"select sg.service_group_id, c.code, cc.ident, sg.name from service_groups sg "
                            "join client_contracts cc on cc.contract_id = sg.contract_id "
                            "join clients c on c.client_id = cc.client_id where 1 = 1"_qs
                          : u"select cc.contract_id, c.code, cc.ident from client_contracts cc "
                            "join clients c on c.client_id = cc.client_id where 1 = 1"_qs;
    TbuBindVariables b;
    // The class filter applies to groups only; for contracts AServiceClass is ignored.
    if (AGroups && !AServiceClass.isNull()) {
        sql += u" and sg.service_class = :cls"_qs;
        b.Add(ftuWideString, u"cls"_qs, btIn)->SetAsVariant(QString(AServiceClass));
    }
    // The brackets keep an "or" inside the extra condition from bypassing the class filter. Class
    // T with GroupsOfContract(7) ends as "where 1 = 1 and sg.service_class = :cls and
    // (sg.contract_id = 7)".
    if (!AExtraCondition.isEmpty())
        sql += u" and ("_qs + AExtraCondition + u")"_qs;
    // The limit applies after the sort, so a longer list loses its last entries by client code and
    // not arbitrary ones.
    sql += AGroups ? u" order by c.code, cc.ident, sg.name limit 5000"_qs : u" order by c.code, cc.ident limit 5000"_qs;
    QList<TEntityRow> out;
    auto rows = FDB->Select(sql, {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        TEntityRow row;
        row.Id = rows->GetAsInteger(0);
        // Column 0 is the id; the texts are columns 1 to 3 for groups and 1 to 2 for contracts,
        // matching the two select lists above.
        for (int c = 1; c <= (AGroups ? 3 : 2); ++c)
            row.Texts << rows->GetAsString(c);
        out.append(row);
    }
    return out;
}

QString TSrvGroupCardRoutines::GroupsOfContract(qint64 AContractId)
{
    // The id goes into the text as a number because Entities takes the condition as SQL and offers
    // no way to bind a value for it.
    return u"sg.contract_id = "_qs + QString::number(AContractId);
}

QString TSrvGroupCardRoutines::OfContract(qint64 AContractId)
{
    return u"cc.contract_id = "_qs + QString::number(AContractId);
}

QString TSrvGroupCardRoutines::NotOfClient(qint64 AClientId)
{
    return u"cc.client_id <> "_qs + QString::number(AClientId);
}
