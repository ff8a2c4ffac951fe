#pragma once
// TbuDataContainer: the in-memory table of the engine. Typed fields, fixed-size record buffers
// owned by the main record set, maintained record sets (indexes, filters) that follow every
// change, an event fan-out batched between BeginUpdate and EndUpdate, and a multi-read
// exclusive-write lock that the writing thread may take again.

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "containers/record_pool.h"
#include "containers/record_sets.h"

#include <QHash>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TbuBindVariables;
class TbuSubstVariables;
class TbuLookupField;
class TbuCalcField;

// Many readers or one writer; the writing thread may take it again, for writing or reading.
// An end that the calling thread does not hold is ignored (answers False).
class TMultiReadExclusiveWriteSynchronizer
{
public:
    void BeginRead();
    bool EndRead();
    void BeginWrite();
    bool EndWrite();
    // True when the calling thread holds the write side.
    bool IsWriter() const;

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::thread::id FWriter;
    int FWriteDepth = 0;
    int FReaders = 0;
    int FWaitingWriters = 0;
    std::unordered_map<std::thread::id, int> FThreadReads;
};

enum TUserEditMode { uemNone, uemInsert, uemEdit };

class TbuDBRecords;
class TbuContainerActions;

enum TSQLQueryOption : quint16 {
    sqoWhereAll = 1 << 0,
    sqoReselect = 1 << 1,
    sqoCreateFields = 1 << 2,
    sqoCommit = 1 << 3,
    sqoAppend = 1 << 4,
    sqoInsertPending = 1 << 5,
    sqoCommitPending = 1 << 6,
    sqoCheckPrimary = 1 << 7,
    sqoDontDelete = 1 << 8,
    sqoNoSQLQuery = 1 << 9,
    sqoSmartNoSkipCurSid = 1 << 10,
    sqoDoNotNotify = 1 << 11,
    sqoAutoContainersSelectNulls = 1 << 12,
    sqoSQLOnly = 1 << 13,
};
Q_DECLARE_FLAGS(TSQLQueryOptions, TSQLQueryOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSQLQueryOptions)

// Kinds of change notices of the incremental refresh.
enum TbuContainerInvlEvnt { cieUnknown, cieInserted, cieModified, cieDeleted };

enum TUserEditModeEx { umeNone, umeNew, umeNewAsCopy, umeEdit };

// A row another session holds locked.
class ERecordLocked : public Exception
{
public:
    ERecordLocked();
    // By the mapped error code of the server (lock not available), never by the text.
    static bool IsRecordLockedException(const std::exception &E);
    [[noreturn]] static void RaiseError();
};

// A generated update or delete found no row by its key: someone else changed or deleted it.
class ERecordChanged : public Exception
{
public:
    using Exception::Exception;
};

enum TbuContainerCloneOption { ccoIndexes = 1, ccoDontLinkWithSource = 2 };
Q_DECLARE_FLAGS(TbuContainerCloneOptions, TbuContainerCloneOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuContainerCloneOptions)

using TbuRecordEvent = std::function<void(TbuDataContainer *AContainer, TbuRecord ARecord, TbuRecordAction Action)>;
using TbuContainerNotifyEvent = std::function<void(TbuDataContainer *Sender)>;

class TbuDataContainer
{
    friend class TbuDataField;
    friend class TbuBookmark;
    friend class TbuLookupField;
    friend class TbuDatabase;
    // The helpers behind the members of loading, editing and posting, indexes and search.
    friend class TbuContainerLoader;
    friend class TbuContainerPoster;
    friend class TbuContainerIndexes;

public:
    TbuDataContainer(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName = QString());
    virtual ~TbuDataContainer();
    TbuDataContainer(const TbuDataContainer &) = delete;
    TbuDataContainer &operator=(const TbuDataContainer &) = delete;

