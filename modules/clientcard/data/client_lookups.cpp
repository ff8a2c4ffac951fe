// The client lookups (see the header).
#include "clientcard/data/client_lookups.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/session_db_helpers.h"

namespace {

// Answers single questions about clients from two sources: rows of the session's data containers,
// found by key, and expressions the database server evaluates. A container lookup yields a record
// and the container it came from, and the value is then read by passing that record to a field of
// the same container. Server answers are built as text from integer arguments and read into a
// variable that starts at zero or empty. The switches come straight from the global parameters,
// which also supply the address captions.
bool LocateIn(const QString &Container, const QString &Field, const QVariant &Value, TbuRecord &Rec,
              TbuDataContainer *&Found)
{
    Found = CurrentDatabase()->GetContainer(Container);
    Found->SQLCheckUp(true, false);
    Rec = nullptr;
    return Found->Locate(Field, std::initializer_list<QVariant>{Value}, Rec);
}

// A field of the activity type's row; null when there is no such type.
TbuField *ActivityTypeField(qint32 cat, QStringView Name, TbuRecord &r)
{
    TbuDataContainer *c = nullptr;
    // The row goes out through r and the field is returned, because a value needs both. Callers
    // must read the field with the r of this very call.
    if (!LocateIn(QStringLiteral("contract_activity_types"), QStringLiteral("contract_activity_type_id"), cat, r, c))
        return nullptr;
    return c->FieldByName(Name);
}

qint32 SelectIntegerExpr(const QString &Expression)
{
    qint32 v = 0;
    SelectInteger(*CurrentDBConnection(), Expression, v, true);
    return v;
}

} // namespace

bool TClientLookups::UsingPaymentScheme()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("g_use_payment_scheme"), false);
}

bool TClientLookups::UsingZoneGroupsForPhCodes()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("use_zone_groups_for_ph_codes"), false);
}

bool TClientLookups::UsingBalAccountNeedsContract()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("bal_account_needs_contract"), false);
}

bool TClientLookups::UsingNullZoneGroups()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("null_zone_group_id_is_possible"), false);
}

bool TClientLookups::UsingNewNumBill() { return TbvxGlobalParams::GetBoolean(QStringLiteral("new_num_bill"), false); }

bool TClientLookups::HasOperatorsDistinct(qint32 cat)
{
    TbuRecord r = nullptr;
    TbuField *f = ActivityTypeField(cat, u"has_operators_distinct", r);
    // The null field of an unknown type ends the test here, so the null record is never read.
    return f && f->GetAsBool(r);
}

bool TClientLookups::HasContractActivityTypeManyWires(qint32 cat)
{
    TbuRecord r = nullptr;
    TbuField *f = ActivityTypeField(cat, u"has_many_wires", r);
    return f && f->GetAsBool(r);
}

QString TClientLookups::GetContractActivityTypeName(qint32 cat)
{
    TbuRecord r = nullptr;
    TbuField *f = ActivityTypeField(cat, u"name", r);
    // An unknown type gives an empty name, and the null record is not touched.
    return f ? f->GetAsString(r) : QString();
}

QString TClientLookups::GetClientGroupName(qint32 Id)
{
    TbuRecord r = nullptr;
    TbuDataContainer *c = nullptr;
    // LocateIn fills r and c, and the conditional operator evaluates it before either branch, so
    // both are set when the name is read.
    return LocateIn(QStringLiteral("client_groups"), QStringLiteral("client_group_id"), Id, r, c)
               ? c->FieldByName(u"name")->GetAsString(r)
               : QString();
}

qint32 TClientLookups::GetClientIDBySrvGroup(qint32 SrvGroupId)
{
    return SelectIntegerExpr(QStringLiteral("get_client_by_group(%1)").arg(SrvGroupId));
}

qint32 TClientLookups::GetContractBySrvGroup(qint32 srvGr)
{
    return SelectIntegerExpr(QStringLiteral("get_contract_by_srv_group(%1)").arg(srvGr));
}

qint32 TClientLookups::GetClientGroupByPriority(qint32 clientId, qint32 priority)
{
    // Client 7 with priority 2 asks for get_client_group_by_priority(7, 2).
    return SelectIntegerExpr(QStringLiteral("get_client_group_by_priority(%1, %2)").arg(clientId).arg(priority));
}

QString TClientLookups::GetClientGroupNames(qint32 clientId)
{
    QString v;
    // The function is looked up first, since calling one the database does not have would be an
    // error on the server. Without it the text stays empty.
    if (CurrentDBConnection()->DBMetainfo()->IsFunctionExists(QStringLiteral("bvx_client_fmt.client_group_names_by_client")))
        SelectWideString(*CurrentDBConnection(), QStringLiteral("bvx_client_fmt.client_group_names_by_client(%1)").arg(clientId),
                         v, true);
    return v;
}

QString TClientLookups::GetClientAddressCaption(TbuField *Field, TbuRecord ARecord)
{
    // For a field whose RefName is legal_address_str the key is cap.clients.legal_address_str, and
    // the client's kind is added after a further dot.
    const QString key = QStringLiteral("cap.clients.") + Field->RefName();
    QString caption;
    bool suffixed = false;
    if (ARecord) {
        TbuField *physical = CurrentDatabase()->GetContainer(QStringLiteral("clients"))->FieldByName(u"physical");
        // A record whose kind is null is handled like no record: the plain key is used.
        if (!physical->IsNull(ARecord)) {
            suffixed = true;
            caption = TbvxGlobalParams::GetValue(key + u'.' + physical->GetAsString(ARecord));
        }
    }
    // The plain key is read when no kind was known, and also when the parameter for that kind is
    // empty.
    if (!suffixed || caption.isEmpty())
        caption = TbvxGlobalParams::GetValue(key);
    // With both parameters empty the field's own caption is taken.
    if (caption.isEmpty())
        caption = ResolveFieldCaption(Field, 0, true);
    return caption;
}
