// Checks the cards run before or after they change services, resources, groups and accounts.
#include "data_module.h"

#include "cont_def.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session_db_helpers.h"
#include "session/work_date.h"

bool TDM::CheckDuplicateServices(TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                 TbuDataContainer *ASrvGrContainer)
{
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHECK_DUPLICATE_SERVICES"))
        || TbvxGlobalParams::GetInteger(QStringLiteral("check_duplicate_services"), 0) != 1)
        return true;
    TDBDefinition *dd = Bindings();
    TbuDataContainer *services = AServiceCont ? AServiceCont : dd->services()->__Container();
    TbuRecord rec = AServiceRec ? AServiceRec : services->UserNewRecord();
    if (!rec)
        return true;
    TbuDataContainer *groups = ASrvGrContainer ? ASrvGrContainer : dd->service_groups()->__Container();
    TbuDataContainer *types = dd->service_types()->__Container();
    types->SQLCheckUp(true, false);

    auto value = [&](const char *field) { return services->FieldByName(QString::fromLatin1(field))->GetAsInteger(rec); };
    const qint32 groupId = value("service_group_id");
    const qint32 typeId = value("service_type_id");
    const qint32 tableId = value("table_id");
    const qint32 subtableId = value("subtable_id");
    const qint32 duplicates = SelectIntegerExpr(QStringLiteral("has_duplicate_services(%1, %2, %3, %4)")
                                                    .arg(groupId)
                                                    .arg(typeId)
                                                    .arg(tableId)
                                                    .arg(subtableId));
    if (duplicates <= 0)
        return true;

    QString service, plan;
    TbuRecord type = nullptr;
    if (types->Locate(QStringLiteral("service_type_id"), std::initializer_list<QVariant>{typeId}, type)) {
        service = dd->service_types()->name().Field()->GetAsString(type);
        const QChar acc = dd->service_types()->accounting_type().GetAsChar(type);
        qint32 group = tableId, sub = subtableId;
        if (group == 0 && sub == 0)
            GetTableId(acc, typeId, groupId, group, sub);
        plan = GetPlanInfo(acc, group, sub, false).Name;
    } else {
        service = QStringLiteral("тип услуги: %1").arg(typeId);
        plan = QStringLiteral("тарифный план: %1\\%2").arg(tableId).arg(subtableId);
    }
    QString groupName, contractName, clientCode;
    TbuRecord g = nullptr, c = nullptr, cl = nullptr;
    if (groups->SQLFindRecord(QStringLiteral("service_group_id"), std::initializer_list<QVariant>{groupId}, g)) {
        groupName = groups->FieldByName(u"name")->GetAsString(g);
        TbuDataContainer *contracts = dd->client_contracts()->__Container();
        const qint32 contractId = groups->FieldByName(u"contract_id")->GetAsInteger(g);
        if (contracts->SQLFindRecord(QStringLiteral("contract_id"), std::initializer_list<QVariant>{contractId}, c)) {
            contractName = dd->client_contracts()->name().Field()->GetAsString(c);
            TbuDataContainer *clients = dd->clients()->__Container();
            const qint32 clientId = dd->client_contracts()->client_id().GetAsInteger(c);
            if (clients->SQLFindRecord(QStringLiteral("client_id"), std::initializer_list<QVariant>{clientId}, cl))
                clientCode = dd->clients()->code().Field()->GetAsString(cl);
        }
    }
    const QString text =
        QStringLiteral("Услуга \"%1\" имеет дубликаты по ссылке на тарифный план \"%2\" (с доп. критериями из гл. "
                       "параметра \"Флаги проверки\")\r\n в группе услуг \"%3\" договора \"%4\" клиента \"%5\". "
                       "Создать тем не менее?")
            .arg(service, plan, groupName, contractName, clientCode);
    return MsgWarning(this, text, MB_YESNO) == IDYES;
}

