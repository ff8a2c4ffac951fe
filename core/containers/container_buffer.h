#pragma once
// TswContainerBuffer: an edit buffer. Editors copy rows of a shared container (the source) into
// it, change them there and apply the whole lot at once: to the database as one array-bound
// statement per operation (deletes, then updates, then inserts, in one transaction), then back
// into the source. Until then the source and the database are untouched.
//
// Every copied row remembers the key it had in the source when it was copied, so that its link
// to the source row ("$$orig_rec") is found again after the source reloads, and the database row
// is addressed by the key it has there even when the user changed the key in the buffer. It also
// keeps the values it was copied with: an update sets only the columns the row changed, and finds
// the row by its key and those columns' loaded values, so that it never overwrites what another
// session committed meanwhile (that row fails as changed by another user).

#include "base/ora_fields.h"
#include "containers/calc_fields.h"
#include "containers/data_container.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TbuDBConnection;

enum TBufferRecordFlag { brfNone, brfInserted, brfUpdated };
enum TswContBuffMode { cbmSourceBuff, cbmSelfBuff };

enum TBatchOperation { boUnknown, boInsert, boUpdate, boDelete, boStatement };
enum TBatchOperationBit { bobInsert = 1, bobUpdate = 2, bobDelete = 4 };
Q_DECLARE_FLAGS(TBatchOperations, TBatchOperationBit)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBatchOperations)
inline constexpr TBatchOperations AllBatchOperations = TBatchOperations(bobInsert | bobUpdate | bobDelete);

enum TRPKMode { rmAuto, rmAlways, rmNone };
enum TBatchErrorsViewOption { beAutoCommitRollback = 1, beAutoSyncWithSource = 2, beForceShowErrors = 4,
                              beOnlyCancelButton = 8 };
Q_DECLARE_FLAGS(TBatchErrorsViewOptions, TBatchErrorsViewOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBatchErrorsViewOptions)
enum TBufferScriptSuffix { bssNone, bssCommit, bssClear };
enum TClearMode { cmByDelete, cmByTruncate, cmByCommit };

class TswContainerBuffer;

// One statement parameter bound to a container field.
struct TBindParam
{
    TbuField *Field = nullptr;
    QString BindName; // empty when bound by position
    int BindPos = 0;  // 1-based; 0 when bound by name
    TOCIVarType BindType = odIn;
};

class TBindParams
{
public:
    // One parameter per placeholder of AQuery (":name"; literals, comments and "::" casts are not
    // placeholders). A "$" in a name becomes "a" in the bind name and in the text.
    static std::unique_ptr<TBindParams> CreateByQuery(TbuDataContainer *AContainer, QString &AQuery,
                                                      TOCIVarType ABindType);
    void Add(TbuField *AField, const QString &ABindName, TOCIVarType ABindType);
    void Add(TbuField *AField, int ABindPos, TOCIVarType ABindType);
    int IndexOfBindName(const QString &ABindName) const;
    int Count() const { return int(FItems.size()); }
    const TBindParam &operator[](int i) const { return FItems[i]; }

private:
    std::vector<TBindParam> FItems;
};

struct TShowBatchErrorsOptions
{
    TswContainerBuffer *Buffer = nullptr;
    bool ForceShowErrors = false;
    bool OnlyCancelButton = false;
};

// The batch-errors window; the user-interface layer installs it. True: the user chose OK.
// Without a window the failed rows are not accepted.
extern std::function<bool(const TShowBatchErrorsOptions &)> ShowBatchErrorsHook;

class TswContainerBuffer : public TbuDataContainer
{
public:
    TswContainerBuffer(TbuDataContainer *ASourceContainer, TbuDatabase *ADatabase = nullptr,
                       TswContBuffMode AMode = cbmSourceBuff);
    static std::unique_ptr<TswContainerBuffer> CreateWithClone(TbuDataContainer *ASourceContainer, bool AOwnSource);
    ~TswContainerBuffer() override;

