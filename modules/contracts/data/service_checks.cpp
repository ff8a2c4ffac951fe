// The service checks (see the header).
#include "contracts/data/service_checks.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session_db_helpers.h"
#include "session/work_date.h"

// Answers yes-or-no questions about services, groups and accounts, partly from the named
// containers of the database object and partly by direct queries. CheckDuplicateServices is the
// one that talks to the user: it asks the database for duplicates, then collects names from the
// containers to word its question, using GetTableId when the service names no plan itself. The two
// operation checks share HasOperations and differ in their query text. Both pointers are kept as
// given and must outlive this object.
TServiceChecks::TServiceChecks(TbuDBConnection *ADB, TbuDatabase *ADatabase) : FDB(ADB), FDatabase(ADatabase) {}

bool TServiceChecks::CheckDuplicateServices(QObject *AOwner, TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                            TbuDataContainer *ASrvGrContainer, const TPlanName &APlanName) const
{
    // Both switches are needed. With either one off the method returns true before it touches a
    // container, so the caller simply goes on.
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHECK_DUPLICATE_SERVICES"))
        || TbvxGlobalParams::GetInteger(QStringLiteral("check_duplicate_services"), 0) != 1)
        return true;
    TbuDataContainer *services = AServiceCont ? AServiceCont : FDatabase->FindContainer(u"services"_qs);
    // The record must belong to the container chosen above, as its fields are read through that
    // container. A caller that passes AServiceRec from elsewhere must pass its AServiceCont too.
    TbuRecord rec = AServiceRec ? AServiceRec : services->UserNewRecord();
    if (!rec)
        return true;
    TbuDataContainer *groups = ASrvGrContainer ? ASrvGrContainer : FDatabase->FindContainer(u"service_groups"_qs);
    TbuDataContainer *types = FDatabase->FindContainer(u"service_types"_qs);
    types->SQLCheckUp(true, false);

    auto value = [&](const char *field) { return services->FieldByName(QString::fromLatin1(field))->GetAsInteger(rec); };
    // Ids of groups, contracts and clients take all 64 bits.
    const qint64 groupId = services->FieldByName(u"service_group_id"_qs)->GetAsInt64(rec);
    const qint32 typeId = value("service_type_id");
    const qint32 tableId = value("table_id");
    const qint32 subtableId = value("subtable_id");
    qint32 duplicates = 0;
    // The arguments are integers formatted into the text, so they need no quoting. A count left at
    // 0 passes as no duplicate.
    SelectInteger(*FDB,
                  QStringLiteral("has_duplicate_services(%1, %2, %3, %4)")
                      .arg(groupId)
                      .arg(typeId)
                      .arg(tableId)
                      .arg(subtableId),
                  duplicates, true);
    if (duplicates <= 0)
        return true;

    QString service, plan;
    TbuRecord type = nullptr;
    if (types->Locate(QStringLiteral("service_type_id"), std::initializer_list<QVariant>{typeId}, type)) {
        service = types->FieldByName(u"name"_qs)->GetAsString(type);
        const QChar acc = types->FieldByName(u"accounting_type"_qs)->GetAsChar(type);
        qint32 group = tableId, sub = subtableId;
        // A service with neither plan group nor plan takes the one its type has in the group, and
        // that is the plan the question should name. With table 3 and subtable 0 the service's own
        // values are kept. The result can be ignored because a missing row leaves both numbers 0.
        if (group == 0 && sub == 0)
            GetTableId(acc, typeId, groupId, group, sub);
        // APlanName may be empty, and calling an empty std::function throws; the plan is then
        // shown as an empty name.
        plan = APlanName ? APlanName(acc, group, sub) : QString();
    } else {
        // With the type not found the question falls back on raw numbers: table 3 and subtable 12
        // are shown as 3\12.
        service = QStringLiteral("тип услуги: %1").arg(typeId);
        plan = QStringLiteral("тарифный план: %1\\%2").arg(tableId).arg(subtableId);
    }
    QString groupName, contractName, clientCode;
    TbuRecord g = nullptr, c = nullptr, cl = nullptr;
    // Each lookup needs the key found by the one before it: group, contract, client. A miss leaves
    // the remaining names empty, but the question is still asked.
    if (groups->SQLFindRecord(QStringLiteral("service_group_id"), std::initializer_list<QVariant>{groupId}, g)) {
        groupName = groups->FieldByName(u"name")->GetAsString(g);
        TbuDataContainer *contracts = FDatabase->FindContainer(u"client_contracts"_qs);
        const qint64 contractId = groups->FieldByName(u"contract_id")->GetAsInt64(g);
        if (contracts->SQLFindRecord(QStringLiteral("contract_id"), std::initializer_list<QVariant>{contractId}, c)) {
            contractName = contracts->FieldByName(u"name"_qs)->GetAsString(c);
            TbuDataContainer *clients = FDatabase->FindContainer(u"clients"_qs);
            const qint64 clientId = contracts->FieldByName(u"client_id"_qs)->GetAsInt64(c);
            if (clients->SQLFindRecord(QStringLiteral("client_id"), std::initializer_list<QVariant>{clientId}, cl))
                clientCode = clients->FieldByName(u"code"_qs)->GetAsString(cl);
        }
    }
    // One arg() call with all five strings replaces the markers in a single pass, so a "%2" inside
    // a service name is not taken for a marker.
    const QString text =
        QStringLiteral("Услуга \"%1\" имеет дубликаты по ссылке на тарифный план \"%2\" (с доп. критериями из гл. "
                       "параметра \"Флаги проверки\")\r\n в группе услуг \"%3\" договора \"%4\" клиента \"%5\". "
                       "Создать тем не менее?")
            .arg(service, plan, groupName, contractName, clientCode);
    // Only an explicit Yes counts as consent; any other answer returns false.
    return MsgWarning(AOwner, text, MB_YESNO) == IDYES;
}

