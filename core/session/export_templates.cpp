/*
 * Reads and writes the stored column lists over a connection the store only borrows. The changing
 * methods hand their statements to Write as a lambda, which makes them succeed or fail as a whole.
 * Templates and Create give the ids that the other methods take; nothing is cached here, so each
 * read queries the database.
 */
#include "session/export_templates.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

QList<TExportTemplate> TExportTemplateStore::Templates(const QString &AContainerName) const
{
    QList<TExportTemplate> out;
    auto r = FDB->Select(QStringLiteral("select export_template_id, template_name from export_templates "
                                        "where container_name = :1 order by export_template_id"),
                         TbuDBQueryOptions(), QVariantList{AContainerName});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

QList<TExportTemplateField> TExportTemplateStore::Fields(qint64 ATemplateId) const
{
    QList<TExportTemplateField> out;
    auto r = FDB->Select(QStringLiteral("select caption, fields, fmt, checked, forder from export_template_fields "
                                        "where export_template_id = :1 order by forder"),
                         TbuDBQueryOptions(), QVariantList{ATemplateId});
    // Columns are read by position, so the select list and this initialiser must change together.
    // Any non-zero checked counts as true.
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsInteger(3) != 0,
                    int(r->GetAsInteger(4))});
    return out;
}

template <typename F> void TExportTemplateStore::Write(F &&AWork)
{
    // Asked before AWork runs: its statements may open a transaction themselves, and afterwards
    // ownership could no longer be told.
    const bool own = !FDB->InTransaction();
    if (!own)
        FDB->Execute(QStringLiteral("savepoint export_template"), QVariantList{}, TbuDBQueryOptions());
    try {
        AWork();
        // Inside the try, so a failing commit reaches the rollback branch too.
        if (own)
            FDB->Commit();
        else
            FDB->Execute(QStringLiteral("release savepoint export_template"), QVariantList{}, TbuDBQueryOptions());
    } catch (...) {
        if (own) {
            // A failed commit may already have ended the transaction, hence the question before
            // rolling back.
            if (FDB->InTransaction())
                FDB->Rollback();
        } else {
            // Undoes this work alone. On PostgreSQL a failed statement blocks the transaction
            // until such a rollback; after it the caller's earlier changes stand and it can go on.
            FDB->Execute(QStringLiteral("rollback to savepoint export_template"), QVariantList{}, TbuDBQueryOptions());
        }
        throw;
    }
}

qint64 TExportTemplateStore::Create(const QString &AName, const QString &AContainerName)
{
    const QString name = AName.trimmed();
    // Tested before Write, so a name of blanks alone touches no transaction.
    if (name.isEmpty())
        throw EbvxException(QStringLiteral("Введите имя нового шаблона документа"));
    qint64 id = 0;
    Write([&] {
        // Drawn separately because the caller gets the id back. A rollback does not return the
        // number, so ids can have gaps.
        id = FDB->Select(QStringLiteral("select nextval('export_templates_seq')"), QVariantList{}).toLongLong();
        FDB->Execute(QStringLiteral("insert into export_templates (export_template_id, template_name, container_name) "
                                    "values (:1, :2, :3)"),
                     QVariantList{id, name.left(128), AContainerName}, TbuDBQueryOptions());
    });
    return id;
}

void TExportTemplateStore::Save(qint64 ATemplateId, const QList<TExportTemplateField> &ARows)
{
    // Delete and inserts share one Write: when a row fails, the old rows come back. Empty ARows
    // leaves the template without rows.
    Write([&] {
        FDB->Execute(QStringLiteral("delete from export_template_fields where export_template_id = :1"),
                     QVariantList{ATemplateId}, TbuDBQueryOptions());
        // The position in ARows decides, not an order number carried by a row: rows read with
        // forder 5 and 2 are stored as 1 and 2.
        int order = 0;
        for (const TExportTemplateField &row : ARows)
            FDB->Execute(QStringLiteral("insert into export_template_fields "
                                        "(export_template_id, caption, fields, fmt, checked, forder) "
                                        "values (:1, :2, :3, :4, :5, :6)"),
                         QVariantList{ATemplateId, row.Caption.left(128), row.Fields.left(128), row.Fmt.left(128),
                                      row.Checked ? 1 : 0, ++order},
                         TbuDBQueryOptions());
    });
}

void TExportTemplateStore::Remove(qint64 ATemplateId)
{
    Write([&] {
        FDB->Execute(QStringLiteral("delete from export_templates where export_template_id = :1"),
                     QVariantList{ATemplateId}, TbuDBQueryOptions());
    });
}
