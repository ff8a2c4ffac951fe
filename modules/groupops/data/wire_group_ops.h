#pragma once
// Group operations on resources: the search over chosen service groups, bulk creation in many
// groups, the bulk change of the chosen fields and the locks. The search only reads; the writing
// calls work in the caller's transaction, so that the screen asks the re-billing question before
// its one commit.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

namespace groupops {

// Criteria of the search; <= 0 / empty = any.
struct TWireSearch {
    QList<qint64> ServiceGroupIds; // empty: all groups
    QString ServiceClass;          // groups without a class match too
    QString WireType;
    qint64 ZoneGroupId = 0;
};

struct TWireRow {
    qint64 WireId = 0, ServiceGroupId = 0, ClientId = 0, ClientGroupId = 0, ZoneGroupId = 0, SourceId = 0,
           SubtypeId = 0;
    QString Name, VisibleName, ClientName, ContractName, ServiceGroupName, ZoneGroupName, ClientGroupName,
        ClassName, WireType, WireTypeName, SubtypeName, StateId, StateName, SourceName;
    QString WireQty; // exact, empty for null
    QDateTime BeginDt, EndDt;
};

QString WireSearchSql(const TWireSearch &ASearch, QVariantList *ABinds);
QList<TWireRow> FindWires(TbuDBConnection *ADB, const TWireSearch &ASearch);

// The values of a creation run or of a change; Fields names what a change writes (begin_dt,
// end_dt, wire_qty, state_id, wire_type, wire_subtype_id).
struct TWireValues {
    QStringList Fields;
    QString Name, WireType, StateId;
    qint64 SourceId = 0, SubtypeId = 0; // 0: none
    QDateTime BeginDt, EndDt;
    QString WireQty;
};

struct TWireCreateResult {
    qint64 ServiceGroupId = 0;
    qint64 WireId = 0; // 0: not created, Message says why
    QString Message;
};
// One resource per group; a group whose class refuses the type, or where the name is taken for
// the type and source in the period (by this run too), gets none.
QList<TWireCreateResult> CreateWires(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const TWireValues &AValues);
// Returns the number of resources whose values changed.
qint64 ChangeWires(TbuDBConnection *ADB, const QList<qint64> &AIds, const TWireValues &AChange);

struct TWireLockResult {
    qint64 WireId = 0;
    bool Done = false;
    QString Message;
};
// The lock request for resources (actions as for services: 0 create, 1 delete, 2 end).
QList<TWireLockResult> LockWires(TbuDBConnection *ADB, const QList<qint64> &AIds, int AAction, const QDateTime &ABegin,
                                 const QDateTime &AEnd, const QString &ARemark, bool AChangeRemark);

// The reference lists of the criteria and the dialog.
struct TWireClass {
    QString Code, Name, WireTypes; // WireTypes: the type codes the class allows, empty = all
};
struct TWireTypeRef {
    QString Code, Name;
};
struct TWireSubtypeRef {
    qint64 Id = 0;
    QString WireType, Name; // WireType empty: of every type
};
struct TWireStateRef {
    QString Code, Name, WireTypes; // WireTypes empty: of every type
    bool IsInit = false;
    bool IsEnable = true; // a resource in this state is active
};
struct TWireSourceRef {
    qint64 Id = 0;
    QString Name, ServiceClass, ClassWireTypes, ProtWireTypes;
    bool IsActive = true;
};
QList<TWireClass> WireClasses(TbuDBConnection *ADB);
QList<TWireTypeRef> WireTypes(TbuDBConnection *ADB);
QList<TWireSubtypeRef> WireSubtypes(TbuDBConnection *ADB);
QList<TWireStateRef> WireStates(TbuDBConnection *ADB);
QList<TWireSourceRef> WireSources(TbuDBConnection *ADB);

// Those of AIds that are still resources.
QList<qint64> ExistingWires(TbuDBConnection *ADB, const QList<qint64> &AIds);

// The codes of AText that occur in AKeep, in their order.
QString KeepChars(const QString &AText, const QString &AKeep);

} // namespace groupops
