// User editing of a container and the writes that post it to the database: generated insert,
// update and delete, reselects, row locks, copies by foreign key and deletes by template.

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/str_utils.h"
#include "base/xml_document.h"
#include "containers/container_actions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"
#include "ground/db_error.h"

namespace {

TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    TbuDBConnection *conn = C->Database() ? C->Database()->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(C->Name()));
    return conn;
}

const QString kChangedByOther = QStringLiteral("Запись изменена или удалена другим пользователем");

// Keys that are really keys: without one the where clause falls back to all fields and may match several rows.
bool HasRealKey(const TbuFieldPtrList &AKeys)
{
    for (TbuField *f : AKeys)
        if (f->HasOption(ffuPrimaryKey) || f->HasOption(ffuSQLWhere))
            return true;
    return false;
}

// A where clause over non-key fields must name one row before anything is written.
void CheckSingleRow(TbuDataContainer *C, const TbuFieldPtrList &AKeys, TbuRecord ARec, TSQLQueryOptions AOptions)
{
    if (HasRealKey(AKeys))
        return;
    TbuBindVariables vars;
    TbuFieldPtrList keys, nulls;
    int pos = 1;
    TbvxSQLHelper::PrepareKeyValues(C, AOptions, ARec, &vars, keys, nulls, pos);
    const qint64 n = ConnOf(C)
                         ->Select(QStringLiteral("select count(*) from ") + C->RefName() + QStringLiteral(" where ") +
                                      TbvxSQLHelper::SQLFieldsBindsForWhere(keys, nulls, 0, true),
                                  &vars)
                         .toLongLong();
    if (n > 1)
        throw Exception(QStringLiteral("%1: the record is not unique in %2 (%3 rows)").arg(C->Name(), C->RefName()).arg(n));
}

// Runs a generated write; a row lock of another session that outlasts the lock wait of the
// connection is the record-locked error.
int ExecuteWrite(TbuDBConnection *AConn, const QString &AQuery, TbuDBQueryOptions AOptions, TbuBindVariables *AVars)
{
    try {
        return AConn->Execute(AQuery, AOptions, AVars);
    } catch (const Exception &e) {
        if (ERecordLocked::IsRecordLockedException(e) && !dynamic_cast<const ERecordLocked *>(&e))
            ERecordLocked::RaiseError();
        throw;
    }
}

void CopyColumns(TbuDataContainer *C, TbuDBRecords *R, TbuRecord ARec)
{
    for (int col = 0; col < R->FieldCount(); ++col) {
        TbuField *f = C->Fields()->FindFieldRef(R->GetFieldName(col));
        if (f && f->FieldKind() == fkData)
            CopyDBRecordsValueToField(R, col, f, ARec);
    }
}

} // namespace

// ---------------------------------------------------------------- ERecordLocked

ERecordLocked::ERecordLocked()
    : Exception(QStringLiteral("Ошибка выполнения операции:\r\nЗапись заблокирована другим пользователем или приложением"))
{
}

bool ERecordLocked::IsRecordLockedException(const std::exception &E)
{
    if (dynamic_cast<const ERecordLocked *>(&E))
        return true;
    const auto *db = dynamic_cast<const EDBError *>(&E);
    return db && db->IsRecordLocked();
}

void ERecordLocked::RaiseError()
{
    throw ERecordLocked();
}

// ---------------------------------------------------------------- edit protocol

TbuRecord TbuDataContainer::UserInsert()
{
    UserCancel();
    FUserNewRecord = CreateRecord(rimUserDefault);
    FUserEditMode = uemInsert;
    return FUserNewRecord;
}

