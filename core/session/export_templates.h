#pragma once
// The stored export templates: named column lists per container (tables export_templates and
// export_template_fields). Writes commit only work of their own: on a connection whose
// transaction is already open they run in a savepoint and leave the commit to its owner.

#include "containers/record_export.h"

#include <QList>
#include <QString>

class TbuDBConnection;

struct TExportTemplate
{
    qint64 Id = 0;
    QString Name;
};

class TExportTemplateStore
{
public:
    explicit TExportTemplateStore(TbuDBConnection *ADB) : FDB(ADB) {}

    QList<TExportTemplate> Templates(const QString &AContainerName) const;
    QList<TExportTemplateField> Fields(qint64 ATemplateId) const;
    qint64 Create(const QString &AName, const QString &AContainerName);
    // The template's rows become ARows, in their order (forder from 1).
    void Save(qint64 ATemplateId, const QList<TExportTemplateField> &ARows);
    // The template and its rows.
    void Remove(qint64 ATemplateId);

private:
    template <typename F> void Write(F &&AWork);
    TbuDBConnection *FDB;
};
