// Applying an edit buffer: to the database as one array-bound statement per operation through
// the connection's pipelined array execution (deletes, updates, inserts; one transaction), and
// then into the source container.
//
// A plain apply is all or nothing: the first failing row raises and everything the apply sent is
// undone (to a savepoint when a transaction was open before it). The checking apply runs each row
// in a savepoint of its own, so that exactly the failing rows are listed with their messages and
// the caller commits what succeeded or rolls it all back. A generated update or delete that finds
// no row (another session changed or deleted it) fails that row; it is never counted as saved.
#include "containers/container_buffer.h"

#include "containers/array_cells.h"

#include "base/db_connection.h"
#include "base/progress_manager.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"

#include <QRegularExpression>

namespace {

// Used for a generated update or delete that ran without error but processed zero rows: a plain
// apply raises it as ERecordChanged, a checking apply stores it as the message of that row.
const QString kNotFound = QStringLiteral("Запись не найдена: её изменил или удалил другой пользователь");

using bvxcells::CellValue;
using bvxcells::DBTypeOf;
using bvxcells::StoreValue;
using bvxcells::VariantValue;

EDBError BufferError(const QString &Message)
{
    return EDBError(Message, TDBErrorKind::Client, 0);
}

// Only the first word decides, case ignored, so "UPDATE t set ..." gives boUpdate while a text
// opening with "with" gives boUnknown. ExecuteRows uses the result to decide whether a row count
// of zero is a failure and which operation a failed row is marked with.
TBatchOperation KindOfStatement(const QString &Sql)
{
    const QString head = Sql.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
    if (head == u"update")
        return boUpdate;
    if (head == u"delete")
        return boDelete;
    if (head == u"insert")
        return boInsert;
    if (head == u"begin" || head == u"declare" || head == u"call")
        return boStatement;
    return boUnknown;
}

// Walks an SQL text and reports each ":name" placeholder; literals, quoted names, comments, "::"
// casts and ":=" are passed over.
template <class F>
void ScanPlaceholders(const QString &S, F &&OnPlaceholder)
{
    const int n = int(S.size());
    // Digits count as name characters even in first place, so the positional binds ":1" and ":2"
    // of generated statements are reported as well as named ones.
    auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; };
    for (int i = 0; i < n; ++i) {
        const QChar c = S[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote needs no case of its own: in 'it''s' the scan stops at the second
            // quote, and the third one opens a new literal that runs to the end.
            for (++i; i < n && S[i] != c; ++i) {}
        } else if (c == u'-' && i + 1 < n && S[i + 1] == u'-') {
            for (; i < n && S[i] != u'\n'; ++i) {}
        } else if (c == u'/' && i + 1 < n && S[i + 1] == u'*') {
            const int end = int(S.indexOf(QStringLiteral("*/"), i + 2));
            // The loop's own increment then steps past the closing slash. An unclosed comment
            // swallows the rest of the text.
            i = end < 0 ? n : end + 1;
        } else if (c == u':') {
            if (i + 1 < n && (S[i + 1] == u':' || S[i + 1] == u'=')) {
                // Together with the loop's increment this passes both characters; otherwise the
                // second colon of "x::int" would start a placeholder named "int".
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && isName(S[j]))
                ++j;
            // A colon with no name character after it is not reported, and the scan goes on with
            // the next character.
            if (j > i + 1)
                OnPlaceholder(i, j - i);
            i = j - 1;
        }
    }
}

// The key fields that are null in at least one of the rows' keys: their condition is "is null".
TbuFieldPtrList KeyFieldsWithNulls(const TbuFieldPtrList &KeyFields, const QList<QVariantList> &Keys)
{
    TbuFieldPtrList Result;
    for (int i = 0; i < KeyFields.size(); ++i)
        for (const QVariantList &k : Keys)
            if (k.value(i).isNull()) {
                Result.append(KeyFields[i]);
                break;
            }
    return Result;
}

} // namespace

// ---------------------------------------------------------------- bind parameters

std::unique_ptr<TBindParams> TBindParams::CreateByQuery(TbuDataContainer *AContainer, QString &AQuery,
                                                        TOCIVarType ABindType)
{
    auto params = std::make_unique<TBindParams>();
    // Positions are gathered first and the text is changed afterwards, so the names are read from
    // the query as the caller wrote it.
    struct Hit { int at, len; };
    QList<Hit> hits;
    ScanPlaceholders(AQuery, [&](int at, int len) { hits.append({at, len}); });
    for (const Hit &h : hits) {
        const QString name = AQuery.mid(h.at + 1, h.len - 1);
        // The database-side reference name wins over the field name when both could match the
        // placeholder.
        TbuField *f = AContainer->FieldByRefName(name);
        if (!f)
            f = AContainer->FieldByName(name);
        QString bind = name;
        bind.replace(u'$', u'a');
        // A name used twice in the query gives two parameters with the same bind name, one per
        // occurrence.
        params->Add(f, bind, ABindType);
    }
    // The text takes the same bind names; "$" only changes inside placeholders.
    for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
        QString bind = AQuery.mid(it->at, it->len);
        bind.replace(u'$', u'a');
        AQuery.replace(it->at, it->len, bind);
    }
    return params;
}