TbuRecord TbuDataContainer::UserEdit(TbuRecord ARecord)
{
    UserCancel();
    if (FDatabase && FDatabase->AlwaysReselectBeforeEdit() && FDatabase->DBConnection() && IsSQLContainer() &&
        !IsBuffer()) {
        try {
            SQLReselectRecord(ARecord, {});
        } catch (const std::exception &) {
            // The edit starts from the record as it is.
        }
    }
    FUserOrigRecord = ARecord;
    FUserNewRecord = CreateRecord(rimNone);
    CopyRecordFrom(FUserNewRecord, ARecord, true);
    FUserEditMode = uemEdit;
    return FUserNewRecord;
}

TbuRecord TbuDataContainer::UserPost(TSQLQueryOptions AOptions)
{
    if (FUserEditMode == uemNone)
        return nullptr;
    if (FDatabase && FDatabase->AlwaysReselectAfterPost())
        AOptions |= sqoReselect;
    TbuRecord result = nullptr;
    if (FUserEditMode == uemInsert) {
        if (AOptions.testFlag(sqoInsertPending)) {
            TbuRecordSet::SetRecordFlags(FUserNewRecord, rfPendingMask, rfInsertPending);
            AddRecord(FUserNewRecord);
        } else if (FRefName.isEmpty() || AOptions.testFlag(sqoNoSQLQuery)) {
            AddRecord(FUserNewRecord);
        } else {
            SQLInsertRecord(FUserNewRecord, AOptions);
        }
        result = FUserNewRecord;
    } else {
        const bool pending = (TbuRecordSet::GetRecordFlags(FUserOrigRecord) & rfPendingMask) == rfInsertPending;
        if (pending || AOptions.testFlag(sqoNoSQLQuery) || FRefName.isEmpty()) {
            CopyRecordFrom(FUserOrigRecord, FUserNewRecord, true);
            UpdateRecord(FUserOrigRecord);
        } else {
            SQLUpdateRecord(FUserOrigRecord, FUserNewRecord, AOptions);
        }
        DestroyRecord(FUserNewRecord);
        result = FUserOrigRecord;
    }
    FUserNewRecord = nullptr;
    FUserOrigRecord = nullptr;
    FUserEditMode = uemNone;
    return result;
}

void TbuDataContainer::UserPostOnDBSide()
{
    if (FUserEditMode == uemInsert)
        SQLInsertRecord(FUserNewRecord, sqoSQLOnly);
    else if (FUserEditMode == uemEdit)
        SQLUpdateRecord(FUserOrigRecord, FUserNewRecord, sqoSQLOnly);
}

TbuRecord TbuDataContainer::UserPostOnAppSide()
{
    TbuRecord result = nullptr;
    if (FUserEditMode == uemInsert) {
        AddRecord(FUserNewRecord);
        result = FUserNewRecord;
    } else if (FUserEditMode == uemEdit) {
        CopyRecordFrom(FUserOrigRecord, FUserNewRecord, true);
        UpdateRecord(FUserOrigRecord);
        DestroyRecord(FUserNewRecord);
        result = FUserOrigRecord;
    }
    FUserNewRecord = nullptr;
    FUserOrigRecord = nullptr;
    FUserEditMode = uemNone;
    return result;
}

void TbuDataContainer::UserCancel()
{
    if (FUserEditMode != uemNone && FUserNewRecord)
        DestroyRecord(FUserNewRecord);
    FUserNewRecord = nullptr;
    FUserOrigRecord = nullptr;
    FUserEditMode = uemNone;
}

void TbuDataContainer::UserDelete(TbuRecord ARecord, TSQLQueryOptions AOptions)
{
    UserCancel();
    if ((TbuRecordSet::GetRecordFlags(ARecord) & rfPendingMask) == rfInsertPending)
        DeleteRecord(ARecord);
    else if (!FRefName.isEmpty())
        SQLDeleteRecord(ARecord, AOptions);
}

void TbuDataContainer::UserProcessPending(TSQLQueryOptions AOptions)
{
    TbuUpdateGuard guard(this);
    UserCancel();
    const int count = FRecords->RecordCount();
    for (int i = 0; i < count && i < FRecords->RecordCount(); ++i) {
        TbuRecord r = FRecords->At(i);
        if ((TbuRecordSet::GetRecordFlags(r) & rfPendingMask) == rfInsertPending) {
            SQLInsertRecord(r, AOptions);
            TbuRecordSet::SetRecordFlags(r, rfPendingMask, 0);
        }
    }
}