bool TServiceChecks::GetTableId(QChar AccountingType, qint32 SrvTypeId, qint64 SrvGroupId, qint32 &tableId,
                                qint32 &subtableId) const
{
    // Two columns: the plan group and the plan, each whole (no number packed into a fraction).
    tableId = 0;
    subtableId = 0;
    // A null QChar is bound as null, not as a string that holds a zero character.
    const QVariant acc = AccountingType.isNull() ? QVariant() : QVariant(QString(AccountingType));
    std::unique_ptr<TbuDBRecords> rows =
        FDB->Select(QStringLiteral("select table_id, subtable_id from get_table_id(:1, :2, :3)"), {},
                    QVariantList{acc, qint64(SrvTypeId), SrvGroupId});
    if (!rows || rows->Eof())
        return false;
    tableId = qint32(rows->GetAsInteger(0));
    subtableId = qint32(rows->GetAsInteger(1));
    // The plan group decides: a row with 4 and 9 gives true, a row with plan group 0 gives false.
    return tableId > 0;
}

// False also covers an unknown group, the switched-off feature and an open end, so it does not
// prove that the group is still running.
bool TServiceChecks::SrvGrEndDtLessThanDate(qint32 ServiceGroupId, TbuDataContainer *AContainer) const
{
    TbuDataContainer *groups = AContainer ? AContainer : FDatabase->FindContainer(u"service_groups"_qs);
    groups->SQLCheckUp(true, false);
    TbuRecord g = nullptr;
    if (!groups->Locate(QStringLiteral("service_group_id"), std::initializer_list<QVariant>{ServiceGroupId}, g))
        return false;
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("service_groups_period_strict")))
        return false;
    TbuField *end = groups->FieldByName(u"end_dt");
    if (end->IsNull(g))
        return false;
    // The comparison is strict: an end equal to the working date does not count as past.
    return end->GetAsDateTime(g) < WorkDate();
}

bool TServiceChecks::ContractHasOperations(qint64 AContractId, bool APayedBilled) const
{
    // The subquery is closed here so that the condition HasOperations appends lands in the outer
    // where and filters joper, not accounts.
    return HasOperations(QStringLiteral("select count(1) from joper where account_id in (select account_id from "
                                        "accounts where contract_id = :1)"),
                         AContractId, APayedBilled);
}

bool TServiceChecks::AccountHasOperations(qint64 AAccountId, bool APayedBilled) const
{
    return HasOperations(QStringLiteral("select count(1) from joper where account_id = :1"), AAccountId, APayedBilled);
}

// AQuery must bind one id and end inside its where clause, because the extra condition is added as
// plain text.
bool TServiceChecks::HasOperations(QString AQuery, qint64 AId, bool APayedBilled) const
{
    // The parentheses hold the "or" together; without them any operation with a bill would count,
    // whatever its account.
    if (APayedBilled)
        AQuery += QStringLiteral(" and (payment_doc_id is not null or bill_id is not null)");
    return FDB->Select(AQuery, QVariantList{AId}).toLongLong() > 0;
}
