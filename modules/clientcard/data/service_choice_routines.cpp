// The database side of the selection tree of the client hierarchy (see the header).
#include "clientcard/data/service_choice_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/data_container.h"

#include <QStringList>

// Reads the members of a client group, has the server fill the session's list of objects, and
// composes the statement that reads this list. BuildList and the statement from Select belong on
// the same connection, the list first, since the list lives in the session. Select runs nothing
// itself: it returns the text and puts the values into Binds, and the caller executes both
// together. No state is kept between the calls.
QSet<qint64> TServiceChoiceRoutines::GroupMembers(TbuDBConnection *AConnection, qint64 AGroupId)
{
    QSet<qint64> out;
    auto rows = AConnection->Select(u"select client_id from clients_groups_belongs where client_group_id = :1"_qs,
                                    TbuDBQueryOptions{}, QVariantList{AGroupId});
    while (!rows->Eof()) {
        out.insert(rows->GetAsInteger(0));
        rows->Next();
    }
    return out;
}

void TServiceChoiceRoutines::BuildList(TbuDBConnection *AConnection, const QVariantList &AArguments)
{
    AConnection->Execute(u"call build_cs_list_2(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12)"_qs, AArguments, {});
}

// Binds is added to, not cleared, so entries the caller left in it stay. Both dates are put in
// even when null, because their bind names stand in the text whatever the filter.
QString TServiceChoiceRoutines::Select(TbuDataContainer *AList, const TServiceChoiceQuery &AQuery, QVariantMap &Binds)
{
    QString sql = AList->SQLGetSelectQuery(QString(), false, false);
    Binds[u"date_from"_qs] = AQuery.DateFrom;
    Binds[u"date_to"_qs] = AQuery.DateTo;
    sql.replace(u"/*%date_from%*/cast(null as timestamp)"_qs, u"cast(:date_from as timestamp)"_qs);
    sql.replace(u"/*%date_to%*/cast(null as timestamp)"_qs, u"cast(:date_to as timestamp)"_qs);
    QString where;
    // One restriction goes to the macros: with both ids given, the client's wins and :contract_id
    // is not bound.
    if (AQuery.ClientId > 0) {
        where = u"c.client_id = :client_id"_qs;
        Binds[u"client_id"_qs] = AQuery.ClientId;
    } else if (AQuery.ContractId > 0) {
        where = u"c.client_id = get_client_by_contract(:contract_id)"_qs;
        Binds[u"contract_id"_qs] = AQuery.ContractId;
    }
    sql = AList->SQLApplyMacros(sql, where, {}, QString());
    // The markers begin with "--", so one left in place is an SQL comment to the end of its line.
    // Text that replaces a later marker on that same line would be commented out with it.
    if (!AQuery.ContractCondition.isEmpty())
        sql.replace(u"--and-cc-where"_qs, u" and "_qs + AQuery.ContractCondition + u' ');
    QStringList account;
    if (!AQuery.Currency.isEmpty()) {
        account << u" and a.currency = :currency"_qs;
        Binds[u"currency"_qs] = AQuery.Currency;
    }
    if (AQuery.NotAccountId != 0) {
        account << u" and a.account_id <> :not_account_id"_qs;
        Binds[u"not_account_id"_qs] = AQuery.NotAccountId;
    }
    // The comparison relies on the order of TClientSelectObject: the three account kinds stand
    // after smService. A new kind put after it would get these account conditions too.
    if (AQuery.Mode > smService && AQuery.ClientId > 0)
        account << u" and t.parent_id = :client_id"_qs;
    if (AQuery.Mode > smService && AQuery.ContractId > 0)
        account << u" and t.parent_id = get_client_by_contract(:contract_id)"_qs;
    if (!account.isEmpty())
        sql.replace(u"--and-a-where"_qs, account.join(u' '));
    if (!AQuery.ObjectCondition.isEmpty()) {
        QString marker;
        switch (AQuery.Mode) {
        case smClient:
            marker = u"--and-c_n-where"_qs;
            break;
        case smContract:
            marker = u"--and-cc_n-where"_qs;
            break;
        case smSrvGroup:
            marker = u"--and-sg_n-where"_qs;
            break;
        case smAllAccount:
            marker = u"--and-a_n-where"_qs;
            break;
        default:
            break;
        }
        // For smService, smServiceAccount and smWireAccount the marker stays empty, and
        // ObjectCondition is left out of the statement.
        if (!marker.isEmpty())
            sql.replace(marker, u" and "_qs + AQuery.ObjectCondition);
    }
    return sql;
}