void TBindParams::Add(TbuField *AField, const QString &ABindName, TOCIVarType ABindType)
{
    FItems.push_back({AField, ABindName, 0, ABindType});
}

void TBindParams::Add(TbuField *AField, int ABindPos, TOCIVarType ABindType)
{
    FItems.push_back({AField, QString(), ABindPos, ABindType});
}

// The comparison is case-sensitive and the first match wins. Parameters bound by position have an
// empty name, so a caller looking for those has to compare BindPos, as BatchTraceText does.
int TBindParams::IndexOfBindName(const QString &ABindName) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].BindName == ABindName)
            return i;
    return -1;
}

// ---------------------------------------------------------------- the engine

TbuDBConnection *TswContainerBuffer::DBConnection() const
{
    // The buffer's own database comes first and the source's is the fallback, so a buffer created
    // without a database works over the connection of its source. With neither, this raises
    // instead of returning null, and callers use the result unchecked.
    TbuDBConnection *c = FDatabase ? FDatabase->DBConnection() : nullptr;
    if (!c && FSource->Database())
        c = FSource->Database()->DBConnection();
    if (!c)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return c;
}

// Builds a readable script for the trace, one statement per row with the values written in as
// literals; ExecuteRows sends Query itself with bound cells, not this text. KeyOverride, when
// given, must run parallel to Rows.
QString TswContainerBuffer::BatchTraceText(const QString &Query, const TBindParams &BindParams,
                                           const QList<TbuRecord> &Rows, const QList<QVariantList> *KeyOverride) const
{
    QString stmt = Query.trimmed();
    if (stmt.startsWith(QLatin1String("begin "), Qt::CaseInsensitive) &&
        stmt.endsWith(QLatin1String(" end;"), Qt::CaseInsensitive))
        stmt = stmt.mid(6, stmt.size() - 11).trimmed();
    // The returning clause is cut off because its placeholders receive values and have no literal
    // to show.
    const int ret = int(stmt.indexOf(QLatin1String("returning"), 0, Qt::CaseInsensitive));
    if (ret >= 0)
        stmt = stmt.left(ret);
    stmt = stmt.trimmed();
    QStringList lines{QStringLiteral("begin")};
    for (int r = 0; r < Rows.size(); ++r) {
        QString line = stmt;
        struct Hit { int at, len; };
        QList<Hit> hits;
        ScanPlaceholders(line, [&](int at, int len) { hits.append({at, len}); });
        // Replaced from the last placeholder to the first: a literal rarely has the length of its
        // placeholder, and going forward would shift the positions still to be used.
        for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
            const QString name = line.mid(it->at + 1, it->len - 1);
            // Named binds are tried first; a numeric name such as "3" is then matched to the
            // parameter whose BindPos is 3. A placeholder that matches neither stays in the line
            // as it is.
            int p = BindParams.IndexOfBindName(name);
            if (p < 0)
                for (int k = 0; k < BindParams.Count(); ++k)
                    if (BindParams[k].BindPos > 0 && QString::number(BindParams[k].BindPos) == name)
                        p = k;
            if (p < 0)
                continue;
            TbuField *f = BindParams[p].Field;
            QString literal;
            // Tested before any value is read, so a secret field shows the mask also when its
            // value comes from KeyOverride.
            if (FSecretFields.contains(f) || f->SubType().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                literal = QLatin1Char('\'') + SecretLogMask + QLatin1Char('\'');
            else if (KeyOverride && p < (*KeyOverride)[r].size() + (BindParams.Count() - (*KeyOverride)[r].size()) &&
                     p >= BindParams.Count() - (*KeyOverride)[r].size()) {
                // Override values belong to the last parameters. With 5 parameters and 3 override
                // values the first 2 come from the record, and parameter index 2 takes override
                // value 0.
                const QVariant v = (*KeyOverride)[r][p - (BindParams.Count() - (*KeyOverride)[r].size())];
                literal = v.isNull() || !v.isValid() ? QStringLiteral("null")
                                                     : QLatin1Char('\'') + v.toString().replace(u'\'', QLatin1String("''")) +
                                                           QLatin1Char('\'');
            } else if (Rows[r])
                literal = f->SQLStringValue(Rows[r]);
            // Line breaks are spliced out of the literal so that each statement stays on one line:
            // 'a', a newline and 'b' in one value become 'a'||CHR(10)||'b'.
            literal.replace(QLatin1String("\r"), QLatin1String("'||CHR(13)||'"));
            literal.replace(QLatin1String("\n"), QLatin1String("'||CHR(10)||'"));
            line.replace(it->at, it->len, literal);
        }
        lines.append(QStringLiteral("  ") + line + u';');
    }
    lines.append(QStringLiteral("end;"));
    return lines.join(u'\n');
}

