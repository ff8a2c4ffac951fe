// The work behind a container's user editing and posting (TbuContainerPoster): the edit protocol,
// the generated insert, update and delete, reselects, row locks, copies by foreign key and deletes
// by template.

#include "containers/container_poster.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/str_utils.h"
#include "base/xml_document.h"
#include "containers/array_cells.h"
#include "containers/container_actions.h"
#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"
#include "containers/write_routines.h"
#include "ground/db_error.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace {

// Gives the connection of the container's database, or throws with the container's name when
// either is missing, so the callers here use the result without checking it.
TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    TbuDBConnection *conn = C->Database() ? C->Database()->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(C->Name()));
    return conn;
}

// The text of ERecordChanged, thrown when a guarded update or a generated delete finds no row.
const QString kChangedByOther = QStringLiteral("Запись изменена или удалена другим пользователем");

// The server names no column when a value is longer than its column allows (ORA-12899 "value too
// long for type character varying(128)"): the written text fields longer than that limit are
// named here by their captions, in one line; empty when the message gives no limit or no field
// of the record exceeds it.
QString TooLongFieldsText(TbuDataContainer &C, TbuRecord ARec, const QString &AMessage)
{
    // Static, so the pattern is compiled once. In "character varying(128)" the match starts at
    // "varying", because the digits must follow the type word directly, and 128 is captured.
    static const QRegularExpression limit(QStringLiteral(R"(\b(?:varying|character|char)\((\d+)\))"));
    const QRegularExpressionMatch m = limit.match(AMessage);
    if (!m.hasMatch() || !ARec)
        return QString();
    const qsizetype max = m.captured(1).toLongLong();
    // Each column's own limit from the catalogue, so that a long text of a column without one is
    // not blamed; when it cannot be read, the server's limit stands for every text field.
    QHash<QString, qsizetype> limits;
    bool known = false;
    try {
        // Splits the table name for the catalogue: "app.orders" gives table "orders" and schema
        // "app". A plain "orders" gives an empty schema, bound below as null, which makes the
        // query search the current schemas instead. Everything is lowered because the names are
        // compared in lower case.
        const QString table = C.RefName().section(u'.', -1).toLower();
        const QString schema = C.RefName().contains(u'.') ? C.RefName().section(u'.', 0, -2).toLower() : QString();
        std::unique_ptr<TbuDBRecords> r = ConnOf(&C)->Select(
            QStringLiteral("select lower(column_name::text), coalesce(character_maximum_length, 0) "
                           "from information_schema.columns where table_name = :1 "
                           "and (table_schema = :2 or (:2 is null and table_schema = any(current_schemas(false))))"),
            TbuDBQueryOptions(), QVariantList{table, schema.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : schema});
        // A column without a length limit arrives as 0. The flag is set only once a row has been
        // read, so a lookup that finds no columns counts as unread, just like one that fails.
        for (; r && !r->Eof(); r->Next()) {
            limits.insert(r->GetAsString(0), qsizetype(r->GetAsInteger(1)));
            known = true;
        }
    } catch (const std::exception &) {
    }
    QStringList named;
    const TInternalFieldList &fields = C.DataFields();
    for (int i = 0; i < fields.Count(); ++i) {
        TbuField *f = fields[i];
        const TbuDataType t = f->DataType();
        if ((t != ftuString && t != ftuWideString && t != ftuChar) || f->IsIgnored() || f->IsNull(ARec))
            continue;
        const qsizetype length = f->GetAsWString(ARec).size();
        // A field that is not a column of the table gets -1 and drops out below, as does an
        // unlimited column with 0. For a server limit of 128, a 140 character text is named if its
        // column allows 128, while a column limited to 50 is passed over, since the message is not
        // about it.
        const qsizetype column = known ? limits.value(f->RefName().toLower(), -1) : max;
        if (column > 0 && column == max && length > max)
            named << QStringLiteral("Поле \"%1\": значение длиной %2 символов больше допустимых %3")
                         .arg(f->Caption().isEmpty() ? f->Name() : f->Caption())
                         .arg(length)
                         .arg(max);
    }
    return named.join(QStringLiteral("; "));
}

// Runs a write of the record; a value too long for its column is refused naming its field.
template <class F>
void WriteNamingTooLongFields(TbuDataContainer &C, TbuRecord ARec, F &&AWrite)
{
    // AWrite runs once and is not repeated. On failure the same error goes on, or one with a
    // better text, so the caller's handling does not change.
    try {
        AWrite();
    } catch (const EDBError &e) {
        if (e.OraCode() != 12899)
            throw;
        const QString named = TooLongFieldsText(C, ARec, e.Message());
        if (named.isEmpty())
            throw;
        // The new error keeps the database kind and the code, so code further up can still
        // recognise it as a value that is too long.
        throw EDBError(named, e.DBKind(), e.OraCode());
    }
}

// Keys that are really keys: without one the where clause falls back to all fields and may match several rows.
bool HasRealKey(const TbuFieldPtrList &AKeys)
{
    // One field with either option is enough: the where clause is then taken to name a single row.
    for (TbuField *f : AKeys)
        if (f->HasOption(ffuPrimaryKey) || f->HasOption(ffuSQLWhere))
            return true;
    return false;
}

// A where clause over non-key fields must name one row before anything is written.
void CheckSingleRow(TbuDataContainer *C, const TbuFieldPtrList &AKeys, TbuRecord ARec, TSQLQueryOptions AOptions)
{
    // With a real key the extra count query is saved.
    if (HasRealKey(AKeys))
        return;
    // The count is a statement of its own, so its variables are numbered from 1 and kept apart
    // from those of the write that follows.
    TbuBindVariables vars;
    TbuFieldPtrList keys, nulls;
    int pos = 1;
    TbvxSQLHelper::PrepareKeyValues(C, AOptions, ARec, &vars, keys, nulls, pos);
    const qint64 n = ConnOf(C)
                         ->Select(QStringLiteral("select count(*) from ") + C->RefName() + QStringLiteral(" where ")
                                      + TbvxSQLHelper::SQLFieldsBindsForWhere(keys, nulls, 0, true),
                                  &vars)
                         .toLongLong();
    // Zero rows pass here. The write itself then touches nothing, and its caller reports that as a
    // record changed by someone else.
    if (n > 1)
        throw Exception(
            QStringLiteral("%1: the record is not unique in %2 (%3 rows)").arg(C->Name(), C->RefName()).arg(n));
}

