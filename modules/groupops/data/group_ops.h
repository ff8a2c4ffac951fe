#pragma once
// Bulk work on the services of many clients and the cascade archive with its restore.
//
// Searches only read. The writing calls work in the caller's transaction and commit nothing:
// the screen adds the re-billing question and then commits or rolls back the whole run once.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

namespace groupops {

// Criteria of the services search; -1 / empty = any.
struct TServiceSearch {
    QList<qint64> ServiceGroupIds; // chosen service groups; empty = all
    qint64 ServiceTypeId = -1;
    QString ServiceClass;          // one character; types without a class match too
    qint64 ActivityId = -1;
};

struct TServiceRow {
    qint64 ServiceId = 0, ServiceGroupId = 0, ServiceTypeId = 0, ContractId = 0, ClientId = 0, ClientGroupId = 0;
    qint64 TableId = 0, SubtableId = 0;
    QString ClientName, ContractName, ServiceGroupName, ServiceTypeName, ClassName, Currency, Remark;
    QDateTime BeginDt, EndDt;
    int IsActive = 1;
    QString Qty, AddQty; // exact decimals as text, empty for null
    QVariant ServiceNo;
};

// The statement of the search and its binds (the chosen groups travel as one array).
QString ServiceSearchSql(const TServiceSearch &ASearch, QVariantList *ABinds);
QList<TServiceRow> FindServices(TbuDBConnection *ADB, const TServiceSearch &ASearch);
// Clients in a client group, by their own group or by an extra membership.
QSet<qint64> ClientsOfGroup(TbuDBConnection *ADB, qint64 AClientGroupId);

// The fields a bulk change writes: the names of Fields (begin_dt, end_dt, is_active, qty,
// add_qty, service_no, plan) say which of the values count.
struct TServiceChange {
    QStringList Fields;
    QDateTime BeginDt, EndDt;
    int IsActive = 1;
    QString Qty, AddQty;
    QVariant ServiceNo;
    qint64 TableId = 0, SubtableId = 0;
    QString Currency;
};
// Returns the number of services whose values changed.
qint64 ChangeServices(TbuDBConnection *ADB, const QList<qint64> &AIds, const TServiceChange &AChange);

struct TCreateResult {
    qint64 ServiceGroupId = 0;
    qint64 ServiceId = 0; // 0: not created, Message says why
    QString Message;
};
// One service per group on the plan of AChange (its begin/end/active/qty/... as given).
QList<TCreateResult> CreateServices(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, qint64 AServiceTypeId,
                                    const TServiceChange &AValues);

// The lock request for the services: 0 create a lock from ABegin (now when invalid) to AEnd
// (open when invalid), 1 delete the locks in the period, 2 end them at AEnd. The remark goes
// with a new lock, and with an ended one when AChangeRemark. Each service answers.
struct TLockResult {
    qint64 ServiceId = 0;
    bool Done = false;
    QString Message;
};
QList<TLockResult> LockServices(TbuDBConnection *ADB, const QList<qint64> &AIds, int AAction, const QDateTime &ABegin,
                                const QDateTime &AEnd, const QString &ARemark, bool AChangeRemark);

struct TDeleteResult {
    qint64 ServiceId = 0;
    bool Deleted = false;
    QString Message;
};
QList<TDeleteResult> DeleteServices(TbuDBConnection *ADB, const QList<qint64> &AIds);

// Reference lists of the criteria and the plan choice.
struct TRef {
    qint64 Id = 0;
    QString Code, Name, ServiceClass, AccountingType, Currency;
    qint64 ActivityId = 0;
    QString CallTypeNames; // a service type's call types by name, in the type's order, ", " between
};
QList<TRef> ServiceClasses(TbuDBConnection *ADB);   // Code, Name
QList<TRef> ActivityTypes(TbuDBConnection *ADB);    // Id, Name
QList<TRef> AccountingTypes(TbuDBConnection *ADB);  // Code, Name
QList<TRef> ServiceTypes(TbuDBConnection *ADB);     // Id, Name, ServiceClass, ActivityId, AccountingType, CallTypeNames
QList<TRef> ClientGroups(TbuDBConnection *ADB);     // Id, Name
// The plan groups every one of the services may take, of their one plan kind and fitting each
// one's class, as a service's card offers them: Id, Name, Currency. None for services of
// different plan kinds.
QList<TRef> PlanGroups(TbuDBConnection *ADB, const QList<qint64> &AServiceIds);
// The plan table the services share (TARIFF_PLANS, CHARGE_PLANS, DISCOUNT_PLANS, MINPAYMT_PLANS),
// empty when they differ or one has none.
QString PlanKindOf(TbuDBConnection *ADB, const QList<qint64> &AServiceIds);

// ---- Archive ---------------------------------------------------------------------------------

enum class TArcState { Archive = 0, Unlink = 1, Keep = 2 };

// One row of the dependency tree; a row reached along several paths comes once per parent.
struct TArcNode {
    qint64 NodeId = 0, ParentNodeId = 0; // 0 at the top
    QString TableName;                   // upper case, as the log names it
    QString Key;                         // the row's key as json text, exact as the database wrote it
    QString KeyText;                     // "client_id: 5"
    QString Name;                        // the row's name or ident, when it has one
    int Depth = 0;
    bool CanUnlink = false;
    QString Stay;                        // why the row cannot be archived (money, rights); empty when it can
};
// AKeys: the key objects of the rows to archive as json text, e.g. {"client_id": 5}.
QList<TArcNode> DependencyTree(TbuDBConnection *ADB, const QString &ATable, const QStringList &AKeys);

struct TArcChoice {
    QString TableName;
    QString Key;
    TArcState State = TArcState::Keep;
};
// Archives the rows and their dependants but the kept and unlinked ones; returns the operation.
// Works in the caller's transaction.
qint64 Archive(TbuDBConnection *ADB, const QString &ATable, const QStringList &AKeys,
               const QList<TArcChoice> &AChoices, const QString &ARemark);

struct TArcOperation {
    qint64 Id = 0;
    QString UserName, Type, Remark;
    QDateTime Dt;
    qint64 Actions = 0;
};
// The logged operations of a type ("*" or empty: all), newest first.
QList<TArcOperation> ArcOperations(TbuDBConnection *ADB, const QString &AType);

struct TRestoreResult {
    qint64 ActionId = 0;
    QString TableName, ActionType, State, Message; // State: restored, conflict, broken, missing
    QString KeyText;
};
// Restores the operation in the caller's transaction; what could not be restored stays in the log.
QList<TRestoreResult> Restore(TbuDBConnection *ADB, qint64 AOperationId, bool AOverwrite);
// What a restore would do, rolled back at once.
QList<TRestoreResult> RestorePreview(TbuDBConnection *ADB, qint64 AOperationId);

// The json key object of one column's value, e.g. {"client_id": 5}.
QString KeyOf(const QString &AColumn, qint64 AValue);
// A row's key of several columns as a json object: whole numbers as numbers written out in full,
// anything else as text.
QString KeyOfValues(const QStringList &AColumns, const QVariantList &AValues);

// The schema's comment of a table (empty when it has none or the table is unknown).
QString TableComment(TbuDBConnection *AConn, const QString &ATable);

} // namespace groupops