// Common path of the three operations and of ApplyBindedSQL. Rows may hold null for a row without
// a buffer record; its failure then goes to FUnboundFailures by index. KeyValues, when given, runs
// parallel to Rows and feeds the parameters from KeyFrom on, in place of the record's current
// values. Undoing what was sent before an exception is left to the caller.
qint64 TswContainerBuffer::ExecuteRows(const QString &Query, const TBindParams &Params, const QList<TbuRecord> &Rows,
                                       const QList<QVariantList> *KeyValues, int KeyFrom, bool Commit,
                                       bool BatchErrors)
{
    TbuDBConnection *conn = DBConnection();
    if (Rows.isEmpty()) {
        // The commit is due even without rows, since earlier operations of the same transaction
        // may be waiting for it.
        if (Commit)
            conn->Commit();
        return 0;
    }
    if (Params.Count() == 0)
        throw BufferError(QStringLiteral("Can't execute statement: bind params not specified"));
    // Generated updates and deletes say per row whether they found it: by the count of rows
    // each statement processed (a returned value per row would cost a result row each).
    const TBatchOperation kind = KindOfStatement(Query);
    // This goes by the text alone, so an update or delete passed to ApplyBindedSQL is held to the
    // same rule: a row for which it processes nothing fails. A statement with "returning" or
    // inside a "begin" block is not checked.
    const bool checkFound = (kind == boUpdate || kind == boDelete) &&
                            !Query.contains(QLatin1String("returning"), Qt::CaseInsensitive);

    // A PostCount of zero or less means one chunk with all rows. With a PostCount of 100, 250 rows
    // go as 0-99, 100-199 and 200-249.
    const int chunk = qMax(1, conn->PostCount() > 0 ? conn->PostCount() : int(Rows.size()));
    const int width = Params.Count();
    QList<TDBArrayParam> params;
    params.reserve(width);
    // Parameters are described once for all chunks; a positional one takes its number as its name.
    // The order here is the column order of each row's cells.
    for (int p = 0; p < width; ++p)
        params.append({Params[p].BindPos > 0 ? QString::number(Params[p].BindPos) : Params[p].BindName,
                       Params[p].BindType == odOut     ? TDBParamDirection::Out
                       : Params[p].BindType == odInOut ? TDBParamDirection::InOut
                                                       : TDBParamDirection::In,
                       DBTypeOf(Params[p].Field->DataType())});
    qint64 done = 0;
    for (int from = 0; from < Rows.size(); from += chunk) {
        const int to = qMin(int(Rows.size()), from + chunk);
        const bool last = to == Rows.size();
        // Each row made at its full width (out cells null) and filled in place.
        QList<QVariantList> arr;
        arr.reserve(to - from);
        for (int r = from; r < to; ++r)
            arr.emplaceBack(width);
        for (int r = from; r < to; ++r) {
            TbuRecord rec = Rows[r];
            // The mark of an earlier attempt is dropped before the row is sent again, so a row
            // that succeeds this time does not stay listed as failed.
            if (BatchErrors && rec)
                ClearFailed(rec);
            QVariant *cell = arr[r - from].data();
            const QVariantList *key = KeyValues ? &(*KeyValues)[r] : nullptr;
            for (int p = 0; p < width; ++p) {
                TbuField *f = Params[p].Field;
                if (Params[p].BindType == odOut)
                    continue;
                // Keys and loaded values come from the kept list because the record holds what the
                // user typed. If the key was changed from 7 to 9, the row is still looked for
                // under 7 while 9 is written.
                if (key && p >= KeyFrom)
                    cell[p] = VariantValue(f, key->value(p - KeyFrom));
                else
                    cell[p] = CellValue(f, rec);
            }
        }
        // The trace goes out before execution, so a statement that then raises has already been
        // shown.
        if (conn->IsDbgUsing() && !FDoNotNotify) {
            QList<QVariantList> keys;
            const QList<TbuRecord> part = Rows.mid(from, to - from);
            if (KeyValues)
                keys = KeyValues->mid(from, to - from);
            conn->NotifyDbgMsg(BatchTraceText(Query, Params, part, KeyValues ? &keys : nullptr));
        }
        // Called once per chunk. The cells in arr are also where returned values are read from
        // further down.
        const TDBArrayResult result = conn->ExecuteArray(Query, params, arr, BatchErrors, false);
        QSet<int> failed;
        // Error rows are numbered within the chunk: row 5 of a chunk starting at 100 is Rows[105].
        // The failed set uses the chunk number, FUnboundFailures the overall one, which
        // ApplyDeletes needs as an index into FRecsToDelete.
        for (const TDBRowError &e : result.Errors) {
            const int r = e.Row;
            if (r < 0 || r >= to - from)
                break;
            failed.insert(r);
            if (TbuRecord rec = Rows[from + r])
                MarkFailed(rec, e.Message, kind);
            else
                FUnboundFailures.append({from + r, e.Message});
            if (conn->IsDbgUsing() && !FDoNotNotify)
                conn->NotifyDbgMsg(QString::number(r) + QStringLiteral(": ") + e.Message);
        }
        for (int r = 0; r < to - from; ++r) {
            if (failed.contains(r))
                continue;
            const QVariantList &vals = arr[r];
            // A row count missing from the result reads as 0 and so counts as not found too.
            if (checkFound && result.RowCounts.value(r) == 0) {
                if (!BatchErrors)
                    throw ERecordChanged(kNotFound);
                if (TbuRecord rec = Rows[from + r])
                    MarkFailed(rec, kNotFound, kind);
                else
                    FUnboundFailures.append({from + r, kNotFound});
                continue;
            }
            ++done;
            // Returned values go into the buffer record right away, converted from the type they
            // were bound with. ApplyBatchOnAppSide later carries keys given by the database to the
            // source this way.
            if (TbuRecord rec = Rows[from + r])
                for (int p = 0; p < Params.Count(); ++p)
                    if (Params[p].BindType == odOut || Params[p].BindType == odInOut)
                        StoreValue(Params[p].Field, rec, vals.value(p), params[p].Type);
        }
        // Committing waits for the last chunk; an earlier commit would leave the first chunks
        // saved if a later one failed.
        if (Commit && last)
            conn->Commit();
    }
    return done;
}