// Runs a generated write; a row lock of another session that outlasts the lock wait of the
// connection is the record-locked error.
int ExecuteWrite(TbuDBConnection *AConn, const QString &AQuery, TbuDBQueryOptions AOptions, TbuBindVariables *AVars)
{
    try {
        return AConn->Execute(AQuery, AOptions, AVars);
    } catch (const Exception &e) {
        // An error that already is ERecordLocked is rethrown as it stands; another exception that
        // means the same is turned into that type, so callers need to catch just one.
        if (ERecordLocked::IsRecordLockedException(e) && !dynamic_cast<const ERecordLocked *>(&e))
            ERecordLocked::RaiseError();
        throw;
    }
}

// Copies the current row of R into ARec by column name. Columns without a field of that name, and
// fields that are not of kind fkData, are skipped, so the query may return more than the container
// holds.
void CopyColumns(TbuDataContainer *C, TbuDBRecords *R, TbuRecord ARec)
{
    for (int col = 0; col < R->FieldCount(); ++col) {
        TbuField *f = C->Fields()->FindFieldRef(R->GetFieldName(col));
        if (f && f->FieldKind() == fkData)
            CopyDBRecordsValueToField(R, col, f, ARec);
    }
}

// A generated statement's text follows from the table, the names and types of its columns and
// the list each column is in: posting one record after another makes the same few texts, so
// they are kept, per thread, matched on all of that (a changed name or type makes a new text).
class TPostTexts
{
public:
    using TLists = std::initializer_list<const TbuFieldPtrList *>;

    // Returns the kept text if kind, table and lists all match, otherwise calls AMake and keeps
    // its result. Whatever else AMake's text depends on must be worked into AKind, or a text made
    // for another case would be returned.
    template <class TMake>
    QString Get(int AKind, const QString &ATable, TLists ALists, TMake AMake)
    {
        for (const TEntry &e : FEntries)
            if (Matches(e, AKind, ATable, ALists))
                return e.Text;
        const QString text = AMake();
        TEntry e{AKind, ATable, {}, {}, text};
        for (const TbuFieldPtrList *l : ALists) {
            e.Counts.push_back(int(l->size()));
            for (TbuField *f : *l)
                e.Fields.push_back({f, f->RefName(), f->DataType()});
        }
        // Once the 32 places are taken, new entries overwrite old ones in turn: the 33rd text goes
        // to place 0, the 34th to place 1, and so on. A text that is dropped this way is simply
        // made again when next needed.
        if (FEntries.size() < kEntries)
            FEntries.push_back(std::move(e));
        else
            FEntries[FNext++ % kEntries] = std::move(e);
        return text;
    }

private:
    static constexpr size_t kEntries = 32;
    struct TField
    {
        // Used for comparison only and not followed, so an entry may outlive the field it was made
        // from. Name and type are kept beside it because a field can change them, or a new field
        // can come to lie at the same address.
        const TbuField *Field;
        QString Name;
        TbuDataType Type;
    };
    struct TEntry
    {
        int Kind;
        QString Table;
        // The length of each list in order. Fields holds all lists end to end, so without the
        // lengths the lists {a, b}, {} and {a}, {b} would look alike, though they need different
        // statements.
        std::vector<int> Counts;
        std::vector<TField> Fields;
        QString Text;
    };

    static bool Matches(const TEntry &E, int AKind, const QString &ATable, TLists ALists)
    {
        if (E.Kind != AKind || E.Counts.size() != ALists.size() || E.Table != ATable)
            return false;
        // The length of each list is compared before its fields are read, which keeps the index
        // into E.Fields within bounds.
        size_t at = 0, list = 0;
        for (const TbuFieldPtrList *l : ALists) {
            if (E.Counts[list++] != int(l->size()))
                return false;
            for (TbuField *f : *l) {
                const TField &k = E.Fields[at++];
                if (k.Field != f || k.Type != f->DataType() || k.Name != f->RefName())
                    return false;
            }
        }
        return true;
    }

    std::vector<TEntry> FEntries;
    size_t FNext = 0;
};

TPostTexts &PostTexts()
{
    // One store per thread, so no locking is needed.
    thread_local TPostTexts texts;
    return texts;
}

} // namespace

// ---------------------------------------------------------------- edit protocol

TbuRecord TbuContainerPoster::UserInsert(TbuDataContainer &C)
{
    // Drops an edit that is still open, destroying its working record. It also clears
    // FUserOrigRecord, which UserEditModeEx relies on to tell a plain insert from a copy.
    C.UserCancel();
    C.FUserNewRecord = C.CreateRecord(rimUserDefault);
    C.FUserEditMode = uemInsert;
    return C.FUserNewRecord;
}

// Starts an edit on a separate copy of ARecord. The original keeps the loaded values, which
// SQLUpdateRecord later needs to find the row and to see whether another session changed it.
TbuRecord TbuContainerPoster::UserEdit(TbuDataContainer &C, TbuRecord ARecord)
{
    C.UserCancel();
    if (C.FDatabase && C.FDatabase->AlwaysReselectBeforeEdit() && C.FDatabase->DBConnection() && C.IsSQLContainer()
        && !C.IsBuffer()) {
        try {
            // Reads into ARecord itself before the copy is made, so the original and the working
            // copy both start from the fresh values.
            C.SQLReselectRecord(ARecord, {});
        } catch (const std::exception &) {
            // The edit starts from the record as it is.
        }
    }
    C.FUserOrigRecord = ARecord;
    C.FUserNewRecord = C.CreateRecord(rimNone);
    C.CopyRecordFrom(C.FUserNewRecord, ARecord, true);
    C.FUserEditMode = uemEdit;
    return C.FUserNewRecord;
}

