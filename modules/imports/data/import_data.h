#pragma once
// The database side of the generic import dialog: its templates saved and deleted, the "SQL:"
// values of a mapping row computed, and the imported records written to the target table.

#include "imports/data/code_imports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class TbuDBConnection;
class TbuDataContainer;
class TbuXMLNode;

namespace TImportData {

// The target fields of a container in field order, typed by their data type (fields that hold
// objects, large objects or pointers take no file value and are left out), with their captions
// and hints.
QList<TImportTargetField> ContainerFields(const TbuDataContainer *AContainer, QStringList *ACaptions = nullptr,
                                          QStringList *AHints = nullptr);

// The import settings of a container's metadata node: the first child element "import" names the
// field that receives the file line ("lineno") and the fields left out of the mapping ("exclude",
// ";"-separated, exact names). Without that element nothing is offered.
struct TContainerImport
{
    bool Present = false;
    QString FileLineNoField;
    QStringList ImportFields;
};
TContainerImport ReadContainerImport(const TbuXMLNode *ANode, const QList<TImportTargetField> &AFields);

// Stores a template of a target table under its name (settings and mapping rows together, in
// one piece of work); an existing one of that name is replaced. Returns its id.
qint64 SaveTemplate(TbuDBConnection *ADB, const QString &ATableName, const TImportTemplate &ATemplate);
void DeleteTemplate(TbuDBConnection *ADB, qint64 ATemplateId);

// The values of a "SQL:" expression for each file value, computed read-only with the values
// bound; one result per value (invalid: null).
QVariantList ComputeValues(TbuDBConnection *ADB, const QString &AExpression, const QStringList &AValues);

// Writes the records into the table in one statement and one commit; the columns are the
// fields given (table and field names must be plain identifiers). Returns the rows written.
qint64 InsertRecords(TbuDBConnection *ADB, const QString &ATableName, const QStringList &AFields,
                     const QList<QVariantMap> &ARecords);

} // namespace TImportData