// ---------------------------------------------------------------- the three operations

namespace {

// Callers pass the skip option of their operation, so a column may take part in inserts yet stay
// out of updates, or the other way round. The fields belong to C and have to be matched by name to
// those of the buffer.
TbuFieldPtrList SQLFieldsOf(TbuDataContainer *C, TbuFieldOption Skip)
{
    TbuFieldPtrList out;
    for (TbuField *f : TbvxSQLHelper::GetSelectFields(C))
        if (!f->HasOption(Skip))
            out.append(f);
    return out;
}

} // namespace

// Sends one row per entry of FRecsToDelete, in the same order, so that a failure index leads
// straight back to its entry. The list itself stays until ApplyBatchOnAppSide removes the rows
// from the source.
void TswContainerBuffer::ApplyDeletes(bool Commit, bool BatchErrors)
{
    QList<TbuRecord> rows;
    QList<QVariantList> keys;
    const TbuFieldPtrList keyFields = TbvxSQLHelper::GetKeyFields(FSource, {});
    // A failed delete of a source row is shown through a copy of the row in the buffer.
    for (TDeleteEntry &e : FRecsToDelete) {
        // A placeholder is read now, because the caller fills its key fields after it was made. A
        // listed source row uses the key remembered when it was listed, which still holds after
        // the source reloads.
        if (e.Own) {
            QVariantList k;
            for (TbuField *f : keyFields)
                k.append(FieldByName(f->Name())->GetAsVariant(e.Rec));
            keys.append(k);
            rows.append(e.Rec);
        } else {
            keys.append(e.Key);
            rows.append(nullptr);
        }
    }
    if (rows.isEmpty()) {
        // Deletes are the last operation only when the caller selected nothing else; the commit
        // must then happen although there is nothing to send.
        if (Commit)
            DBConnection()->Commit();
        return;
    }
    if (keyFields.isEmpty())
        throw BufferError(QStringLiteral("Can't delete rows: primary key not specified"));
    const TbuFieldPtrList withNulls = KeyFieldsWithNulls(keyFields, keys);
    const QString sql = TbvxSQLHelper::GenerateDeleteQuery(FSource, keyFields, withNulls, {}, false);
    TBindParams params;
    for (int i = 0; i < keyFields.size(); ++i)
        params.Add(FieldByName(keyFields[i]->Name()), i + 1, odIn);
    // Emptied before the run because the indexes of an earlier statement would point at the wrong
    // entries.
    FUnboundFailures.clear();
    ExecuteRows(sql, params, rows, &keys, 0, Commit, BatchErrors);
    // A source row that failed is listed through a stand-in copy of it; it stays in the source.
    for (const auto &[index, message] : FUnboundFailures) {
        TDeleteEntry &e = FRecsToDelete[index];
        // ApplyBatchOnAppSide skips entries with this mark, so the row is not taken out of the
        // source while the database still has it.
        e.Failed = true;
        TbuRecord standIn = CreateRecord(rimNone);
        // The full source row is copied so that the error list can show it. If the source no
        // longer holds it, the copy carries just the key values.
        if (TbuRecord src = e.Rec ? e.Rec : FindSourceByKey(e.Key))
            CopyRecordFromSourceContainer(standIn, src);
        else
            for (int i = 0; i < keyFields.size(); ++i)
                FieldByName(keyFields[i]->Name())->SetAsVariant(standIn, e.Key.value(i));
        FStandIns.push_back(standIn);
        MarkFailed(standIn, message, boDelete);
    }
    FUnboundFailures.clear();
}