void TbuDataContainer::UserClearPending()
{
    TbuUpdateGuard guard(this);
    UserCancel();
    for (int i = FRecords->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = FRecords->At(i);
        if ((TbuRecordSet::GetRecordFlags(r) & rfPendingMask) == rfInsertPending)
            DeleteRecord(r);
    }
}

void TbuDataContainer::UserCommit()
{
    TbuUpdateGuard guard(this);
    for (TbuRecord r : *FRecords)
        if (TbuRecordSet::GetRecordFlags(r) & rfCommitPending)
            TbuRecordSet::SetRecordFlags(r, rfCommitPending, 0);
}

void TbuDataContainer::UserRollback()
{
    TbuUpdateGuard guard(this);
    for (int i = FRecords->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = FRecords->At(i);
        if (TbuRecordSet::GetRecordFlags(r) & rfCommitPending)
            DeleteRecord(r);
    }
}

void TbuDataContainer::TransactionEnded(TTransactionEnd How)
{
    if (FTxInserted) {
        TbuUpdateGuard guard(this);
        TbuFieldPtrList keys;
        if (How == teLost)
            for (TbuField *f : TbvxSQLHelper::GetKeyFieldsForReturn(this))
                if (f->HasOption(ffuPrimaryKey))
                    keys.append(f);
        QList<TbuRecord> posted;
        for (TbuRecord r : *FRecords)
            if (TbuRecordSet::GetRecordFlags(r) & rfPostedInTransaction)
                posted.append(r);
        for (TbuRecord r : posted) {
            const quint32 flags = TbuRecordSet::GetRecordFlags(r);
            TbuRecordSet::SetRecordFlags(r, rfPostedInTransaction | rfKeyFromDatabase, 0);
            if (How != teLost)
                continue;
            // Not in the database: a pending insert again, to be posted anew.
            TbuRecordSet::SetRecordFlags(r, rfPendingMask, rfInsertPending);
            if (flags & rfKeyFromDatabase)
                for (TbuField *f : keys)
                    f->SetNull(r);
            UpdateRecord(r);
        }
    }
    if (How == teLost && FTxChanged)
        Invalidate();
    FTxInserted = false;
    FTxChanged = false;
}

TUserEditModeEx TbuDataContainer::UserEditModeEx() const
{
    switch (FUserEditMode) {
    case uemInsert:
        return FUserOrigRecord ? umeNewAsCopy : umeNew;
    case uemEdit:
        return umeEdit;
    default:
        return umeNone;
    }
}

// ---------------------------------------------------------------- database writes

