// The statements of the service type screens (see the header).
#include "bills/data/service_type_routines.h"

#include "base/db_connection.h"

namespace {

// An id becomes its digits and an absent one the bare word null: 201 gives "201". The result goes
// unquoted into the call text, so an empty value has to be spelled as the SQL keyword.
QString DocTypeArg(std::optional<qint64> ADocTypeId)
{
    return ADocTypeId ? QString::number(*ADocTypeId) : QStringLiteral("null");
}

} // namespace

void TServiceTypeRoutines::ClearNewTemplates(TbuDBConnection *C)
{
    // No condition, so the whole table is emptied, and no commit is asked for: ending the
    // transaction is left to the caller.
    C->Execute(QStringLiteral("delete from doc_entry_types_temp"), {}, static_cast<TbuBindVariables *>(nullptr));
}

// The arguments are ids and flags of ours, never outside text.
QString TServiceTypeRoutines::NewEntryCall(qint64 AServiceTypeId, std::optional<qint64> ADocTypeId, bool AEditParams)
{
    // The two literal nulls stand where ExistingEntryCall puts the group and entry type ids. For
    // service type 5, no document type and AEditParams true, the arguments read
    // (5,null,null,null,1).
    return QStringLiteral("bvx_doc_entry_type.add_doc_entry_type_by_srv_type(%1,null,null,%2,%3)")
        .arg(AServiceTypeId)
        .arg(DocTypeArg(ADocTypeId))
        .arg(AEditParams ? 1 : 0);
}

QString TServiceTypeRoutines::ExistingEntryCall(qint64 AServiceTypeId, qint64 AGroupId, qint64 AEntryTypeId,
                                                std::optional<qint64> ADocTypeId, bool AEditParams)
{
    return QStringLiteral("bvx_doc_entry_type.add_doc_entry_type_by_srv_type(%1, %2, %3, %4, %5)")
        .arg(AServiceTypeId)
        .arg(AGroupId)
        .arg(AEntryTypeId)
        .arg(DocTypeArg(ADocTypeId))
        .arg(AEditParams ? 1 : 0);
}

void TServiceTypeRoutines::Run(TbuDBConnection *C, const QString &ACall)
{
    // The word "call " is added here, so ACall must be the bare routine text that NewEntryCall and
    // ExistingEntryCall return.
    C->Execute(QStringLiteral("call ") + ACall, {}, static_cast<TbuBindVariables *>(nullptr));
}

void TServiceTypeRoutines::Run(TbuDBConnection *C, const QStringList &ACalls)
{
    C->ExecuteScript(ACalls.join(QLatin1Char('\n')), {}, static_cast<TbuBindVariables *>(nullptr));
}

qint64 TServiceTypeRoutines::DefaultDocEntryGroup(TbuDBConnection *C, const QString &AServiceClass,
                                                  const QVariant &ADocTypeId)
{
    // The force argument is fixed at 1. A null result comes out as 0, because toLongLong gives 0
    // for a null variant.
    return C->Select(QStringLiteral("select bvx_doc_entry_type.get_default_doc_entry_group_id(:service_class, "
                                    ":doc_type_id, :force)"),
                     QVariantList{AServiceClass, ADocTypeId, 1})
        .toLongLong();
}

QString TServiceTypeRoutines::GroupCondition(qint64 AGroupId)
{
    return QStringLiteral("doc_entry_group_id = %1").arg(AGroupId);
}

QString TServiceTypeRoutines::NewTemplatesCondition() { return QStringLiteral("cause = 0"); }

QString TServiceTypeRoutines::TemplateDetailCondition(qint64 AGroupId, qint64 AEntryTypeId, qint64 AServiceTypeId)
{
    // Starts with the test of GroupCondition and narrows it by entry type and service type.
    return QStringLiteral("doc_entry_group_id = %1 and entry_type_id = %2 and service_type_id = %3")
        .arg(AGroupId)
        .arg(AEntryTypeId)
        .arg(AServiceTypeId);
}

void TServiceTypeRoutines::CreateServiceWiresLinks(TbuDBConnection *C, qint64 AServiceTypeId, const QString &AWireType)
{
    // qoAutoCommit makes this the one write here that commits by itself.
    C->Execute(QStringLiteral("begin bvx_serv_wires.create_service_wires_links(:service_type_id, :wire_type); end;"),
               QVariantList{AServiceTypeId, AWireType}, qoAutoCommit);
}

qint64 TServiceTypeRoutines::ZoneCount(TbuDBConnection *C, qint64 AZoneGroupId)
{
    // A count is never null, so a scheme without zones, or an unknown id, gives 0.
    return C->Select(QStringLiteral("select count(1) from zones z where z.zone_group_id = :zone_group_id"),
                     QVariantList{AZoneGroupId})
        .toLongLong();
}