// Ends the open edit and returns the record that now holds the values: the new one after an
// insert, the original after an edit, null when no edit was open. If the write throws, the fields
// at the end are not reset, so the edit stays open with its values and can be posted again or
// cancelled.
TbuRecord TbuContainerPoster::UserPost(TbuDataContainer &C, TSQLQueryOptions AOptions)
{
    if (C.FUserEditMode == uemNone)
        return nullptr;
    if (C.FDatabase && C.FDatabase->AlwaysReselectAfterPost())
        AOptions |= sqoReselect;
    TbuRecord result = nullptr;
    if (C.FUserEditMode == uemInsert) {
        // A pending insert goes to memory only. Its flag makes UserProcessPending write it later
        // and makes UserDelete and UserClearPending drop it without a statement.
        if (AOptions.testFlag(sqoInsertPending)) {
            TbuRecordSet::SetRecordFlags(C.FUserNewRecord, rfPendingMask, rfInsertPending);
            C.AddRecord(C.FUserNewRecord);
        } else if (C.FRefName.isEmpty() || AOptions.testFlag(sqoNoSQLQuery)) {
            C.AddRecord(C.FUserNewRecord);
        } else {
            WriteNamingTooLongFields(C, C.FUserNewRecord, [&] { C.SQLInsertRecord(C.FUserNewRecord, AOptions); });
        }
        result = C.FUserNewRecord;
    } else {
        // A record still waiting for its insert has no row in the database, so an update would
        // find nothing. The new values go into the record in memory and reach the database with
        // the later insert.
        const bool pending = (TbuRecordSet::GetRecordFlags(C.FUserOrigRecord) & rfPendingMask) == rfInsertPending;
        if (pending || AOptions.testFlag(sqoNoSQLQuery) || C.FRefName.isEmpty()) {
            C.CopyRecordFrom(C.FUserOrigRecord, C.FUserNewRecord, true);
            C.UpdateRecord(C.FUserOrigRecord);
        } else {
            WriteNamingTooLongFields(C, C.FUserNewRecord,
                                     [&] { C.SQLUpdateRecord(C.FUserOrigRecord, C.FUserNewRecord, AOptions); });
        }
        // The working copy is no longer needed, its values having been taken over by the original.
        // In the insert case the working record is itself the result and must not be destroyed.
        C.DestroyRecord(C.FUserNewRecord);
        result = C.FUserOrigRecord;
    }
    C.FUserNewRecord = nullptr;
    C.FUserOrigRecord = nullptr;
    C.FUserEditMode = uemNone;
    return result;
}

// First half of a post in two steps: it only writes to the database. With sqoSQLOnly the records
// in memory stay as they are and no generated key is read back, and the edit stays open for
// UserPostOnAppSide or UserCancel.
void TbuContainerPoster::UserPostOnDBSide(TbuDataContainer &C)
{
    if (C.FUserEditMode == uemInsert)
        WriteNamingTooLongFields(C, C.FUserNewRecord, [&] { C.SQLInsertRecord(C.FUserNewRecord, sqoSQLOnly); });
    else if (C.FUserEditMode == uemEdit)
        WriteNamingTooLongFields(C, C.FUserNewRecord,
                                 [&] { C.SQLUpdateRecord(C.FUserOrigRecord, C.FUserNewRecord, sqoSQLOnly); });
}

// Second half of the post in two steps: takes the edited values into memory without any statement
// and closes the edit. Returns null when no edit was open.
TbuRecord TbuContainerPoster::UserPostOnAppSide(TbuDataContainer &C)
{
    TbuRecord result = nullptr;
    if (C.FUserEditMode == uemInsert) {
        C.AddRecord(C.FUserNewRecord);
        result = C.FUserNewRecord;
    } else if (C.FUserEditMode == uemEdit) {
        C.CopyRecordFrom(C.FUserOrigRecord, C.FUserNewRecord, true);
        C.UpdateRecord(C.FUserOrigRecord);
        C.DestroyRecord(C.FUserNewRecord);
        result = C.FUserOrigRecord;
    }
    C.FUserNewRecord = nullptr;
    C.FUserOrigRecord = nullptr;
    C.FUserEditMode = uemNone;
    return result;
}

// Closes the edit and destroys the working record. The original is only referred to here, so it is
// let go but not destroyed. Calling this with no edit open does no harm, and several methods here
// do so first.
void TbuContainerPoster::UserCancel(TbuDataContainer &C)
{
    if (C.FUserEditMode != uemNone && C.FUserNewRecord)
        C.DestroyRecord(C.FUserNewRecord);
    C.FUserNewRecord = nullptr;
    C.FUserOrigRecord = nullptr;
    C.FUserEditMode = uemNone;
}

void TbuContainerPoster::UserDelete(TbuDataContainer &C, TbuRecord ARecord, TSQLQueryOptions AOptions)
{
    C.UserCancel();
    // A pending insert was not yet written, so removing it from memory is enough.
    if ((TbuRecordSet::GetRecordFlags(ARecord) & rfPendingMask) == rfInsertPending)
        C.DeleteRecord(ARecord);
    else if (!C.FRefName.isEmpty())
        C.SQLDeleteRecord(ARecord, AOptions);
}