    TbuDataContainer *Source() const { return FSource; }
    bool OwnSource() const { return FOwnSource; }
    void SetOwnSource(bool V) { FOwnSource = V; }
    bool Modified() const { return FModified; }
    bool DoNotNotify() const { return FDoNotNotify; }
    void SetDoNotNotify(bool V) { FDoNotNotify = V; }
    TbuField *flOrigRec() const { return FflOrigRec; }
    TbuField *flFlag() const { return FflFlag; }
    TbuField *flBatchErrorMessage() const { return FflBatchErrorMessage; }
    TbuField *flBatchErrorOp() const { return FflBatchErrorOp; }
    TbuRecordSet *BatchErrorsRecords();
    QStringList &BatchErrorsMessages() { return FBatchErrorsMessages; }
    // The source records (and placeholders) the next apply deletes, in order.
    QList<TbuRecord> RecsToDelete() const;

    // ---- filling (no flags change, nothing becomes modified) ----
    TbuRecord AddRecordFromSourceContainer(TbuRecord SourceRec);
    void AddRecordsFromRecordSet(TbuRecordSet *RecordSet);
    void AddRecordsFromList(const QList<TbuRecord> &List);
    void AddAllRecordsFromSourceContainer();
    void MarkExternalLoaded();
    void CopyRecordFromSourceContainer(TbuRecord DestRec, TbuRecord SourceRec);
    void CopyFromBuffer(TswContainerBuffer *ABuffer);

    // ---- user changes ----
    TbuRecord UserAdd();
    void InsertRecords(TbuRecordSet *FromRecords, bool CopyPrimaryKey);
    void SetFieldValueForAllRecs(const QString &FieldName, const QVariant &Value);
    void SyncWithIDsList(QList<qint64> &List, const QString &FieldName);
    // A source record is listed once; a copy of it in the buffer is dropped, since the row goes.
    void MarkRecordFromSourceContainerToDelete(TbuRecord SourceRec);
    void MarkRecordFromSourceContainerToDelete(const QList<TbuRecord> &List);
    // A placeholder whose key fields the caller fills; applying deletes the row with those keys.
    TbuRecord UserDelete();
    TbuRecord UserCancelDelete(TbuRecord ASourceRecord);
    using TbuDataContainer::UserDelete;

    // ---- queries ----
    bool IsModified() const;
    TBufferRecordFlag GetRecordFlag(TbuRecord R) const;
    void SetRecordFlag(TbuRecord R, TBufferRecordFlag F);
    TbuRecord GetOriginalRecord(TbuRecord R) const;
    void SetOriginalRecord(TbuRecord R, TbuRecord ASourceRec);
    QString GetBatchErrorMessage(TbuRecord R) const;
    QString GetBatchErrorOperation(TbuRecord R) const;
    static bool IsBatchFailed(TbuRecord R) { return RecordFlags(R) & rfBatchFailed; }

    void ReplaceLookupContainer(TswContainerBuffer *ContainerBuffer);
    void CancelBatch();
    // Values of fields listed here show as a mask in the debug trace of a batch.
    void SetSecretField(TbuField *AField) { FSecretFields.append(AField); }

    // ---- container overrides ----
    void Clear(bool SetClearCount = true) override;
    std::unique_ptr<TbuDataContainer> CreateClone(const QString &AName, TbuContainerCloneOptions ACloneOptions,
                                                  const QString &ExcludeFieldNames) override;
    bool IsBuffer() const override { return true; }
    bool IsClone() const override { return false; }
    TbuRecord UserEdit(TbuRecord ARecord) override;
    TbuRecord UserPost(TSQLQueryOptions AOptions = {}) override;
    void UserDelete(TbuRecord ARecord, TSQLQueryOptions AOptions = {}) override;
    void DestroyRecord(TbuRecord &ARecord) override;