    // ---- properties ----
    TbuDatabase *Database() const { return FDatabase; }
    TbuRecordSet *Records() const { return FRecords.get(); }
    TbuFieldList *Fields() const { return FFields.get(); }
    TbuFieldList *AggrFields() const { return FAggrFields.get(); }
    int RecordSize() const { return FRecordSize; }
    const QString &Name() const { return FName; }
    void SetName(const QString &V) { FName = V; }
    const QString &RefName() const { return FRefName; }
    void SetRefName(const QString &V) { FRefName = V; }
    const QString &Alias() const { return FAlias; }
    void SetAlias(const QString &V) { FAlias = V; }
    int Version() const { return FVersion; }
    void SetVersion(int V) { FVersion = V; }
    // The caption starts as the name; HasOwnCaption tells whether one was given since.
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &V)
    {
        FCaption = V;
        FOwnCaption = !V.isEmpty();
    }
    bool HasOwnCaption() const { return FOwnCaption; }
    const QString &FormCaption() const { return FFormCaption; }
    void SetFormCaption(const QString &V) { FFormCaption = V; }
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr V) { FTag = V; }
    TbuContainerOptions Options() const { return FOptions; }
    void SetOptions(TbuContainerOptions V) { FOptions = V; }
    TbuContainerStates State() const { return FStates; }
    void SetState(TbuContainerStates V) { FStates = V; }
    const QString &NameExpr() const { return FNameExpr; }
    void SetNameExpr(const QString &V) { FNameExpr = V; }
    const QString &ExportFileName() const { return FExportFileName; }
    void SetExportFileName(const QString &V) { FExportFileName = V; }
    const TbuRecordEvent &OnRecordEvent() const { return FOnRecordEvent; }
    void SetOnRecordEvent(TbuRecordEvent V) { FOnRecordEvent = std::move(V); }
    const TbuContainerNotifyEvent &OnAfterSQLCreateFields() const { return FOnAfterSQLCreateFields; }
    void SetOnAfterSQLCreateFields(TbuContainerNotifyEvent V) { FOnAfterSQLCreateFields = std::move(V); }
    TbuDataContainer *SourceContainer() const { return FSourceContainer; }
    TbuDBConnection *DBConnection() const { return FDBConnection; }
    void SetDBConnection(TbuDBConnection *V) { FDBConnection = V; }
    TbuXMLNode *DOMNode() const { return FDOMNode; }
    void SetDOMNode(TbuXMLNode *V) { FDOMNode = V; }
    quint32 IRecsCnt() const { return FIRecsCnt; }
    quint32 URecsCnt() const { return FURecsCnt; }
    quint32 DRecsCnt() const { return FDRecsCnt; }
    TbuRecord UserOrigRecord() const { return FUserOrigRecord; }
    // The source of a pending insert made as a copy (UserEditModeEx then says umeNewAsCopy).
    void SetUserOrigRecord(TbuRecord V) { FUserOrigRecord = V; }
    TbuRecord UserNewRecord() const { return FUserNewRecord; }
    TUserEditMode UserEditMode() const { return FUserEditMode; }
    qint64 IUDCounter() const { return FIUDCounter; }
    TbuSubstVariables *SubstVariables();
    TbuBindVariables *BindVariables();
    QString SelfRefKey() const;
    QString SelfRefParKey() const;
    void SetSelfRefKey(const QString &V) { FSelfRefKey = V; }
    void SetSelfRefParKey(const QString &V) { FSelfRefPartKey = V; }
    void SetDefaultFieldClasses(TbuFieldClass AData, TbuFieldClass ACalc, TbuFieldClass ALookup,
                                TbuFieldClass ADataLookup);

    // A container without a table loads nothing from SQL.
    virtual bool IsSQLContainer() const { return !FRefName.isEmpty() && !FOptions.testFlag(tfuLocal); }

    // ---- fields ----
    TbuField *CreateField(const QString &AFieldName, TCustomFieldKind AFieldKind, TbuDataType AFieldType,
                          TbuFieldOptions AFieldOptions = {}, const QString &ARefName = QString());
    TbuField *AddCustomField(std::unique_ptr<TbuField> AField);
    void RemoveField(TbuField *AField);
    void ClearFields();
    TbuField *FieldByName(QStringView AFieldName) const;
    TbuField *operator[](QStringView AFieldName) const { return FieldByName(AFieldName); }
    TbuField *FindField(QStringView AFieldName) const;
    TbuField *FieldByRefName(const QString &ARefFieldName) const;
    const TInternalFieldList &PKFields();
    const TInternalFieldList &DataFields() const { return FDataFields; }
    int BookMarkSize();
    void ResetKeyLayout();

    // ---- records ----
    TbuRecord CreateRecord(TbuRecordInitMode AInitMode = rimDefault);
    virtual void DestroyRecord(TbuRecord &ARecord);
    void AddRecord(TbuRecord ARecord);
    // One value per field of Fields, in definition order.
    TbuRecord AddRecord(TbuValues Values);
    TbuRecord AddRecord(std::initializer_list<QVariant> Values) { return AddRecord(TbuValues(Values.begin(), Values.size())); }
    void UpdateRecord(TbuRecord ARecord);
    void DeleteRecord(TbuRecord ARecord);
    virtual void Clear(bool SetClearCount = true);
    void SetCapacity(quint32 ACapacity);
    void CopyRecordFrom(TbuRecord Dest, TbuRecord Src, bool CopyPrimaryKey);
    TbuRecord DuplicateRecord(TbuRecord ARecord);
    void FillRecord(TbuRecord ARecord, const QString &AFieldNames, TbuValues AValues);
    void FillRecord2(TbuRecord ARecord, const QList<TbuField *> &AFields, TbuValues AValues);
    void FillRecord2(TbuRecord ARecord, const TInternalFieldList &AFields, TbuValues AValues);
    bool IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2);
    bool IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2, const TInternalFieldList &AFields);
    bool IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2, std::span<TbuField *const> AFields);
    int CompareRecords(TbuRecord ARecord1, TbuRecord ARecord2, const TInternalFieldList &FieldList);
    int CompareRecords(TbuRecord ARecord1, TbuRecord ARecord2, TbuField *AField);
    QVariant GetFieldValues(const QString &AFieldNames, TbuRecord ARecord);
    QVariant GetFieldValues(const TInternalFieldList &AFields, TbuRecord ARecord);
    TRecordsEnumerator GetEnumerator() const { return TRecordsEnumerator(FRecords.get()); }

    // ---- update bracket, events and lock ----
    void BeginUpdate();
    // Closes the bracket of the calling thread; without one open it does nothing.
    void EndUpdate();
    int UpdateDepth() const { return FUpdateDepth; }
    void SendEvent(TbuDataEvent AEvent, TbuRecord ARecord = nullptr, TbuEventOption AOption = evoNone);
    void SendEvents(TbuDataEvents AEvents, TbuRecord ARecord = nullptr, TbuEventOption AOption = evoNone);
    void BeginRead() { FLocker.BeginRead(); }
    void EndRead() { FLocker.EndRead(); }
    void BeginWrite() { FLocker.BeginWrite(); }
    void EndWrite() { FLocker.EndWrite(); }
    TMultiReadExclusiveWriteSynchronizer &Locker() { return FLocker; }

    // ---- maintained sets, indexes, filters, search (container_search.cpp) ----
    void RegMaintainedRecordSet(TbuRecordSet *ARecordSet);
    void UnRegMaintainedRecordSet(TbuRecordSet *ARecordSet);
    TbuRecordSet *FindIndex(const QString &AFieldNames);
    TbuRecordSet *FindIndex(const TLocateRecord &ALocRec);
    TbuRecordSet *FindIndex(const TInternalFieldList &AFields);
    TbuIndexItem *CreateIndex(const QString &AFieldNames);
    TbuIndexItem *CreateIndex(const TInternalFieldList &AFields);
    void DisableIndexesUpdate();
    void EnableIndexesUpdate();
    bool IndexesUpdateDisabled() const { return FIndexesLockCount > 0; }
    std::unique_ptr<TbuRecordsFilter> CreateFilter(const QString &AFieldNames, TbuValues Values);
    std::unique_ptr<TbuRecordSet> CreateFilteredSet(const QString &AFieldNames, TbuValues Values);
    std::unique_ptr<TbuRecordSet> CreateFilteredSet(const TInternalFieldList &AFields, TbuValues Values);
    std::unique_ptr<TbuRecordSet> CreateFilteredSet(const TInternalFieldList &AFields, TbuRecord ARecord);
    void InternalCreateFilter(const TbuIterator &AIterator, TbuRecordSet *AResultRecordSet);
    void InternalCreateFilter(const TLocateRecord &LocateRec, TbuRecordSet *AResultRecordSet);
    bool Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec);
    bool Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec);
    bool Locate(std::span<TbuField *const> AFields, TbuValues AValues, TbuRecord &FoundRec);
    TbuRecord LastLocatedRecord() const { return FLastLocatedRecord; }
    // How many searches Locate ran (the cached answers do not count).
    quint64 LocateSearchCount() const { return FLocateSearches; }

    // ---- clones ----
    virtual std::unique_ptr<TbuDataContainer> CreateClone(const QString &AName, TbuContainerCloneOptions ACloneOptions,
                                                          const QString &ExcludeFieldNames);
    std::unique_ptr<TbuDataContainer> CreateClone(const QString &Prefix, const QString &Suffix,
                                                  TbuContainerCloneOptions ACloneOptions,
                                                  const QString &ExcludeFieldNames);
    virtual bool IsBuffer() const { return false; }
    virtual bool IsClone() const { return FSourceContainer != nullptr; }
    TbuDataContainer *RootContainer() const;
    QString RootName() const { return RootContainer()->Name(); }
    bool IsCompatibleWith(TbuDataContainer *CheckContainer, bool CheckByPKOnly);

    // ---- loading through SQL (container_sql.cpp) ----
    // The refname and the alias joined by a blank.
    QString SQLName() const;
    void Invalidate(TbuContainerInvlEvnt E, qint64 OldCounter, qint64 NewCounter);
    void Validate();
    qint64 ICounter() const { return FICounter; }
    qint64 UCounter() const { return FUCounter; }
    qint64 DCounter() const { return FDCounter; }
    int SQLFieldsList(TbuFieldOptions IncludeOptions, TbuFieldOptions ExcludeOptions, TInternalFieldList &List);
    QString SQLGetSelectFields(int AIndent);
    QString SQLGetSelectQuery(const QString &ID, bool MakeAutoSelect, bool Smart);
    // Joins written after the table of the container's own select (a select of %select-fields%
    // from %from-table%) and, by field name, the columns of theirs that stand there for those
    // fields' reference names. Elsewhere the fields keep their reference names.
    void SetSQLSelectJoins(const QString &AJoins, const QHash<QString, QString> &AColumns);
    const QString &SQLSelectJoins() const { return FSQLSelectJoins; }
    QString SQLApplyMacros(const QString &Query, const QString &Where, TSQLQueryOptions Options,
                           const QString &NTWhere);
    // Each parameter token, as a whole word, becomes the matching value as an SQL literal.
    QString SQLApplyParams(const QString &Query, const QString &ParamList, const QString &ValueList, QChar Delimiter,
                           bool chkQuoters, QChar Quoter);
    QString SQLApplyParams(const QString &Query, const QStringList &Params, const QVariantList &Values);
    virtual void SQLAutoSelectRecords(const QString &Where, TSQLQueryOptions Options = {},
                                      const QString &BindVariableValues = QString(), const QString &QueryID = QString());
    virtual void SQLSelectRecords(const QString &Query, TSQLQueryOptions Options = {},
                                  const QString &BindVariableValues = QString());
    virtual void SQLSelectRecordsA(const QString &QueryId, const QString &ParamList, const QString &ValueList,
                                   TSQLQueryOptions Options = {}, const QString &BindVariableValues = QString(),
                                   QChar Delimiter = u';');
    virtual void SQLFillContainer(TbuDBRecords *DBRecords, TSQLQueryOptions Options);
    virtual void SQLCreateFields(TbuDBRecords *DBRecords);
    bool SQLCheckUp(bool CheckLookup, bool ForceRefresh, const QString &Where = QString(), TSQLQueryOptions Options = {},
                    const QString &BindVariableValues = QString(), const QString &QueryID = QString());
    bool SQLCheckUp(const QString &Where = QString(), const QString &QueryID = QString())
    {
        return SQLCheckUp(true, true, Where, {}, QString(), QueryID);
    }
    virtual bool SQLCheckUpLookup();
    bool SQLCheckUpByFK(TbuField *FKField, const QVariant &Value, const QString &QueryID = QString());
    bool SQLCheckUpByFK(const QList<TbuField *> &AFKFields, const QVariantList &AValues,
                        const QString &QueryID = QString());
    void SQLAutoReselectRecords(const QString &AFieldNames, TbuValues AValues, const QString &AndWhere = QString());
    void SQLAutoReselectRecords(TbuField *AField, const QVariant &AValue, const QString &AndWhere = QString());
    bool SQLFindRecord(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec,
                       const QString &AndWhere = QString(), bool ForceSelect = false);
    bool SQLFindRecord(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec,
                       const QString &AndWhere = QString(), bool ForceSelect = false);
    bool SQLFindRecord(const QVariant &PkValue, TbuRecord &FoundRec, bool ForceSelect = false);
    virtual void SQLAutoCheckDeletedRecords(const QString &Where, TSQLQueryOptions Options,
                                            const QString &BindVariableValues);
    virtual void SQLAutoCheckInsOrModRecords(const QString &Where, TSQLQueryOptions Options,
                                             const QString &BindVariableValues);
    // The keys of rows other sessions deleted, as the change table has them, and their removal.
    QStringList SQLReadDeletedKeys(TSQLQueryOptions Options);
    void SQLRemoveDeletedKeys(const QStringList &AKeys);

    // ---- actions (container_actions.cpp) ----
    TbuContainerActions *Actions();

    // ---- user editing and posting (container_post.cpp) ----
    virtual TbuRecord UserInsert();
    virtual TbuRecord UserEdit(TbuRecord ARecord);
    virtual TbuRecord UserPost(TSQLQueryOptions AOptions = {});
    void UserPostOnDBSide();
    TbuRecord UserPostOnAppSide();
    virtual void UserCancel();
    virtual void UserDelete(TbuRecord ARecord, TSQLQueryOptions AOptions = {});
    virtual void UserProcessPending(TSQLQueryOptions AOptions = {});
    virtual void UserClearPending();
    virtual void UserCommit();
    virtual void UserRollback();
    // The connection's transaction ended (container_post.cpp). Lost: records inserted in it
    // are pending inserts again, without the keys the database gave them, and a container
    // that updated or deleted in it reloads on its next check-up.
    void TransactionEnded(TTransactionEnd How);
    TUserEditModeEx UserEditModeEx() const;
    virtual void SQLInsertRecord(TbuRecord NewRec, TSQLQueryOptions Options);
    virtual void SQLUpdateRecord(TbuRecord OldRec, TbuRecord NewRec, TSQLQueryOptions Options);
    virtual void SQLDeleteRecord(TbuRecord OldRec, TSQLQueryOptions Options);
    virtual void SQLReselectRecord(TbuRecord Rec, TSQLQueryOptions Options);
    void SQLLockByWhere(const QString &Where);
    void SQLLockByRecord(TbuRecord ARecord);
    void SQLLockByPK(const QVariantList &PKValues);
    void SQLLockByID(qint64 AID) { SQLLockByPK(QVariantList{qlonglong(AID)}); }
    int SQLCopyByFK(TbuField *AFKField, const QVariant &ADstValue, const QVariant &ASrcValue, bool AutoCommit);
    int SQLCopyByFK(const QList<TbuField *> &AFKFields, const QVariantList &ADstValues, const QVariantList &ASrcValues,
                    bool AutoCommit);
    virtual int SQLDeleteRecordsA(const QString &QueryId, const QString &ParamList, const QString &ValueList,
                                  bool AutoCommit, QChar Delimiter = u';');
    QString SQLGetDeleteQuery(const QString &ID);
    QString FieldValueToSQLString(TbuField *AField, TbuRecord ARecord);
    QString FieldValueToSQLCompString(TbuField *AField, TbuRecord ARecord);

    // ---- bind conditions (container_bind.cpp) ----
    // Each adds its values to BindVariables and returns the condition text in the fields' SQL names.
    void ClearBindVars();
    QString BindValue(const QString &AFieldName, TbuBindCompareOperation ACompareOperation, const QString &ABindName,
                      const QVariant &AValue);
    QString BindValue(TbuField *AField, TbuBindCompareOperation ACompareOperation, const QString &ABindName,
                      const QVariant &AValue);
    QString BindValue(TbuField *AField, TbuBindCompareOperation ACompareOperation, const QVariant &AValue);
    // Unassigned: empty text, nothing bound; Null: "is null"; otherwise an equality.
    QString BindEqual(TbuField *AField, const QVariant &AValue);
    QString BindBetween(TbuField *AField, TDateTime ADateFrom, TDateTime ADateTo);
    QString BindBetween(TDateTime ADate, TbuField *ABegDt, TbuField *AEndDt);
    QString BindIntersection(TbuField *ABegDt, TbuField *AEndDt, TDateTime ADateFrom, TDateTime ADateTo);
    QString BindSearchMask(TbuField *AField, const QString &ASearchMask);
    QString BindSearchMask(const QList<TbuField *> &AFields, const QString &ASearchMask);
    QString BindSearchMask(TbuField *AField, const QString &ASearchMask, bool AToUpper, bool AStrictMask);
    QString BindSearchMask(const QList<TbuField *> &AFields, const QString &ASearchMask, bool AToUpper,
                           bool AStrictMask);

    // ---- lookup and calculated fields ----
    void UpdateLookupFields();
    void UpdateCalcFields();
    void InvalidateLookupFields() {}
    void InvalidateCalcFields();
    void ReplaceLookupContainer(TbuDataContainer *OldContainer, TbuDataContainer *NewContainer);
    void ReplaceLookupContainer(const QString &OldName, const QString &NewName);
    void ApplyFieldsVisibility(const QString &ID, bool HideAllBeforeApply);

    // ---- states the database resets ----
    // A container that loads through SQL is marked for reloading.
    virtual void Invalidate();
    void InvalidateIgnored();
    // The schema check (schema_check.cpp): marks a missing table or view and missing columns
    // ignored, once per connection; without a connected database it returns at once, marking nothing.
    virtual void SQLCheckIgnored();
    void SQLCheckIgnoredFields();
    bool IsIgnored();
    bool IsNotIgnored() { return !IsIgnored(); }

    // Lookup fields resolved against this container: they drop their resolution when it loses its
    // fields or goes, and their cached records (lk_rec) when those records go.
    void RegisterLookupUser(TbuLookupField *AField);
    void UnregisterLookupUser(TbuLookupField *AField);