void TbuContainerPoster::UserProcessPending(TbuDataContainer &C, TSQLQueryOptions AOptions)
{
    TbuUpdateGuard guard(&C);
    // An open edit is dropped before the posting starts, so its values are not posted.
    C.UserCancel();
    // Taken before anything is posted, so the loop below does not reach records added meanwhile;
    // its second bound covers a list that has become shorter.
    const int count = C.FRecords->RecordCount();
    QList<TbuRecord> pending;
    for (int i = 0; i < count; ++i)
        if ((TbuRecordSet::GetRecordFlags(C.FRecords->At(i)) & rfPendingMask) == rfInsertPending)
            pending.append(C.FRecords->At(i));
    // Many records go pipelined; whatever that leaves pending goes one by one, which stops at
    // the failing record with its own error, the ones before it posted.
    if (pending.size() > 1)
        InsertPendingAsArrays(C, pending, AOptions);
    for (int i = 0; i < count && i < C.FRecords->RecordCount(); ++i) {
        TbuRecord r = C.FRecords->At(i);
        if ((TbuRecordSet::GetRecordFlags(r) & rfPendingMask) == rfInsertPending) {
            C.SQLInsertRecord(r, AOptions);
            // With sqoSQLOnly the insert returns before InsertDone, which would otherwise clear
            // the flag, so it is cleared here to keep the record from being posted twice.
            TbuRecordSet::SetRecordFlags(r, rfPendingMask, 0);
        }
    }
}

void TbuContainerPoster::UserClearPending(TbuDataContainer &C)
{
    TbuUpdateGuard guard(&C);
    C.UserCancel();
    // Runs backwards, because each deletion moves the later records down by one and a forward loop
    // would skip the next one.
    for (int i = C.FRecords->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = C.FRecords->At(i);
        if ((TbuRecordSet::GetRecordFlags(r) & rfPendingMask) == rfInsertPending)
            C.DeleteRecord(r);
    }
}

// Marks the records that waited for a commit as settled. It works on the flags in memory and sends
// nothing to the database.
void TbuContainerPoster::UserCommit(TbuDataContainer &C)
{
    TbuUpdateGuard guard(&C);
    for (TbuRecord r : *C.FRecords)
        if (TbuRecordSet::GetRecordFlags(r) & rfCommitPending)
            TbuRecordSet::SetRecordFlags(r, rfCommitPending, 0);
}

// Takes the records that waited for a commit out of memory, from the end so that deletions do not
// shift those still to be looked at. It sends no rollback itself.
void TbuContainerPoster::UserRollback(TbuDataContainer &C)
{
    TbuUpdateGuard guard(&C);
    for (int i = C.FRecords->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = C.FRecords->At(i);
        if (TbuRecordSet::GetRecordFlags(r) & rfCommitPending)
            C.DeleteRecord(r);
    }
}

// Brings the records in line with how the transaction ended. After a commit just the marks go;
// after a rollback the inserted records leave memory; after a lost transaction they become pending
// inserts again.
void TbuContainerPoster::TransactionEnded(TbuDataContainer &C, TTransactionEnd How)
{
    if (C.FTxInserted) {
        TbuUpdateGuard guard(&C);
        TbuFieldPtrList keys;
        // The key fields are needed only for a lost transaction, where keys given by the database
        // have to be emptied.
        if (How == teLost)
            for (TbuField *f : TbvxSQLHelper::GetKeyFieldsForReturn(&C))
                if (f->HasOption(ffuPrimaryKey))
                    keys.append(f);
        // Collected first, because DeleteRecord below changes the list that is being walked.
        QList<TbuRecord> posted;
        for (TbuRecord r : *C.FRecords)
            if (TbuRecordSet::GetRecordFlags(r) & rfPostedInTransaction)
                posted.append(r);
        for (TbuRecord r : posted) {
            // Read before the marks are cleared, since rfKeyFromDatabase is still needed further
            // down.
            const quint32 flags = TbuRecordSet::GetRecordFlags(r);
            TbuRecordSet::SetRecordFlags(r, rfPostedInTransaction | rfKeyFromDatabase, 0);
            if (How == teRolledBack) {
                // Undone on purpose: the row goes from memory, as UserRollback takes it. Without
                // an owner no record set frees it, and a caller that still holds it sees it has none.
                SetRecordOwner(r, nullptr);
                C.DeleteRecord(r);
                // Kept here so that the record, which no longer has an owner, can still be reached
                // by the container.
                C.FRolledBack.push_back(r);
                continue;
            }
            if (How != teLost)
                continue;
            // Not in the database: a pending insert again, to be posted anew.
            TbuRecordSet::SetRecordFlags(r, rfPendingMask, rfInsertPending);
            // A key the database gave out is emptied so that the next insert asks for a new one. A
            // key that was set by the program stays.
            if (flags & rfKeyFromDatabase)
                for (TbuField *f : keys)
                    f->SetNull(r);
            C.UpdateRecord(r);
        }
    }
    // Updates and deletes of the transaction are undone: the container reads the rows again.
    if (How != teCommitted && C.FTxChanged)
        C.Invalidate();
    C.FTxInserted = false;
    C.FTxChanged = false;
}

TUserEditModeEx TbuContainerPoster::UserEditModeEx(const TbuDataContainer &C)
{
    switch (C.FUserEditMode) {
    case uemInsert:
        // UserInsert leaves FUserOrigRecord null, so an original present in insert mode means the
        // new record was made from an existing one.
        return C.FUserOrigRecord ? umeNewAsCopy : umeNew;
    case uemEdit:
        return umeEdit;
    default:
        return umeNone;
    }
}

// ---------------------------------------------------------------- database writes

