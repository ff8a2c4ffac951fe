#pragma once
// The statements of the service type screens: putting a new service type into the default
// document-entry templates (the database's bvx_doc_entry_type does the work), the links of
// services to resources, and the zones of a zone scheme. Nothing here commits unless it says so.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TbuDBConnection;

class TServiceTypeRoutines
{
public:
    // ---- document-entry templates
    // Forgets the templates an earlier run left in the session's table.
    static void ClearNewTemplates(TbuDBConnection *C);
    // The call that adds a new entry type of the service type to a document type (none: the bill).
    static QString NewEntryCall(qint64 AServiceTypeId, std::optional<qint64> ADocTypeId, bool AEditParams);
    // The call that adds the service type to an existing entry type of a template group.
    static QString ExistingEntryCall(qint64 AServiceTypeId, qint64 AGroupId, qint64 AEntryTypeId,
                                     std::optional<qint64> ADocTypeId, bool AEditParams);
    // Runs one call, or several as one script.
    static void Run(TbuDBConnection *C, const QString &ACall);
    static void Run(TbuDBConnection *C, const QStringList &ACalls);
    // The template group of a service class and document type (null: the bill).
    static qint64 DefaultDocEntryGroup(TbuDBConnection *C, const QString &AServiceClass, const QVariant &ADocTypeId);
    // Conditions of the template containers.
    static QString GroupCondition(qint64 AGroupId);
    static QString NewTemplatesCondition();
    static QString TemplateDetailCondition(qint64 AGroupId, qint64 AEntryTypeId, qint64 AServiceTypeId);

    // ---- service types and zone schemes
    // Links the services of the type to the resources of the wire type; commits.
    static void CreateServiceWiresLinks(TbuDBConnection *C, qint64 AServiceTypeId, const QString &AWireType);
    static qint64 ZoneCount(TbuDBConnection *C, qint64 AZoneGroupId);
};