void TbuDataContainer::SQLInsertRecord(TbuRecord NewRec, TSQLQueryOptions Options)
{
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(this, Options, ctx);
    if (!Actions()->Execute(QStringLiteral("sql:insert"), NewRec, SQLOptionsToDBOptions(Options))) {
        TbuBindVariables vars;
        int pos = 1;
        TbuFieldPtrList fields, returned;
        TbvxSQLHelper::PrepareInsertValues(this, Options, NewRec, &vars, fields, pos);
        if (!Options.testFlag(sqoSQLOnly))
            for (TbuField *f : TbvxSQLHelper::GetKeyFieldsForReturn(this))
                if (f->HasOption(ffuPrimaryKey) && f->IsNull(NewRec)) {
                    returned.append(f);
                    vars.Add(f->DataType(), QString::number(pos++), btOut);
                }
        ExecuteWrite(ConnOf(this), TbvxSQLHelper::GenerateInsertQuery(this, fields, returned),
                     SQLOptionsToDBOptions(Options), &vars);
        for (int i = 0; i < returned.size(); ++i) {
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
    TbvxSQLHelper::AfterDMLOperation(this, ctx);
    if (Options.testFlag(sqoSQLOnly))
        return;
    if (Options.testFlag(sqoReselect))
        SQLReselectRecord(NewRec, {});
    TbuRecordSet::SetRecordFlags(NewRec, rfPendingMask, 0);
    // Until the commit the row lives only in the transaction.
    if (ConnOf(this)->InTransaction()) {
        TbuRecordSet::SetRecordFlags(NewRec, rfPostedInTransaction, rfPostedInTransaction);
        FTxInserted = true;
        FDatabase->FollowTransactions();
    }
    if (RecordOwner(NewRec))
        return;
    AddRecord(NewRec);
    if (Options.testFlag(sqoCommitPending))
        TbuRecordSet::SetRecordFlags(NewRec, rfPendingMask, rfCommitPending);
}

void TbuDataContainer::SQLUpdateRecord(TbuRecord OldRec, TbuRecord NewRec, TSQLQueryOptions Options)
{
    if (IsEqualRecords(OldRec, NewRec, FDataFields)) {
        if (Options.testFlag(sqoCommit))
            ConnOf(this)->Commit();
        return;
    }
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(this, Options, ctx);
    TbuBindVariables vars;
    int pos = 1;
    TbuFieldPtrList set, keys, nulls;
    const bool byAction =
        Actions()->Execute(QStringLiteral("sql:update"), NewRec, OldRec, SQLOptionsToDBOptions(Options));
    if (!byAction)
        TbvxSQLHelper::PrepareUpdateValues(this, Options, NewRec, OldRec, &vars, set, pos);
    if (byAction) {
        ctx.UpdatedCnt = 1;
    } else if (set.isEmpty()) {
        if (Options.testFlag(sqoCommit))
            ConnOf(this)->Commit();
    } else {
        TbvxSQLHelper::PrepareKeyValues(this, Options, OldRec, &vars, keys, nulls, pos);
        CheckSingleRow(this, keys, OldRec, Options);
        // The written columns must still hold what was loaded: a row another session changed
        // meanwhile matches nothing, and its newer values are not overwritten.
        // Large objects are not compared (their loaded value may be a stand-in); times of day
        // have no second-rounding here.
        QStringList guard;
        for (TbuField *f : set) {
            const TbuDataType t = f->DataType();
            if (keys.contains(f) || t == ftuBLOB || t == ftuCLOB || t == ftuBFile || t == ftuObject ||
                t == ftuPointer || t == ftuTime)
                continue;
            if (f->SQLIsNull(OldRec)) {
                guard.append(f->RefName() + QStringLiteral(" is null"));
                continue;
            }
            const QString bind = u':' + QString::number(pos);
            vars.Add(t, QString::number(pos++), btIn)->SetAsVariant(f->SQLValue(OldRec));
            // Date-times travel to the second: the column is compared rounded alike.
            if (t == ftuDate || t == ftuDateTime)
                guard.append(QStringLiteral("date_trunc('second', %1 + interval '0.5 second') = %2").arg(f->RefName(), bind));
            else
                guard.append(f->RefName() + QStringLiteral(" = ") + bind);
        }
        QString query = TbvxSQLHelper::GenerateUpdateQuery(this, set, keys, nulls, {}, true);
        if (!guard.isEmpty())
            query += QStringLiteral(" and ") + guard.join(QLatin1String(" and "));
        const int rows = ExecuteWrite(ConnOf(this), query, SQLOptionsToDBOptions(Options), &vars);
        if (rows == 0)
            throw ERecordChanged(kChangedByOther);
        ctx.UpdatedCnt = 1;
    }
    if (ConnOf(this)->InTransaction()) {
        FTxChanged = true;
        FDatabase->FollowTransactions();
    }
    TbvxSQLHelper::AfterDMLOperation(this, ctx);
    if (Options.testFlag(sqoSQLOnly))
        return;
    if (Options.testFlag(sqoReselect))
        SQLReselectRecord(NewRec, {});
    CopyRecordFrom(OldRec, NewRec, true);
    UpdateRecord(OldRec);
}

void TbuDataContainer::SQLDeleteRecord(TbuRecord OldRec, TSQLQueryOptions Options)
{
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(this, Options, ctx);
    if (!Actions()->Execute(QStringLiteral("sql:delete"), OldRec, SQLOptionsToDBOptions(Options))) {
        TbuBindVariables vars;
        int pos = 1;
        TbuFieldPtrList keys, nulls;
        TbvxSQLHelper::PrepareKeyValues(this, Options, OldRec, &vars, keys, nulls, pos);
        const bool ownProcedure = TbvxSQLHelper::HasDeleteProcedure(this);
        if (!ownProcedure)
            CheckSingleRow(this, keys, OldRec, Options);
        const int rows = ExecuteWrite(ConnOf(this), TbvxSQLHelper::GenerateDeleteQuery(this, keys, nulls, {}, true),
                                      SQLOptionsToDBOptions(Options), &vars);
        // A procedure reports no row count.
        if (!ownProcedure && rows == 0)
            throw ERecordChanged(kChangedByOther);
    }
    if (ConnOf(this)->InTransaction()) {
        FTxChanged = true;
        FDatabase->FollowTransactions();
    }
    ctx.DeletedCnt = 1;
    TbvxSQLHelper::AfterDMLOperation(this, ctx);
    if (!Options.testFlag(sqoDontDelete) && RecordOwner(OldRec))
        DeleteRecord(OldRec);
}

void TbuDataContainer::SQLReselectRecord(TbuRecord Rec, TSQLQueryOptions Options)
{
    TbuBindVariables vars;
    int pos = 1;
    TbuFieldPtrList keys, nulls;
    TbvxSQLHelper::PrepareKeyValues(this, Options, Rec, &vars, keys, nulls, pos);
    const QString query = SQLApplyMacros(SQLGetSelectQuery(QString(), true, false),
                                         TbvxSQLHelper::SQLFieldsBindsForWhere(keys, nulls, 0, true), Options, QString());
    std::unique_ptr<TbuDBRecords> rows = ConnOf(this)->Select(query, {}, &vars);
    int count = rows->RowCount();
    if (count == -1 || !rows->IsAllRows()) {
        // Count what the cursor gives, up to two.
        count = rows->Eof() ? 0 : 1;
    }
    if (count != 1)
        throw Exception(QStringLiteral("RESELECT failed (rows = %1)").arg(count));
    CopyColumns(this, rows.get(), Rec);
    rows->Next();
    if (!rows->Eof())
        throw Exception(QStringLiteral("RESELECT failed (rows = %1)").arg(2));
    if (RecordOwner(Rec))
        UpdateRecord(Rec);
}

// ---------------------------------------------------------------- locks

void TbuDataContainer::SQLLockByWhere(const QString &Where)
{
    TbuDBConnection *conn = ConnOf(this);
    try {
        // Opened as a cursor, the select takes the transaction that keeps its locks.
        conn->Select(QStringLiteral("select 1 from ") + SQLName() + QStringLiteral(" where ") + Where +
                         QStringLiteral(" for update nowait"),
                     {}, static_cast<TbuBindVariables *>(nullptr));
    } catch (const Exception &e) {
        conn->NotifyDbgMsg(e.Message());
        if (ERecordLocked::IsRecordLockedException(e))
            ERecordLocked::RaiseError();
        throw;
    }
}

void TbuDataContainer::SQLLockByRecord(TbuRecord ARecord)
{
    QVariantList values;
    for (TbuField *f : PKFields())
        values.append(f->GetAsVariant(ARecord));
    SQLLockByPK(values);
}

void TbuDataContainer::SQLLockByPK(const QVariantList &PKValues)
{
    TbuDBConnection *conn = ConnOf(this);
    const TInternalFieldList &pk = PKFields();
    QStringList parts;
    for (int i = 0; i < pk.Count() && i < PKValues.size(); ++i)
        parts.append(pk[i]->SQLName() + QStringLiteral(" = ") + conn->FormatValue(PKValues[i], true));
    if (parts.isEmpty())
        throw Exception(QStringLiteral("[%1]: primary key not defined").arg(FName.toUpper()));
    SQLLockByWhere(parts.join(QLatin1String(" and ")));
}

// ---------------------------------------------------------------- copies and templates

int TbuDataContainer::SQLCopyByFK(TbuField *AFKField, const QVariant &ADstValue, const QVariant &ASrcValue,
                                  bool AutoCommit)
{
    return SQLCopyByFK(QList<TbuField *>{AFKField}, QVariantList{ADstValue}, QVariantList{ASrcValue}, AutoCommit);
}

int TbuDataContainer::SQLCopyByFK(const QList<TbuField *> &AFKFields, const QVariantList &ADstValues,
                                  const QVariantList &ASrcValues, bool AutoCommit)
{
    if (IsIgnored()) {
        if (AutoCommit)
            ConnOf(this)->Commit();
        return 0;
    }
    TSQLQueryOptions options = AutoCommit ? TSQLQueryOptions(sqoCommit) : TSQLQueryOptions();
    TSQLOperationContext ctx;
    TbvxSQLHelper::BeforeDMLOperation(this, options, ctx);
    TInternalFieldList list;
    SQLFieldsList({}, TbuFieldOptions(ffuPrimaryKey | ffuSQLSkipInsert), list);
    TbuFieldPtrList copied;
    for (TbuField *f : list)
        if (!AFKFields.contains(f))
            copied.append(f);
    TbuBindVariables vars;
    int n = 1;
    for (const QVariant &v : ADstValues)
        vars.Add(QStringLiteral(":%1").arg(n++), v);
    for (const QVariant &v : ASrcValues)
        vars.Add(QStringLiteral(":%1").arg(n++), v);
    const int rows = ConnOf(this)->Execute(TbvxSQLHelper::GenerateInsertIntoSelectFrom(this, AFKFields, copied),
                                           SQLOptionsToDBOptions(options), &vars);
    ctx.InsertedCnt = rows;
    TbvxSQLHelper::AfterDMLOperation(this, ctx);
    if (rows > 0)
        Invalidate();
    return rows;
}

QString TbuDataContainer::SQLGetDeleteQuery(const QString &ID)
{
    SQLCheckIgnored();
    if (!FDOMNode)
        return QString();
    for (int i = 0; i < FDOMNode->ChildrenCount(); ++i) {
        TbuXMLNode *child = FDOMNode->Children(i);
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

int TbuDataContainer::SQLDeleteRecordsA(const QString &QueryId, const QString &ParamList, const QString &ValueList,
                                        bool AutoCommit, QChar Delimiter)
{
    QString query = SQLApplyParams(SQLGetDeleteQuery(QueryId), ParamList, ValueList, Delimiter, false, u'\'');
    query.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A failed statement is undone by the connection's own savepoint; earlier work of the
    // transaction stays.
    return ConnOf(this)->Execute(query, AutoCommit ? TbuDBQueryOptions(qoAutoCommit) : TbuDBQueryOptions(),
                                 static_cast<TbuBindVariables *>(nullptr));
}

QString TbuDataContainer::FieldValueToSQLString(TbuField *AField, TbuRecord ARecord)
{
    return AField->SQLStringValue(ARecord);
}

QString TbuDataContainer::FieldValueToSQLCompString(TbuField *AField, TbuRecord ARecord)
{
    if (AField->SQLIsNull(ARecord))
        return AField->SQLName() + QStringLiteral(" is null");
    return AField->SQLName() + QStringLiteral(" = ") + AField->SQLStringValue(ARecord);
}