void TbuContainerPoster::SQLInsertRecord(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options)
{
    // Three ways are tried in order: a write routine, then the "sql:insert" action, and the
    // generated statement if neither is there. They share the steps before and after. With
    // sqoSQLOnly the method ends before the record in memory is added or marked.
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(&C, Options, ctx);
    if (const QString routine = FindWriteRoutine(&C, wkInsert); !routine.isEmpty()) {
        RunWriteRoutine(&C, routine, NewRec, nullptr, SQLOptionsToDBOptions(Options));
        // The key is treated as given by the database, so TransactionEnded empties it if the
        // transaction is lost.
        TbuRecordSet::SetRecordFlags(NewRec, rfKeyFromDatabase, rfKeyFromDatabase);
    } else if (!C.Actions()->Execute(QStringLiteral("sql:insert"), NewRec, SQLOptionsToDBOptions(Options))) {
        TbuBindVariables vars;
        int pos = 1;
        TbuFieldPtrList fields, returned;
        TbvxSQLHelper::PrepareInsertValues(&C, Options, NewRec, &vars, fields, pos);
        // Asks back only for primary key fields that are still null; a key already set goes in as
        // an ordinary value. These out variables are added after all the input ones, and the
        // reading below depends on that order.
        if (!Options.testFlag(sqoSQLOnly))
            for (TbuField *f : TbvxSQLHelper::GetKeyFieldsForReturn(&C))
                if (f->HasOption(ffuPrimaryKey) && f->IsNull(NewRec)) {
                    returned.append(f);
                    vars.Add(f->DataType(), QString::number(pos++), btOut);
                }
        // Kind 0 stands for inserts; the updates use odd numbers, so the two cannot be mixed up.
        const QString sql = PostTexts().Get(0, C.RefName(), {&fields, &returned}, [&] {
            return TbvxSQLHelper::GenerateInsertQuery(&C, fields, returned);
        });
        ExecuteWrite(ConnOf(&C), sql, SQLOptionsToDBOptions(Options), &vars);
        for (int i = 0; i < returned.size(); ++i) {
            // The returned keys are the last variables. With five variables, two of them returned,
            // the keys are at indexes 3 and 4.
            TbuBindVariable *v = vars.At(vars.Count() - int(returned.size()) + i);
            if (v->IsNull())
                returned[i]->SetNull(NewRec);
            else
                returned[i]->SetAsVariant(NewRec, v->AsVariant());
        }
        if (!returned.isEmpty())
            TbuRecordSet::SetRecordFlags(NewRec, rfKeyFromDatabase, rfKeyFromDatabase);
    }
    ctx.InsertedCnt = 1;
    TbvxSQLHelper::AfterDMLOperation(&C, ctx);
    if (Options.testFlag(sqoSQLOnly))
        return;
    // Must come after the returned key has been stored, because the reselect finds the row by the
    // key values in the record.
    if (Options.testFlag(sqoReselect))
        C.SQLReselectRecord(NewRec, {});
    InsertDone(C, NewRec, Options);
}

// For a single record: asks the connection whether a transaction is open and passes the answer on.
// InsertPendingAsArrays asks once per call instead and uses the other overload for each record.
void TbuContainerPoster::InsertDone(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options)
{
    const bool inTransaction = ConnOf(&C)->InTransaction();
    if (inTransaction)
        FollowInserts(C);
    InsertDone(C, NewRec, Options, inTransaction);
}

void TbuContainerPoster::FollowInserts(TbuDataContainer &C)
{
    // Without this mark TransactionEnded skips its search for inserted records.
    C.FTxInserted = true;
    C.FDatabase->FollowTransactions();
}

void TbuContainerPoster::InsertDone(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options,
                                    bool InTransaction)
{
    // Clears the whole pending state first; rfCommitPending, which belongs to the same mask, may
    // be set again at the end.
    TbuRecordSet::SetRecordFlags(NewRec, rfPendingMask, 0);
    // Until the commit the row lives only in the transaction.
    if (InTransaction)
        TbuRecordSet::SetRecordFlags(NewRec, rfPostedInTransaction, rfPostedInTransaction);
    // A record that has an owner is already in a record set, and adding it again would list it
    // twice.
    if (RecordOwner(NewRec))
        return;
    C.AddRecord(NewRec);
    if (Options.testFlag(sqoCommitPending))
        TbuRecordSet::SetRecordFlags(NewRec, rfPendingMask, rfCommitPending);
}

