#pragma once
// The user editing and posting of a container, behind TbuDataContainer's members of the same
// names (container_post.cpp): each front calls the function here with the container itself. The
// container keeps its state; this class holds none, so that a subclass of the container (an edit
// buffer) still sees the same fields and overrides the same virtual members, which the code here
// calls through the container.

#include "containers/data_container.h"

class TbuContainerPoster
{
public:
    static TbuRecord UserInsert(TbuDataContainer &C);
    static TbuRecord UserEdit(TbuDataContainer &C, TbuRecord ARecord);
    static TbuRecord UserPost(TbuDataContainer &C, TSQLQueryOptions AOptions);
    static void UserPostOnDBSide(TbuDataContainer &C);
    static TbuRecord UserPostOnAppSide(TbuDataContainer &C);
    static void UserCancel(TbuDataContainer &C);
    static void UserDelete(TbuDataContainer &C, TbuRecord ARecord, TSQLQueryOptions AOptions);
    static void UserProcessPending(TbuDataContainer &C, TSQLQueryOptions AOptions);
    static void UserClearPending(TbuDataContainer &C);
    // Posts a run of pending inserts as array statements; false when the container's inserts
    // cannot go that way, or when one failed (then nothing of the run is kept).
    static bool InsertPendingAsArrays(TbuDataContainer &C, const QList<TbuRecord> &ARecords, TSQLQueryOptions AOptions);
    // What follows a successful insert of a record: its state, its transaction, its place.
    static void InsertDone(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options);
    // The same for many records after one statement, the connection's transaction state asked
    // once (FollowInserts called before when it is open).
    static void InsertDone(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options, bool InTransaction);
    static void FollowInserts(TbuDataContainer &C);
    static void UserCommit(TbuDataContainer &C);
    static void UserRollback(TbuDataContainer &C);
    static void TransactionEnded(TbuDataContainer &C, TTransactionEnd How);
    static TUserEditModeEx UserEditModeEx(const TbuDataContainer &C);
    static void SQLInsertRecord(TbuDataContainer &C, TbuRecord NewRec, TSQLQueryOptions Options);
    static void SQLUpdateRecord(TbuDataContainer &C, TbuRecord OldRec, TbuRecord NewRec, TSQLQueryOptions Options);
    static void SQLDeleteRecord(TbuDataContainer &C, TbuRecord OldRec, TSQLQueryOptions Options);
    static void SQLReselectRecord(TbuDataContainer &C, TbuRecord Rec, TSQLQueryOptions Options);
    static void SQLLockByWhere(TbuDataContainer &C, const QString &Where);
    static void SQLLockByRecord(TbuDataContainer &C, TbuRecord ARecord);
    static void SQLLockByPK(TbuDataContainer &C, const QVariantList &PKValues);
    static int SQLCopyByFK(TbuDataContainer &C, TbuField *AFKField, const QVariant &ADstValue,
                           const QVariant &ASrcValue, bool AutoCommit);
    static int SQLCopyByFK(TbuDataContainer &C, const QList<TbuField *> &AFKFields, const QVariantList &ADstValues,
                           const QVariantList &ASrcValues, bool AutoCommit);
    static QString SQLGetDeleteQuery(TbuDataContainer &C, const QString &ID);
    static int SQLDeleteRecordsA(TbuDataContainer &C, const QString &QueryId, const QString &ParamList,
                                 const QString &ValueList, bool AutoCommit, QChar Delimiter);
    static QString FieldValueToSQLString(TbuDataContainer &C, TbuField *AField, TbuRecord ARecord);
    static QString FieldValueToSQLCompString(TbuDataContainer &C, TbuField *AField, TbuRecord ARecord);
};