protected:
    // Records of this container are going away: cached lookup records pointing to them are dropped.
    void ForgetCachedRecord(TbuRecord ARecord);
    void ForgetAllCachedRecords();
    void RebuildDataFields();

    // First, so that it goes last: every record of the members below is cut from it.
    TbuRecordPools FRecordPools;
    TbuDatabase *FDatabase;
    std::unique_ptr<TbuRecordSet> FRecords;
    std::unique_ptr<TbuFieldList> FFields;
    std::unique_ptr<TbuFieldList> FAggrFields;
    int FRecordSize = RecordHeaderSize;
    QString FName;
    QString FRefName;
    QString FAlias;
    int FVersion = 0;
    QString FCaption;
    bool FOwnCaption = false;
    QString FFormCaption;
    qintptr FTag = 0;
    TbuContainerOptions FOptions;
    TbuContainerStates FStates;
    TMultiReadExclusiveWriteSynchronizer FLocker;
    TInternalFieldList FDataFields;
    TInternalFieldList FPKFields;
    int FBookMarkSize = 0;
    TbuContainerNotifyEvent FOnAfterSQLCreateFields;
    TbuRecord FLastLocatedRecord = nullptr;
    TbuBookmark *FBookmarks = nullptr;
    int FIndexesLockCount = 0;
    // A bulk load into an empty container leaves the indexes on the declared primary key alone
    // (their order is the same however they are built) and sorts each once at its end; the other
    // sorted sets no one listens to queue their records and merge them in at its end. True when
    // any set defers.
    bool DeferIndexAdds(bool AIntoEmpty);
    void EndDeferredIndexAdds();
    QString FNameExpr;
    QString FExportFileName;
    TbuRecordEvent FOnRecordEvent;
    TbuFieldClass FDefaultDataFieldClass;
    TbuFieldClass FDefaultCalcFieldClass;
    TbuFieldClass FDefaultLookupFieldClass;
    TbuFieldClass FDefaultDataLookupFieldClass;
    TbuDataContainer *FSourceContainer = nullptr;
    TbuDBConnection *FDBConnection = nullptr;
    qint64 FIUDCounter = -1, FICounter = -1, FUCounter = -1, FDCounter = -1;
    quint32 FIRecsCnt = 0, FURecsCnt = 0, FDRecsCnt = 0;
    TbuRecord FUserOrigRecord = nullptr;
    TbuRecord FUserNewRecord = nullptr;
    TUserEditMode FUserEditMode = uemNone;
    // Writes in the connection's open transaction: inserts (records flagged), other changes.
    bool FTxInserted = false;
    bool FTxChanged = false;
    // Rows of a rolled-back transaction: out of every record set, their memory kept until the
    // next clear, since a caller may still ask who owns a record it posted.
    std::vector<TbuRecord> FRolledBack;
    quint32 FCapacity = 0;
    TbuXMLNode *FDOMNode = nullptr;
    std::unique_ptr<TbuSubstVariables> FSubstVariables;
    std::unique_ptr<TbuBindVariables> FBindVariables;
    std::unique_ptr<TbuContainerActions> FActions;
    QString FSelfRefKey, FSelfRefPartKey;
    QString FSQLSelectJoins;
    QHash<QString, QString> FSQLSelectJoinColumns;
    int FUpdateDepth = 0;
    quint64 FLocateSearches = 0;
    QList<TbuLookupField *> FLookupUsers;
    // Indexes made by CreateIndex; other maintained sets belong to whoever made them.
    std::vector<std::unique_ptr<TbuRecordSet>> FOwnedSets;
    // Sets sorted on AField forget that order; lookup and calculated fields resolve again.
    void FieldGoing(TbuField *AField);
};