// Posts the pending records with as few calls as it can. Returns false when this way does not
// apply or a call fails. Records posted by earlier calls keep their new state, and the others stay
// pending, so the caller can go on from the flags alone.
bool TbuContainerPoster::InsertPendingAsArrays(TbuDataContainer &C, const QList<TbuRecord> &ARecords,
                                               TSQLQueryOptions AOptions)
{
    // Inserts that run an action, reselect, or go through a view's apply routine keep their own way.
    if (C.FRefName.isEmpty() || AOptions.testFlag(sqoSQLOnly) || AOptions.testFlag(sqoReselect)
        || C.Actions()->FindByName(QStringLiteral("sql:insert")) || !FindWriteRoutine(&C, wkInsert).isEmpty())
        return false;
    {
        // The check works on a copy, so the options used for the real calls stay as the caller
        // gave them.
        TSQLQueryOptions probe = AOptions;
        TSQLOperationContext ctx;
        TbvxSQLHelper::BeforeDMLOperation(&C, probe, ctx);
        if (ctx.IsK4View && TbvxDataDictionary::IsApplyProcExists(ctx.ViewRecord))
            return false;
    }
    TbuDBConnection *conn = ConnOf(&C);
    const TbuFieldPtrList keys = TbvxSQLHelper::GetKeyFieldsForReturn(&C);
    // Neighbouring records that fill the same fields and want the same keys back, and so can share
    // one statement.
    struct Run {
        TbuFieldPtrList fields, returned;
        QList<TbuRecord> records;
    };
    QList<Run> runs;
    const TbuFieldPtrList insertable = TbvxSQLHelper::SQLInsertableFields(&C);
    // Which fields a sequence numbers and which keys may come back are the same for every record.
    const TbuFieldPtrList sequenced = TbvxSQLHelper::SequencedFields(&C, insertable);
    TbuFieldPtrList primary;
    for (TbuField *f : keys)
        if (f->HasOption(ffuPrimaryKey))
            primary.append(f);
    TbuFieldPtrList fields, returned;
    for (TbuRecord r : ARecords) {
        int pos = 1;
        // Emptied for each record, as the keys to be returned depend on which are null in that
        // record.
        returned.clear();
        // Only the fields: the values go into the array rows below.
        TbvxSQLHelper::PrepareInsertValues(insertable, sequenced, r, nullptr, fields, pos);
        for (TbuField *f : primary)
            if (f->IsNull(r))
                returned.append(f);
        // Only compares with the last run, so the records are posted in their given order. Field
        // lists X, X, Y, X therefore make three runs, not two.
        if (runs.isEmpty() || runs.last().fields != fields || runs.last().returned != returned)
            runs.append({fields, returned, {}});
        runs.last().records.append(r);
    }
    // The number of rows per call. With 100, a run of 250 records goes as 100, 100 and 50; without
    // a limit from the connection each run goes in one call.
    const int chunk = conn->PostCount() > 0 ? conn->PostCount() : int(ARecords.size());
    for (const Run &run : runs) {
        const QString sql = TbvxSQLHelper::GenerateInsertQuery(&C, run.fields, run.returned);
        QList<TDBArrayParam> params;
        int pos = 1;
        for (TbuField *f : run.fields)
            params.append({QString::number(pos++), TDBParamDirection::In, bvxcells::DBTypeOf(f->DataType())});
        for (TbuField *f : run.returned)
            params.append({QString::number(pos++), TDBParamDirection::Out, bvxcells::DBTypeOf(f->DataType())});
        // Input cells come first, then the returned keys. With three fields written and one key
        // returned, a row is four cells wide and the key comes back in cell 3.
        const int inCount = int(run.fields.size()), width = int(params.size());
        for (int from = 0; from < run.records.size(); from += chunk) {
            const int to = qMin(int(run.records.size()), from + chunk);
            // Each row made at its full width (out cells null) and filled in place.
            QList<QVariantList> rows;
            rows.reserve(to - from);
            for (int i = from; i < to; ++i)
                rows.emplaceBack(width);
            for (int i = from; i < to; ++i) {
                QVariant *cell = rows[i - from].data();
                for (int k = 0; k < inCount; ++k)
                    cell[k] = bvxcells::CellValue(run.fields[k], run.records[i]);
            }
            try {
                conn->ExecuteArray(sql, params, rows, false, AOptions.testFlag(sqoCommit));
            } catch (const std::exception &) {
                // Nothing of this call is kept; the records left pending go one by one.
                return false;
            }
            // Asked after the call, because what counts is whether the rows just written still
            // wait for a commit.
            const bool inTransaction = conn->InTransaction();
            if (inTransaction)
                FollowInserts(C);
            for (int i = from; i < to; ++i) {
                TbuRecord r = run.records[i];
                const QVariantList &row = rows[i - from];
                // The keys are stored before InsertDone, so that the record is complete when it is
                // marked as posted.
                for (int k = 0; k < run.returned.size(); ++k)
                    bvxcells::StoreValue(run.returned[k], r, row.value(inCount + k), params[inCount + k].Type);
                if (!run.returned.isEmpty())
                    TbuRecordSet::SetRecordFlags(r, rfKeyFromDatabase, rfKeyFromDatabase);
                InsertDone(C, r, AOptions, inTransaction);
            }
        }
    }
    return true;
}

void TbuContainerPoster::SQLUpdateRecord(TbuDataContainer &C, TbuRecord OldRec, TbuRecord NewRec,
                                         TSQLQueryOptions Options)
{
    // Nothing changed, so no statement, routine or action runs. A commit the caller asked for must
    // still happen, since it may cover earlier work of the transaction.
    if (C.IsEqualRecords(OldRec, NewRec, C.FDataFields)) {
        if (Options.testFlag(sqoCommit))
            ConnOf(&C)->Commit();
        return;
    }
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(&C, Options, ctx);
    TbuBindVariables vars;
    int pos = 1;
    TbuFieldPtrList set, keys, nulls;
    const QString routine = FindWriteRoutine(&C, wkUpdate);
    if (!routine.isEmpty())
        RunWriteRoutine(&C, routine, NewRec, OldRec, SQLOptionsToDBOptions(Options));
    // A write routine takes precedence: when there is one, the action is not tried.
    const bool byAction = !routine.isEmpty()
        || C.Actions()->Execute(QStringLiteral("sql:update"), NewRec, OldRec, SQLOptionsToDBOptions(Options));
    if (!byAction)
        TbvxSQLHelper::PrepareUpdateValues(&C, Options, NewRec, OldRec, &vars, set, pos);
    if (byAction) {
        ctx.UpdatedCnt = 1;
    } else if (set.isEmpty()) {
        // The records differ, but in no field that is written, so there is nothing to send. The
        // new values are still taken over in memory below.
        if (Options.testFlag(sqoCommit))
            ConnOf(&C)->Commit();
    } else {
        // The keys come from OldRec, so the row is found even if the edit changed a key field.
        TbvxSQLHelper::PrepareKeyValues(&C, Options, OldRec, &vars, keys, nulls, pos);
        CheckSingleRow(&C, keys, OldRec, Options);
        // The written columns must still hold what was loaded: a row another session changed
        // meanwhile matches nothing, and its newer values are not overwritten.
        const TbuFieldPtrList guard = TbvxSQLHelper::GetGuardFields(set, keys);
        // The number of variables already used, from which the guard goes on counting. If pos has
        // reached 4, three are taken and the guard starts after them.
        const int guardFrom = pos - 1;
        TbvxSQLHelper::PrepareGuardValues(guard, OldRec, &vars, pos);
        // The guard's starting number is part of the text, so it goes into the kind: 3 gives kind
        // 7. Being always odd, it keeps apart from the 0 of inserts.
        const QString query = PostTexts().Get(1 + 2 * guardFrom, C.RefName(), {&set, &keys, &nulls, &guard}, [&] {
            QString text = TbvxSQLHelper::GenerateUpdateQuery(&C, set, keys, nulls, {}, true);
            if (!guard.isEmpty())
                text += QStringLiteral(" and ") + TbvxSQLHelper::SQLFieldsBindsForGuard(guard, guardFrom);
            return text;
        });
        const int rows = ExecuteWrite(ConnOf(&C), query, SQLOptionsToDBOptions(Options), &vars);
        // Thrown before OldRec is touched, so the loaded values and the user's edit both survive.
        if (rows == 0)
            throw ERecordChanged(kChangedByOther);
        ctx.UpdatedCnt = 1;
    }
    // Marks that the container must be read again if the transaction does not commit, because
    // OldRec is about to take values that would then be undone.
    if (ConnOf(&C)->InTransaction()) {
        C.FTxChanged = true;
        C.FDatabase->FollowTransactions();
    }
    TbvxSQLHelper::AfterDMLOperation(&C, ctx);
    if (Options.testFlag(sqoSQLOnly))
        return;
    // Reads into NewRec, so the copy below also brings values the database set itself into OldRec.
    if (Options.testFlag(sqoReselect))
        C.SQLReselectRecord(NewRec, {});
    C.CopyRecordFrom(OldRec, NewRec, true);
    C.UpdateRecord(OldRec);
}

