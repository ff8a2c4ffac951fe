/*
 * Holds the registered statements in one table for the whole process and runs one of them over a
 * record. A caller first asks FindWriteRoutine and hands a non-empty answer to RunWriteRoutine,
 * which fills the binds from the fields, executes, and for a select copies the returned row into
 * the record. The table has no lock, so registration must not overlap with lookups on another
 * thread.
 */
#include "containers/write_routines.h"

#include "base/bind_variables.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"

#include <QHash>

#include <memory>

namespace {

// Created on first use, so registration works even from the initialisers of other static objects.
QHash<QString, TbuWriteRoutines> &Registry()
{
    static QHash<QString, TbuWriteRoutines> registry;
    return registry;
}

QString Key(const QString &ARefName) { return ARefName.trimmed().toLower(); }

// The bind names of a statement in their order, each once: ":name" outside quotes, not a cast.
QStringList BindNames(const QString &S)
{
    QStringList names;
    // A doubled quote inside a literal flips this twice, so the scan is still inside it.
    bool quoted = false;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar ch = S.at(i);
        if (ch == u'\'') {
            quoted = !quoted;
            continue;
        }
        // In "x::date" the first colon has one after it and the second one before it, so neither
        // starts a name.
        if (quoted || ch != u':' || (i > 0 && S.at(i - 1) == u':') || (i + 1 < S.size() && S.at(i + 1) == u':'))
            continue;
        qsizetype j = i + 1;
        while (j < S.size() && (S.at(j).isLetterOrNumber() || S.at(j) == u'_' || S.at(j) == u'$'))
            ++j;
        const QString name = S.mid(i + 1, j - i - 1);
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
        // The loop's own step then lands on the character after the name, so a quote there is
        // still seen.
        i = j - 1;
    }
    return names;
}

} // namespace

void RegisterWriteRoutines(const QString &ARefName, const TbuWriteRoutines &ARoutines)
{
    // Replaces an earlier set whole: a kind left empty now loses its old statement.
    Registry().insert(Key(ARefName), ARoutines);
}

void UnregisterWriteRoutines(const QString &ARefName)
{
    Registry().remove(Key(ARefName));
}

QString FindWriteRoutine(const TbuDataContainer *AContainer, TbuWriteKind AKind)
{
    if (!AContainer || AContainer->RefName().isEmpty() || Registry().isEmpty())
        return QString();
    const auto found = Registry().constFind(Key(AContainer->RefName()));
    if (found == Registry().constEnd())
        return QString();
    switch (AKind) {
    case wkInsert:
        return found->Insert;
    case wkUpdate:
        return found->Update;
    case wkDelete:
        return found->Delete;
    }
    return QString();
}

void RunWriteRoutine(TbuDataContainer *AContainer, const QString &AStatement, TbuRecord ANewRec, TbuRecord AOldRec,
                     TbuDBQueryOptions AOptions)
{
    TbuDBConnection *conn = AContainer->Database() ? AContainer->Database()->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(AContainer->Name()));
    TbuBindVariables vars;
    for (const QString &name : BindNames(AStatement)) {
        // ":old_id" reads the field id from AOldRec; the variable keeps the full name, so old and
        // new values can stand side by side.
        const bool old = name.startsWith(QLatin1String("old_"), Qt::CaseInsensitive);
        const TbuRecord rec = old ? AOldRec : ANewRec;
        TbuField *f = AContainer->FindField(old ? QStringView(name).mid(4) : QStringView(name));
        if (!f || !rec)
            throw Exception(QStringLiteral("%1: the routine's bind :%2 names no field of the record")
                                .arg(AContainer->Name(), name));
        TbuBindVariable *v = vars.Add(f->DataType(), name, btIn);
        const QVariant value = f->SQLValue(rec);
        if (VarIsNull(value))
            v->SetNull();
        else
            v->SetAsVariant(value);
    }
    if (!AStatement.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
        conn->Execute(AStatement, AOptions, &vars);
        return;
    }
    // The commit is held back until the row has been read and closed.
    std::unique_ptr<TbuDBRecords> rows = conn->Select(AStatement, AOptions & ~TbuDBQueryOptions(qoAutoCommit), &vars);
    // What the routine gives back (the new key, the values as it stored them) is the record's now.
    if (rows && !rows->Eof() && ANewRec)
        for (int col = 0; col < rows->FieldCount(); ++col)
            if (TbuField *f = AContainer->Fields()->FindFieldRef(rows->GetFieldName(col)); f && f->FieldKind() == fkData) {
                // Only the first row counts, and columns without a data field are passed over.
                if (rows->IsNull(col))
                    f->SetNull(ANewRec);
                else
                    f->SetAsVariant(ANewRec, rows->GetAsVariant(col));
            }
    rows.reset();
    if (AOptions.testFlag(qoAutoCommit))
        conn->Commit();
}