    // ---- applying (container_buffer_apply.cpp) ----
    void ApplyBatch(bool ApplyOnDB, bool AutoCommit);
    void ApplyBatchOnDBSide(bool AutoCommit, TRPKMode ReturningPKMode, bool BatchErrors,
                            TBatchOperations BatchOperations);
    void ApplyBatchOnDBSide(TBatchOperations BatchOperations) { ApplyBatchOnDBSide(false, rmNone, false, BatchOperations); }
    void ApplyBatchOnAppSide();
    bool ApplyBatchWithCheckErrors(TBatchErrorsViewOptions AOptions);
    bool ApplyBatchWithCheckErrors(bool AutoCommitRollback, bool SyncWithSourceContainer);
    void ApplyBatchSQLOnly(bool AutoCommit, TBufferScriptSuffix Suffix);
    void ApplyBindedSQL(TbuRecord ARecord, const QString &Query, bool AutoCommit);
    void ApplyBindedSQL(const QList<TbuRecord> &RecordsList, const QString &Query, bool AutoCommit);
    void ApplyBindedSQL(const QList<TbuRecord> &RecordsList, const QString &Query, const TBindParams &BindParams,
                        bool AutoCommit, bool BatchErrors);
    void ClearTmpTable(TClearMode ClearMode);
    // The text the debug trace of a batch sends, for the rows given (secret fields masked).
    QString BatchTraceText(const QString &Query, const TBindParams &BindParams, const QList<TbuRecord> &Rows,
                           const QList<QVariantList> *KeyOverride = nullptr) const;

private:
    struct TDeleteEntry
    {
        TbuRecord Rec = nullptr; // source record, a placeholder of the buffer, or nil when gone
        QVariantList Key;        // its key in the source when it was listed
        bool Own = false;        // a placeholder of this buffer
        bool Failed = false;     // failed in the last checking apply: stays in the source
    };
    QVariantList SourceKeyOf(TbuRecord SourceRec) const;
    // The source's data fields with this buffer's fields of the same names, and the source's key
    // fields: matched once for an apply of many rows.
    struct TSourceMap
    {
        QList<TbuField *> Source, Mine, Keys;
    };
    TSourceMap SourceMap() const;
    void CopyFromSource(TbuRecord DestRec, TbuRecord SourceRec, const TSourceMap &AMap);
    // SetOriginalRecord and KeepLoaded of a row that has a source row.
    void LinkToSource(TbuRecord R, TbuRecord ASourceRec, const TSourceMap &AMap);
    TbuRecord FindSourceByKey(const QVariantList &AKey) const;
    void RelinkToSource();
    void OnSourceEvent(TbuDataEvents Events);
    TbuDBConnection *DBConnection() const;
    // Runs one statement over the rows; returns the rows the server reported done.
    qint64 ExecuteRows(const QString &Query, const TBindParams &Params, const QList<TbuRecord> &Rows,
                       const QList<QVariantList> *KeyValues, int KeyFrom, bool Commit, bool BatchErrors);
    void MarkFailed(TbuRecord R, const QString &AMessage, TBatchOperation AOp);
    void ClearFailed(TbuRecord R);
    void ApplyDeletes(bool Commit, bool BatchErrors);
    void ApplyUpdates(bool Commit, bool BatchErrors);
    void ApplyInserts(bool Commit, bool BatchErrors, TRPKMode Mode);

    TbuDataContainer *FSource = nullptr;
    bool FOwnSource = false;
    TbuField *FflOrigRec = nullptr;
    TbuField *FflFlag = nullptr;
    TbuField *FflBatchErrorMessage = nullptr;
    TbuField *FflBatchErrorOp = nullptr;
    bool FModified = false;
    std::vector<TDeleteEntry> FRecsToDelete;
    TswContBuffMode FMode;
    std::unique_ptr<TbuRecordSet> FBatchErrorsRecords;
    QStringList FBatchErrorsMessages;
    bool FDoNotNotify = false;
    // The key each copied row had in the source.
    QHash<TbuRecord, QVariantList> FOrigKeys;
    // The values each copied row had when it was copied or last applied: an update writes only
    // what changed since, and only while the database row still holds those values.
    QHash<TbuRecord, TbuRecord> FLoaded;
    void KeepLoaded(TbuRecord R, TbuRecord ASourceRec);
    void FreeLoaded(TbuRecord R);
    void FreeAllLoaded();
    TEventerHandle FSourceEventer = 0;
    bool FApplying = false;
    QList<TbuField *> FSecretFields;
    // Failed rows of the last statement that had no buffer record (deletes of source rows).
    QList<QPair<int, QString>> FUnboundFailures;
    // Copies that show failed deletes of source rows in BatchErrorsRecords.
    std::vector<TbuRecord> FStandIns;
    void FreeStandIns();
};

// The calculated fields that show a row's batch error and the failed operation.
class TErrorMessageCalcField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TErrorMessageCalcField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override {}
    QString ComputeTyped(TbuRecord ARecord) override;
};

class TBatchOperationCalcField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TBatchOperationCalcField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override {}
    QString ComputeTyped(TbuRecord ARecord) override;
};