void TbuContainerPoster::SQLDeleteRecord(TbuDataContainer &C, TbuRecord OldRec, TSQLQueryOptions Options)
{
    // Takes the same three ways as the insert: routine, action, generated statement. The record
    // leaves memory last, so a failed delete throws while it is still there.
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(&C, Options, ctx);
    if (const QString routine = FindWriteRoutine(&C, wkDelete); !routine.isEmpty()) {
        RunWriteRoutine(&C, routine, OldRec, OldRec, SQLOptionsToDBOptions(Options));
    } else if (!C.Actions()->Execute(QStringLiteral("sql:delete"), OldRec, SQLOptionsToDBOptions(Options))) {
        TbuBindVariables vars;
        int pos = 1;
        TbuFieldPtrList keys, nulls;
        TbvxSQLHelper::PrepareKeyValues(&C, Options, OldRec, &vars, keys, nulls, pos);
        // With a delete procedure of its own, the check for a single row and the check of the row
        // count are both left out.
        const bool ownProcedure = TbvxSQLHelper::HasDeleteProcedure(&C);
        if (!ownProcedure)
            CheckSingleRow(&C, keys, OldRec, Options);
        const int rows = ExecuteWrite(ConnOf(&C), TbvxSQLHelper::GenerateDeleteQuery(&C, keys, nulls, {}, true),
                                      SQLOptionsToDBOptions(Options), &vars);
        // A procedure reports no row count.
        if (!ownProcedure && rows == 0)
            throw ERecordChanged(kChangedByOther);
    }
    if (ConnOf(&C)->InTransaction()) {
        C.FTxChanged = true;
        C.FDatabase->FollowTransactions();
    }
    ctx.DeletedCnt = 1;
    TbvxSQLHelper::AfterDMLOperation(&C, ctx);
    // A record without an owner is in no record set, so there is nothing to take it out of.
    if (!Options.testFlag(sqoDontDelete) && RecordOwner(OldRec))
        C.DeleteRecord(OldRec);
}

void TbuContainerPoster::SQLReselectRecord(TbuDataContainer &C, TbuRecord Rec, TSQLQueryOptions Options)
{
    // Reads one row again by the key values in Rec and overwrites its fields. Exactly one row must
    // match; none or several throw.
    TbuBindVariables vars;
    int pos = 1;
    TbuFieldPtrList keys, nulls;
    TbvxSQLHelper::PrepareKeyValues(&C, Options, Rec, &vars, keys, nulls, pos);
    const QString query =
        C.SQLApplyMacros(C.SQLGetSelectQuery(QString(), true, false),
                         TbvxSQLHelper::SQLFieldsBindsForWhere(keys, nulls, 0, true), Options, QString());
    std::unique_ptr<TbuDBRecords> rows = ConnOf(&C)->Select(query, {}, &vars);
    int count = rows->RowCount();
    // The row count may be unknown (-1) or cover just the rows fetched so far. Then only the
    // presence of a first row is tested here, and a second one shows up at the Next below.
    if (count == -1 || !rows->IsAllRows()) {
        // Count what the cursor gives, up to two.
        count = rows->Eof() ? 0 : 1;
    }
    if (count != 1)
        throw Exception(QStringLiteral("RESELECT failed (rows = %1)").arg(count));
    CopyColumns(&C, rows.get(), Rec);
    rows->Next();
    if (!rows->Eof())
        throw Exception(QStringLiteral("RESELECT failed (rows = %1)").arg(2));
    // A record outside a record set, such as one just inserted and not yet added, gets the values
    // without an update notice.
    if (RecordOwner(Rec))
        C.UpdateRecord(Rec);
}

// ---------------------------------------------------------------- locks

void TbuContainerPoster::SQLLockByWhere(TbuDataContainer &C, const QString &Where)
{
    // Where goes into the statement as it stands, so its values must already be formatted as SQL.
    // With "nowait" a row held by another session fails at once instead of waiting, and that
    // failure is raised as the record-locked error.
    TbuDBConnection *conn = ConnOf(&C);
    try {
        // Opened as a cursor, the select takes the transaction that keeps its locks.
        conn->Select(QStringLiteral("select 1 from ") + C.SQLName() + QStringLiteral(" where ") + Where
                         + QStringLiteral(" for update nowait"),
                     {}, static_cast<TbuBindVariables *>(nullptr));
    } catch (const Exception &e) {
        conn->NotifyDbgMsg(e.Message());
        if (ERecordLocked::IsRecordLockedException(e))
            ERecordLocked::RaiseError();
        throw;
    }
}