// Rows flagged as updated are sorted into groups by the set of columns they changed, and each
// group goes out as one statement. If A and B changed one column and C changed that column and
// another, two statements result. The binds are ordered as new values, key, then guard values.
void TswContainerBuffer::ApplyUpdates(bool Commit, bool BatchErrors)
{
    QList<TbuRecord> rows;
    for (TbuRecord r : *Records())
        if (GetRecordFlag(r) == brfUpdated)
            rows.append(r);
    const TbuFieldPtrList keyFields = TbvxSQLHelper::GetKeyFields(FSource, {});
    const TbuFieldPtrList candidates = SQLFieldsOf(FSource, ffuSQLSkipUpdate);
    // Rows go by the columns they changed: each group is one statement that sets only those and
    // finds its rows by key and the loaded values of those columns.
    struct TGroup
    {
        TbuFieldPtrList SetFields;
        bool Guarded = false;
        QList<TbuRecord> Rows;
        QList<QVariantList> Keys;
    };
    // This buffer's fields of the same names, looked up once for all rows.
    const auto mineOf = [this](const TbuFieldPtrList &AFields) {
        TbuFieldPtrList out;
        out.reserve(AFields.size());
        for (TbuField *f : AFields)
            out.append(FieldByName(f->Name()));
        return out;
    };
    const TbuFieldPtrList mineCandidates = mineOf(candidates), mineKeys = mineOf(keyFields);
    std::vector<TGroup> groups;
    TbuFieldPtrList changed;
    for (TbuRecord r : rows) {
        TbuRecord src = GetOriginalRecord(r);
        auto loadedAt = FLoaded.constFind(r);
        // A row without kept values gets them from its source row, if it has one, so that it can
        // still be compared and guarded.
        if (loadedAt == FLoaded.cend() && src) {
            KeepLoaded(r, src);
            loadedAt = FLoaded.constFind(r);
        }
        const TbuRecord loaded = loadedAt == FLoaded.cend() ? nullptr : loadedAt.value();
        changed.clear();
        for (int i = 0; i < candidates.size(); ++i) {
            TbuField *mine = mineCandidates[i];
            // With no loaded values there is nothing to compare, so every candidate column is
            // written and the row is found by key alone.
            if (!loaded || !mine->IsEqual(r, mine, loaded))
                changed.append(candidates[i]);
        }
        // A row edited back to its loaded values needs no statement. Its flag is left for
        // ApplyBatchOnAppSide to clear.
        if (changed.isEmpty())
            continue;
        if (keyFields.isEmpty())
            throw BufferError(QStringLiteral("Can't update rows: primary key not specified"));
        QVariantList k;
        const auto origKey = FOrigKeys.constFind(r);
        // The remembered key wins if it has a value for each key field, then the key of the source
        // row, and last the row's own current key.
        if (origKey != FOrigKeys.cend() && origKey.value().size() == keyFields.size())
            k = origKey.value();
        else if (src)
            for (TbuField *f : keyFields)
                k.append(f->GetAsVariant(src));
        else
            for (TbuField *f : mineKeys)
                k.append(f->GetAsVariant(r));
        // Comparing the lists directly is enough: changed is filled in the order of candidates, so
        // equal sets are equal lists. Guarded is part of the match because the two kinds need
        // different where clauses.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const TGroup &x) {
            return x.SetFields == changed && x.Guarded == bool(loaded);
        });
        if (g == groups.end()) {
            groups.push_back({changed, bool(loaded), {}, {}});
            // push_back may move the vector's contents, so the iterator is taken anew.
            g = groups.end() - 1;
        }
        g->Rows.append(r);
        g->Keys.append(k);
    }
    if (groups.empty()) {
        if (Commit)
            DBConnection()->Commit();
        return;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        TGroup &g = groups[i];
        const TbuFieldPtrList withNulls = KeyFieldsWithNulls(keyFields, g.Keys);
        const TbuFieldPtrList guard =
            g.Guarded ? TbvxSQLHelper::GetGuardFields(g.SetFields, keyFields) : TbuFieldPtrList();
        // With 2 changed columns, 1 key field and 2 guard fields, the new values are binds 1 and
        // 2, the key is 3 and the guard takes 4 and 5. The parameters below must be added in
        // exactly this order.
        QString sql = TbvxSQLHelper::GenerateUpdateQuery(FSource, g.SetFields, keyFields, withNulls, {}, false);
        if (!guard.isEmpty())
            sql += QStringLiteral(" and ") +
                   TbvxSQLHelper::SQLFieldsBindsForGuard(guard, int(g.SetFields.size() + keyFields.size()));
        TBindParams params;
        int pos = 1;
        for (TbuField *f : g.SetFields)
            params.Add(FieldByName(f->Name()), pos++, odIn);
        for (TbuField *f : keyFields)
            params.Add(FieldByName(f->Name()), pos++, odIn);
        for (TbuField *f : guard)
            params.Add(FieldByName(f->Name()), pos++, odIn);
        // The loaded values follow the keys, bound like them from values kept apart from the row.
        const TbuFieldPtrList mineGuard = mineOf(guard);
        for (int r = 0; r < g.Rows.size(); ++r) {
            const TbuRecord loaded = FLoaded.value(g.Rows[r]);
            QVariantList &key = g.Keys[r];
            key.reserve(key.size() + mineGuard.size());
            // What SQL regards as null is bound as a null variant, so a loaded empty value is
            // compared as the null it is in the database.
            for (TbuField *mine : mineGuard)
                key.append(mine->SQLIsNull(loaded) ? QVariant() : mine->GetAsVariant(loaded));
        }
        // KeyFrom is the number of set fields: binds up to there take the record's new values, the
        // rest come from Keys. Only the last group commits, so the groups stand or fall together.
        ExecuteRows(sql, params, g.Rows, &g.Keys, int(g.SetFields.size()), Commit && i + 1 == groups.size(),
                    BatchErrors);
    }
}