// Holds a container's update bracket for its scope.
class TbuUpdateGuard
{
public:
    explicit TbuUpdateGuard(TbuDataContainer *AContainer) : FContainer(AContainer) { FContainer->BeginUpdate(); }
    ~TbuUpdateGuard() { FContainer->EndUpdate(); }
    TbuUpdateGuard(const TbuUpdateGuard &) = delete;
    TbuUpdateGuard &operator=(const TbuUpdateGuard &) = delete;

private:
    TbuDataContainer *FContainer;
};

class TbuReadGuard
{
public:
    explicit TbuReadGuard(TbuDataContainer *AContainer) : FContainer(AContainer) { FContainer->BeginRead(); }
    ~TbuReadGuard() { FContainer->EndRead(); }
    TbuReadGuard(const TbuReadGuard &) = delete;
    TbuReadGuard &operator=(const TbuReadGuard &) = delete;

private:
    TbuDataContainer *FContainer;
};

class TbuWriteGuard
{
public:
    explicit TbuWriteGuard(TbuDataContainer *AContainer) : FContainer(AContainer) { FContainer->BeginWrite(); }
    ~TbuWriteGuard() { FContainer->EndWrite(); }
    TbuWriteGuard(const TbuWriteGuard &) = delete;
    TbuWriteGuard &operator=(const TbuWriteGuard &) = delete;

private:
    TbuDataContainer *FContainer;
};

// ---- helpers of the unit ----
bool SameNameText(const QString &A, const QString &B);
// ASCII letters compared without case; every other character exactly.
bool SameTextAscii(QStringView A, QStringView B);
quint32 HashFieldName(QStringView S);
QString BoolToDigitStr(bool B);
bool TextToBoolean(const QString &S);
inline int BoolToBit(bool B) { return B ? 1 : 0; }
bool IsNullForField(const TbuField *AField, const QVariant &V);
QVariant DateTimeToVariant(TDateTime D);
TDateTime VariantToDateTime(const QVariant &V);
QString UniqueContainerName(TbuDatabase *ADatabase, const QString &Prefix, const QString &Name, const QString &Suffix);
QString UniqueContainerName(TbuDataContainer *AContainer, const QString &Prefix, const QString &Suffix);
QString UniqueFieldName(TbuDataContainer *AContainer, const QString &AName);
// Installs the Boolean text hooks of the value handlers; runs once, also at start-up.
void ContainerEngineStart();