void TbuContainerPoster::SQLLockByRecord(TbuDataContainer &C, TbuRecord ARecord)
{
    // The values are taken in the order of PKFields, which is the order in which SQLLockByPK pairs
    // them again.
    QVariantList values;
    for (TbuField *f : C.PKFields())
        values.append(f->GetAsVariant(ARecord));
    C.SQLLockByPK(values);
}

void TbuContainerPoster::SQLLockByPK(TbuDataContainer &C, const QVariantList &PKValues)
{
    TbuDBConnection *conn = ConnOf(&C);
    const TInternalFieldList &pk = C.PKFields();
    QStringList parts;
    // Fields and values are paired by position, up to the end of the shorter list.
    for (int i = 0; i < pk.Count() && i < PKValues.size(); ++i)
        parts.append(pk[i]->SQLName() + QStringLiteral(" = ") + conn->FormatValue(PKValues[i], true));
    // An empty condition would make an invalid statement, so a missing key is reported here by the
    // container's name.
    if (parts.isEmpty())
        throw Exception(QStringLiteral("[%1]: primary key not defined").arg(C.FName.toUpper()));
    C.SQLLockByWhere(parts.join(QLatin1String(" and ")));
}

// ---------------------------------------------------------------- copies and templates

int TbuContainerPoster::SQLCopyByFK(TbuDataContainer &C, TbuField *AFKField, const QVariant &ADstValue,
                                    const QVariant &ASrcValue, bool AutoCommit)
{
    // The case of one foreign key field, passed on as lists of one.
    return C.SQLCopyByFK(QList<TbuField *>{AFKField}, QVariantList{ADstValue}, QVariantList{ASrcValue}, AutoCommit);
}

int TbuContainerPoster::SQLCopyByFK(TbuDataContainer &C, const QList<TbuField *> &AFKFields,
                                    const QVariantList &ADstValues, const QVariantList &ASrcValues, bool AutoCommit)
{
    // An ignored container copies nothing, but the commit the caller asked for is still made, as
    // it may cover earlier work.
    if (C.IsIgnored()) {
        if (AutoCommit)
            ConnOf(&C)->Commit();
        return 0;
    }
    TSQLQueryOptions options = AutoCommit ? TSQLQueryOptions(sqoCommit) : TSQLQueryOptions();
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(&C, options, ctx);
    TInternalFieldList list;
    C.SQLFieldsList({}, TbuFieldOptions(ffuPrimaryKey | ffuSQLSkipInsert), list);
    TbuFieldPtrList copied;
    // The foreign key fields get their values from ADstValues, so they are left out of the copied
    // fields and do not appear twice in the insert.
    for (TbuField *f : list)
        if (!AFKFields.contains(f))
            copied.append(f);
    TbuBindVariables vars;
    // One numbering runs through both lists, targets first. With two key fields the new values are
    // :1 and :2 and the source values :3 and :4.
    int n = 1;
    for (const QVariant &v : ADstValues)
        vars.Add(QStringLiteral(":%1").arg(n++), v);
    for (const QVariant &v : ASrcValues)
        vars.Add(QStringLiteral(":%1").arg(n++), v);
    const int rows = ConnOf(&C)->Execute(TbvxSQLHelper::GenerateInsertIntoSelectFrom(&C, AFKFields, copied),
                                         SQLOptionsToDBOptions(options), &vars);
    ctx.InsertedCnt = rows;
    TbvxSQLHelper::AfterDMLOperation(&C, ctx);
    // The new rows exist only in the database, so the container is made to read again.
    if (rows > 0)
        C.Invalidate();
    return rows;
}

// Finds the text of a "sql:delete" node among the direct children of the container's XML. With an
// empty ID the first such node is taken; otherwise its id must match, ignoring ASCII case. Returns
// an empty string if none fits.
QString TbuContainerPoster::SQLGetDeleteQuery(TbuDataContainer &C, const QString &ID)
{
    C.SQLCheckIgnored();
    if (!C.FDOMNode)
        return QString();
    for (int i = 0; i < C.FDOMNode->ChildrenCount(); ++i) {
        TbuXMLNode *child = C.FDOMNode->Children(i);
        if (child->TagName() != "sql:delete")
            continue;
        if (!ID.isEmpty()) {
            TbuXMLAttr *attr = child->FindAttr("id");
            if (!attr || !SameTextAscii(QString::fromUtf8(attr->Value()), ID))
                continue;
        }
        return QString::fromUtf8(child->OwnText());
    }
    return QString();
}

int TbuContainerPoster::SQLDeleteRecordsA(TbuDataContainer &C, const QString &QueryId, const QString &ParamList,
                                          const QString &ValueList, bool AutoCommit, QChar Delimiter)
{
    // The parameters are put into the text of the template itself, so the statement runs without
    // bind variables. The result is what Execute returns; records in memory are not touched.
    QString query = C.SQLApplyParams(C.SQLGetDeleteQuery(QueryId), ParamList, ValueList, Delimiter, false, u'\'');
    query.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A failed statement is undone by the connection's own savepoint; earlier work of the
    // transaction stays.
    return ConnOf(&C)->Execute(query, AutoCommit ? TbuDBQueryOptions(qoAutoCommit) : TbuDBQueryOptions(),
                               static_cast<TbuBindVariables *>(nullptr));
}

QString TbuContainerPoster::FieldValueToSQLString(TbuDataContainer &C, TbuField *AField, TbuRecord ARecord)
{
    return AField->SQLStringValue(ARecord);
}

QString TbuContainerPoster::FieldValueToSQLCompString(TbuDataContainer &C, TbuField *AField, TbuRecord ARecord)
{
    // In SQL a comparison with null by "=" is not true even for a null value, so a null field
    // needs "is null" to find its rows.
    if (AField->SQLIsNull(ARecord))
        return AField->SQLName() + QStringLiteral(" is null");
    return AField->SQLName() + QStringLiteral(" = ") + AField->SQLStringValue(ARecord);
}