// Prepares the new rows in a fixed order: sequence keys first, then the choice of columns, then
// the choice of returned keys. Each step looks at the values the one before left in the rows.
void TswContainerBuffer::ApplyInserts(bool Commit, bool BatchErrors, TRPKMode Mode)
{
    QList<TbuRecord> rows;
    for (TbuRecord r : *Records())
        if (GetRecordFlag(r) == brfInserted)
            rows.append(r);
    if (rows.isEmpty()) {
        if (Commit)
            DBConnection()->Commit();
        return;
    }
    // Sequence keys for the new rows in one query.
    if (TbuField *seq = TbvxSQLHelper::FindSequenceField(FSource)) {
        TbuField *mine = FieldByName(seq->Name());
        QList<TbuRecord> need;
        // A key of 0 counts as not assigned. Keys the user or caller already filled in are kept.
        for (TbuRecord r : rows)
            if (mine->IsNull(r) || mine->GetAsInt64(r) == 0)
                need.append(r);
        QList<qint64> values(need.size(), 0);
        TbvxSQLHelper::GetNextSequenceValues(seq, values);
        // This must come before unused columns are dropped: a key column that is null in all rows
        // would otherwise be left out of the insert.
        for (int i = 0; i < need.size(); ++i)
            mine->SetAsInt64(need[i], values[i]);
    }
    TbuFieldPtrList insertFields = SQLFieldsOf(FSource, ffuSQLSkipInsert);
    // A column that is null in all rows is left out, so the database can apply its default to it.
    // One column is kept even if it is null everywhere, since the statement needs at least one: of
    // three such columns the last remains.
    for (int i = 0; i < insertFields.size() && insertFields.size() > 1;) {
        TbuField *mine = FieldByName(insertFields[i]->Name());
        bool allNull = true;
        for (TbuRecord r : rows)
            if (!mine->SQLIsNull(r)) {
                allNull = false;
                break;
            }
        if (allNull)
            insertFields.removeAt(i);
        else
            ++i;
    }
    if (insertFields.isEmpty())
        throw BufferError(QStringLiteral("Can't insert rows: fields list for insert is empty"));
    TbuFieldPtrList returned;
    if (Mode != rmNone)
        for (TbuField *f : TbvxSQLHelper::GetKeyFieldsForReturn(FSource)) {
            // rmAlways asks for every key field the helper offers. rmAuto asks just for those
            // still null in at least one row; if a single row lacks the key, it is returned for
            // all of them.
            if (Mode == rmAlways) {
                returned.append(f);
                continue;
            }
            TbuField *mine = FieldByName(f->Name());
            for (TbuRecord r : rows)
                if (mine->IsNull(r)) {
                    returned.append(f);
                    break;
                }
        }
    const QString sql = TbvxSQLHelper::GenerateInsertQuery(FSource, insertFields, returned);
    TBindParams params;
    int pos = 1;
    for (TbuField *f : insertFields)
        params.Add(FieldByName(f->Name()), pos++, odIn);
    // Out parameters are numbered on from the inserted columns: with 4 of those, the first
    // returned key is bind 5.
    for (TbuField *f : returned)
        params.Add(FieldByName(f->Name()), pos++, odOut);
    ExecuteRows(sql, params, rows, nullptr, 0, Commit, BatchErrors);
}

// ---------------------------------------------------------------- the applies