bool TDM::GetTableId(QChar AccountingType, qint32 SrvTypeId, qint32 SrvGroupId, qint32 &tableId, qint32 &subtableId)
{
    // Two columns: the plan group and the plan, each whole (no number packed into a fraction).
    tableId = 0;
    subtableId = 0;
    const QVariant acc = AccountingType.isNull() ? QVariant() : QVariant(QString(AccountingType));
    std::unique_ptr<TbuDBRecords> rows =
        DBConnection()->Select(QStringLiteral("select table_id, subtable_id from get_table_id(:1, :2, :3)"), {},
                               QVariantList{acc, qint64(SrvTypeId), qint64(SrvGroupId)});
    if (!rows || rows->Eof())
        return false;
    tableId = qint32(rows->GetAsInteger(0));
    subtableId = qint32(rows->GetAsInteger(1));
    return tableId > 0;
}

bool TDM::CheckClosedResources(QObject *AOwner, const QSet<TResourceType> &AResourceTypes)
{
    if (AResourceTypes.isEmpty())
        return true;
    if (!StartAutoRebill)
        return true; // no re-billing subsystem in this program: nothing to re-bill
    const struct { TResourceType type; TAutoRebillEntityType entity; } kinds[] = {
        {rtService, arService}, {rtWire, arWire}, {rtSrvGroup, arServiceGroup}};
    for (const auto &k : kinds) {
        if (!AResourceTypes.contains(k.type))
            continue;
        StartAutoRebill(AOwner, k.entity, 0, aroTraffic, false, 0, QString());
        StartAutoRebill(AOwner, k.entity, 0, aroUnknowns, false, 0,
                        k.type == rtWire
                            ? QStringLiteral(
                                  "За пределами действия услуг существуют операции с услугами. Вы можете отказаться от "
                                  "изменений или подтвердить их и в этом случае, например, перетарифицировать трафик, "
                                  "который оказался за пределами действия услуги (позже в приложении bxBilling), либо "
                                  "при установке опции \"Проверить на перетарификацию\" добавить данные по выделенным "
                                  "услугам для автоматической перетарификации, исходные данные которой будут выведены "
                                  "после закрытия данного окна.")
                            : QString());
    }
    return StartAutoRebill(AOwner, arAny, 0, aroAny, true, 0,
                           QStringLiteral("За пределами действия услуг существует трафик. Вы можете его "
                                          "перетарифицировать или запустить задание перетарификации позже (в "
                                          "приложении bxBilling)."))
           != arrCancel;
}

bool TDM::SrvGrEndDtLessThanDate(qint32 ServiceGroupId, TbuDataContainer *AContainer)
{
    TbuDataContainer *groups = AContainer ? AContainer : Bindings()->service_groups()->__Container();
    groups->SQLCheckUp(true, false);
    TbuRecord g = nullptr;
    if (!groups->Locate(QStringLiteral("service_group_id"), std::initializer_list<QVariant>{ServiceGroupId}, g))
        return false;
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("service_groups_period_strict")))
        return false;
    TbuField *end = groups->FieldByName(u"end_dt");
    if (end->IsNull(g))
        return false;
    return end->GetAsDateTime(g) < WorkDate();
}

bool TDM::AccountHasOperations(qint32 AId, bool PayedBilled, TbvxObjectType AObjectType)
{
    QString query;
    switch (AObjectType) {
    case otContract:
        query = QStringLiteral("select count(1) from joper where account_id in (select account_id from accounts where "
                               "contract_id = :1)");
        break;
    case otAccount:
        query = QStringLiteral("select count(1) from joper where account_id = :1");
        break;
    default:
        return false; // only accounts and contracts have operations
    }
    if (PayedBilled)
        query += QStringLiteral(" and (payment_doc_id is not null or bill_id is not null)");
    return DBConnection()->Select(query, QVariantList{qint64(AId)}).toLongLong() > 0;
}
