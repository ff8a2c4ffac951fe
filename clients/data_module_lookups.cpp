// Read-only answers about reference rows and one-value database lookups.
#include "data_module.h"

#include "cont_def.h"

#include "base/db_metainfo.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "session/global_params.h"
#include "session/session_db_helpers.h"

#include <QSet>

void TDM::GetCallTypesForServiceClass(QChar ServiceClass, QString &CallTypes)
{
    CallTypes.clear();
    Ttbcall_types *ct = Bindings()->call_types();
    ct->__Container()->SQLCheckUp(true, false);
    TbuRecordSet *rs = ct->__Records();
    for (int i = 0; i < rs->Count(); ++i)
        if (ct->service_class().GetAsChar((*rs)[i]) == ServiceClass)
            CallTypes += ct->call_type().GetAsChar((*rs)[i]);
}

void TDM::GetWireTypesForServiceClass(QChar ServiceClass, QString &WireTypes)
{
    TbuRecord r = nullptr;
    WireTypes = LocateIn(QStringLiteral("service_classes"), QStringLiteral("service_class"), QString(ServiceClass), r)
                    ? Bindings()->service_classes()->wire_types().Field()->GetAsString(r)
                    : QString();
}

bool TDM::HasOperatorsDistinct(qint32 cat)
{
    TbuRecord r = nullptr;
    return LocateIn(QStringLiteral("contract_activity_types"), QStringLiteral("contract_activity_type_id"), cat, r)
           && Bindings()->contract_activity_types()->has_operators_distinct().GetAsBool(r);
}

bool TDM::HasContractActivityTypeManyWires(qint32 cat)
{
    TbuRecord r = nullptr;
    return LocateIn(QStringLiteral("contract_activity_types"), QStringLiteral("contract_activity_type_id"), cat, r)
           && Bindings()->contract_activity_types()->has_many_wires().GetAsBool(r);
}

QString TDM::GetContractActivityTypeName(qint32 cat)
{
    TbuRecord r = nullptr;
    return LocateIn(QStringLiteral("contract_activity_types"), QStringLiteral("contract_activity_type_id"), cat, r)
               ? Bindings()->contract_activity_types()->name().Field()->GetAsString(r)
               : QString();
}

QString TDM::GetClientGroupName(qint32 Id)
{
    TbuRecord r = nullptr;
    return LocateIn(QStringLiteral("client_groups"), QStringLiteral("client_group_id"), Id, r)
               ? Bindings()->client_groups()->name().Field()->GetAsString(r)
               : QString();
}

void TDM::GetUniqueServiceClasses(TbuRecordSet *Records, TbuField *Field, QStringList &Strings, QList<int> &Codes)
{
    Ttbservice_classes *sc = Bindings()->service_classes();
    sc->__Container()->SQLCheckUp(true, false);
    // Whole character codes: a class is listed only when its own character occurs.
    QSet<char16_t> present;
    for (int i = 0; i < Records->Count(); ++i)
        if (!Field->IsNull((*Records)[i]))
            present.insert(Field->GetAsChar((*Records)[i]).unicode());
    TbuRecordSet *rs = sc->__Records();
    for (int i = 0; i < rs->Count(); ++i) {
        const QChar c = sc->service_class().GetAsChar((*rs)[i]);
        if (present.contains(c.unicode())) {
            Strings << sc->service_class().Field()->Container()->FieldByName(u"name")->GetDisplayText((*rs)[i], QString());
            Codes << c.unicode();
        }
    }
}

qint32 TDM::GetClientIDBySrvGroup(qint32 SrvGroupId)
{
    return SelectIntegerExpr(QStringLiteral("get_client_by_group(%1)").arg(SrvGroupId));
}

qint32 TDM::GetContractBySrvGroup(qint32 srvGr)
{
    return SelectIntegerExpr(QStringLiteral("get_contract_by_srv_group(%1)").arg(srvGr));
}

qint32 TDM::GetClientGroupByPriority(qint32 clientId, qint32 priority)
{
    return SelectIntegerExpr(QStringLiteral("get_client_group_by_priority(%1, %2)").arg(clientId).arg(priority));
}

QString TDM::GetClientGroupNames(qint32 clientId)
{
    QString v;
    if (DBMetainfo()->IsFunctionExists(QStringLiteral("bvx_fmt.client_group_names_by_client")))
        SelectWideString(*DBConnection(), QStringLiteral("bvx_fmt.client_group_names_by_client(%1)").arg(clientId), v,
                         true);
    return v;
}

QString TDM::GetClientAddressCaption(TbuField *Field, TbuRecord ARecord)
{
    const QString key = QStringLiteral("cap.clients.") + Field->RefName();
    QString caption;
    bool suffixed = false;
    if (ARecord) {
        TbuField *physical = Bindings()->clients()->physical().Field();
        if (!physical->IsNull(ARecord)) {
            suffixed = true;
            caption = TbvxGlobalParams::GetValue(key + u'.' + physical->GetAsString(ARecord));
        }
    }
    if (!suffixed || caption.isEmpty())
        caption = TbvxGlobalParams::GetValue(key);
    if (caption.isEmpty())
        caption = ResolveFieldCaption(Field, 0, true);
    return caption;
}