void TswContainerBuffer::ApplyBatchOnDBSide(bool AutoCommit, TRPKMode ReturningPKMode, bool BatchErrors,
                                            TBatchOperations BatchOperations)
{
    UserCancel();
    TbuDBConnection *conn = DBConnection();
    if (BatchErrors)
        FreeStandIns();
    // Tells whether the transaction belongs to this apply. If one was already open, the savepoint
    // marks where it stood, so that a failure does not take the caller's earlier work with it.
    const bool begun = !(conn->InTransaction() || conn->InWriteTransaction());
    if (!begun)
        conn->Execute(QStringLiteral("savepoint bvx_buffer_batch"), {}, static_cast<TbuBindVariables *>(nullptr));
    try {
        // The commit is passed on only to the last selected operation. With deletes and updates
        // selected, the updates commit; the deletes wait for them.
        if (BatchOperations & bobDelete)
            ApplyDeletes(AutoCommit && !(BatchOperations & (bobUpdate | bobInsert)), BatchErrors);
        if (BatchOperations & bobUpdate)
            ApplyUpdates(AutoCommit && !(BatchOperations & bobInsert), BatchErrors);
        if (BatchOperations & bobInsert)
            ApplyInserts(AutoCommit, BatchErrors, ReturningPKMode);
    } catch (...) {
        // Nothing of a failed plain apply stays in the database.
        try {
            // If no transaction is open any more, the savepoint is gone with it, and a plain
            // rollback is used.
            if (begun || !(conn->InTransaction() || conn->InWriteTransaction()))
                conn->Rollback();
            else
                conn->Execute(QStringLiteral("rollback to savepoint bvx_buffer_batch"), {},
                              static_cast<TbuBindVariables *>(nullptr));
        } catch (const std::exception &) {
            // The first error is the one the caller must see.
        }
        throw;
    }
}

// Carries the buffer's changes into the source and makes the buffer the new baseline. It sends no
// SQL of its own, so when the database is involved it has to run after the database side has
// succeeded and filled in returned keys.
void TswContainerBuffer::ApplyBatchOnAppSide()
{
    UserCancel();
    // When the source is itself an edit buffer, changes go through its user operations instead of
    // straight into its records, so that they are pending there in turn.
    auto *sourceBuffer = dynamic_cast<TswContainerBuffer *>(FSource);
    FApplying = true;
    try {
        TbuUpdateGuard sourceGuard(FSource);
        TbuUpdateGuard guard(this);
        for (const TDeleteEntry &e : FRecsToDelete) {
            if (e.Own) {
                if (RecordOwner(e.Rec) == Records())
                    DeleteRecord(e.Rec);
                continue;
            }
            // A missing record is looked up by the remembered key. If the source has no such row
            // either, there is nothing left to delete.
            TbuRecord src = e.Rec ? e.Rec : FindSourceByKey(e.Key);
            if (!src || e.Failed)
                continue;
            if (sourceBuffer)
                sourceBuffer->UserDelete(src);
            else
                FSource->DeleteRecord(src);
        }
        FRecsToDelete.clear();
        const TSourceMap map = SourceMap();
        // A copy of the list, so the loop does not depend on the record set staying unchanged
        // while rows are posted and linked.
        const QList<TbuRecord> rows(Records()->begin(), Records()->end());
        for (TbuRecord r : rows) {
            // A failed row keeps its flag and its link, and its values do not reach the source.
            if (IsBatchFailed(r))
                continue;
            const TBufferRecordFlag flag = GetRecordFlag(r);
            if (flag == brfUpdated) {
                TbuRecord src = GetOriginalRecord(r);
                if (!src && FOrigKeys.contains(r))
                    src = FindSourceByKey(FOrigKeys.value(r));
                if (src) {
                    if (sourceBuffer) {
                        TbuRecord e = sourceBuffer->UserEdit(src);
                        CopyRecordFromSourceContainer(e, r);
                        sourceBuffer->UserPost();
                    } else {
                        for (int i = 0; i < map.Source.size(); ++i)
                            map.Source[i]->CopyFrom(src, map.Mine[i], r);
                        FSource->UpdateRecord(src);
                    }
                    // Renews the remembered key and loaded values from the source row. Without
                    // this the next update would be compared with, and guarded by, values the
                    // database no longer holds.
                    LinkToSource(r, src, map);
                }
                SetRecordFlag(r, brfNone);
            } else if (flag == brfInserted) {
                TbuRecord src;
                if (sourceBuffer) {
                    src = sourceBuffer->UserInsert();
                    for (int i = 0; i < map.Source.size(); ++i)
                        map.Source[i]->CopyFrom(src, map.Mine[i], r);
                    // The posted record is the one to link to, so src is replaced by what UserPost
                    // returns; if that is null, the row is left without a source record.
                    src = sourceBuffer->UserPost();
                } else {
                    src = FSource->CreateRecord(rimNone);
                    for (int i = 0; i < map.Source.size(); ++i)
                        map.Source[i]->CopyFrom(src, map.Mine[i], r);
                    FSource->AddRecord(src);
                }
                SetRecordFlag(r, brfNone);
                if (src)
                    LinkToSource(r, src, map);
                else
                    SetOriginalRecord(r, src);
            }
        }
    } catch (...) {
        // The flag must also fall when an exception passes through, or the buffer would go on as
        // if an apply were running.
        FApplying = false;
        throw;
    }
    FApplying = false;
    FModified = false;
}

// The database goes first: if it raises, the source is not reached and still shows the old rows.
void TswContainerBuffer::ApplyBatch(bool ApplyOnDB, bool AutoCommit)
{
    if (ApplyOnDB)
        ApplyBatchOnDBSide(AutoCommit, rmAuto, false, AllBatchOperations);
    ApplyBatchOnAppSide();
}

// Failed rows do not raise here; they are collected and the user decides. True means the result
// was accepted or nothing failed. Without beAutoCommitRollback the transaction stays open, and the
// caller has to end it according to the returned value.
bool TswContainerBuffer::ApplyBatchWithCheckErrors(TBatchErrorsViewOptions AOptions)
{
    // Returned keys are asked for only when the source is to be synchronised. Committing is held
    // back until the failed rows have been shown.
    ApplyBatchOnDBSide(false, AOptions.testFlag(beAutoSyncWithSource) ? rmAuto : rmNone, true, AllBatchOperations);
    bool result = true;
    if (BatchErrorsRecords()->RecordCount() > 0) {
        TShowBatchErrorsOptions o;
        o.Buffer = this;
        o.ForceShowErrors = AOptions.testFlag(beForceShowErrors);
        // With only a cancel button the window is just shown: the result is false whatever the
        // hook returns.
        o.OnlyCancelButton = AOptions.testFlag(beOnlyCancelButton);
        // Without a window to ask, failed rows are not accepted.
        result = ShowBatchErrorsHook ? ShowBatchErrorsHook(o) && !o.OnlyCancelButton : false;
        FreeStandIns();
    }
    if (AOptions.testFlag(beAutoCommitRollback)) {
        if (result)
            DBConnection()->Commit();
        else
            DBConnection()->Rollback();
    }
    // Runs after the commit, so the source takes over changes only once the database has kept
    // them. A rejected batch leaves the source and the row flags untouched.
    if (AOptions.testFlag(beAutoSyncWithSource) && result)
        ApplyBatchOnAppSide();
    return result;
}

bool TswContainerBuffer::ApplyBatchWithCheckErrors(bool AutoCommitRollback, bool SyncWithSourceContainer)
{
    TBatchErrorsViewOptions o;
    if (AutoCommitRollback)
        o |= beAutoCommitRollback;
    if (SyncWithSourceContainer)
        o |= beAutoSyncWithSource;
    return ApplyBatchWithCheckErrors(o);
}

// The table is the one the source refers to. The delete has no condition and removes all rows
// visible to the session within the current transaction; cmByCommit relies on a temporary table
// that empties itself on commit.
void TswContainerBuffer::ClearTmpTable(TClearMode ClearMode)
{
    TbuDBConnection *conn = DBConnection();
    switch (ClearMode) {
    case cmByDelete:
        conn->Execute(QStringLiteral("delete from ") + FSource->RefName(), {}, static_cast<TbuBindVariables *>(nullptr));
        break;
    case cmByTruncate:
        conn->Execute(QStringLiteral("truncate table ") + FSource->RefName(), {},
                      static_cast<TbuBindVariables *>(nullptr));
        break;
    case cmByCommit: conn->Commit(); break;
    }
}

void TswContainerBuffer::ApplyBatchSQLOnly(bool AutoCommit, TBufferScriptSuffix Suffix)
{
    // Clearing happens before the rows are sent, so the table ends up with just this batch.
    // bssCommit also commits whatever the open transaction already contained.
    if (Suffix == bssCommit)
        ClearTmpTable(cmByCommit);
    else if (Suffix == bssClear)
        ClearTmpTable(cmByDelete);
    ApplyBatchOnDBSide(AutoCommit, rmNone, false, AllBatchOperations);
}

void TswContainerBuffer::ApplyBindedSQL(TbuRecord ARecord, const QString &Query, bool AutoCommit)
{
    ApplyBindedSQL(QList<TbuRecord>{ARecord}, Query, AutoCommit);
}

void TswContainerBuffer::ApplyBindedSQL(const QList<TbuRecord> &RecordsList, const QString &Query, bool AutoCommit)
{
    // CreateByQuery rewrites placeholders containing "$", so it works on a copy, and that copy
    // must be the text executed.
    QString text = Query;
    std::unique_ptr<TBindParams> params = TBindParams::CreateByQuery(this, text, odIn);
    ApplyBindedSQL(RecordsList, text, *params, AutoCommit, false);
}

// Runs the caller's statement once per listed record, whatever the record's flag. It sets no
// savepoint and rolls nothing back: after an exception the transaction is the caller's to end. A
// statement without parameters is refused by ExecuteRows unless the list is empty.
void TswContainerBuffer::ApplyBindedSQL(const QList<TbuRecord> &RecordsList, const QString &Query,
                                        const TBindParams &BindParams, bool AutoCommit, bool BatchErrors)
{
    TbuDBConnection *conn = DBConnection();
    if (RecordsList.isEmpty()) {
        if (AutoCommit)
            conn->Commit();
        return;
    }
    if (BatchErrors)
        FreeStandIns();
    ExecuteRows(Query, BindParams, RecordsList, nullptr, 0, AutoCommit, BatchErrors);
}
